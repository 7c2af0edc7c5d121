// Started without a display, the host says in one line how to run it; both commands it names work as
// given (here with --screenshot added so that they end): under xvfb-run and on the offscreen platform.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment cleanEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

struct HintCase
{
    const char* name;
    const char* pattern; // the quoted command of the hint
};

class DisplayHint : public ::testing::TestWithParam<HintCase>
{
};

TEST_P(DisplayHint, NamedCommandWorks)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess bare;
    bare.setProcessEnvironment(cleanEnvironment(home.path()));
    bare.start(QStringLiteral(SUPHOST_EXE), {QStringLiteral("--open"), QStringLiteral("SUP00300")});
    ASSERT_TRUE(bare.waitForFinished(10000));
    EXPECT_EQ(bare.exitCode(), 2);
    const QString hint = QString::fromLocal8Bit(bare.readAllStandardError());
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromUtf8(GetParam().pattern)).match(hint);
    ASSERT_TRUE(match.hasMatch()) << hint.toStdString();

    QStringList words = match.captured(1).split(u' ', Qt::SkipEmptyParts);
    const QString png = home.filePath(QStringLiteral("tela.png"));
    words << QStringLiteral("--screenshot") << png;
    QProcess named;
    named.setProcessEnvironment(cleanEnvironment(home.path()));
    named.start(words.takeFirst(), words);
    ASSERT_TRUE(named.waitForFinished(120000));
    EXPECT_EQ(named.exitCode(), 0) << named.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(png)) << match.captured(1).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Hint, DisplayHint,
    ::testing::Values(HintCase{"VirtualDisplay", "tela virtual com '(xvfb-run -a [^']+)'"},
                      HintCase{"Offscreen", "sem janela com '([^']+)'"}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

} // namespace

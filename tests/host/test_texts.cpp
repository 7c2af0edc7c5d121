// The texts shipped with the host agree with it: every option --help lists (and every command of
// --command) is in the man page and in the user guide, and the pictures the guide shows are installed
// beside each copy of it and shown by the help viewer.
#include "HelpViewer.h"
#include "HostOptions.h"
#include "HostSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

const QString kHelp = HostCommandLine::helpText(QStringLiteral("suphost"));

// "--name" of every option line of --help.
QStringList helpOptions()
{
    QStringList names;
    static const QRegularExpression line(QStringLiteral("^  (--[a-z][a-z-]*)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(kHelp); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// The commands the --command line of --help names ("print, saveas ou export (...)").
QStringList helpCommands()
{
    static const QRegularExpression line(QStringLiteral("^  --command \\S+\\s+([^(\\n]*)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(kHelp);
    EXPECT_TRUE(m.hasMatch()) << kHelp.toStdString();
    QStringList words =
        m.captured(1).split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts);
    words.removeAll(QStringLiteral("ou"));
    return words;
}

// The word stands alone (not the start of a longer option name).
bool hasWord(const QString& text, const QString& word)
{
    return text.contains(QRegularExpression(QRegularExpression::escape(word) + QStringLiteral("(?![a-z-])")));
}

// The man page writes every "-" of an option as "\-".
QString roff(const QString& option)
{
    return QString(option).replace(u'-', QStringLiteral("\\-"));
}

// The text of the man page's entry for an option: from its tag to the next entry.
QString manEntry(const QString& man, const QString& option)
{
    const qsizetype at = man.indexOf(QStringLiteral(".BI ") + roff(option) + u' ');
    if (at < 0)
        return {};
    const qsizetype end = man.indexOf(QStringLiteral("\n.TP"), at);
    return man.mid(at, end < 0 ? -1 : end - at);
}

// The pictures a Markdown text shows: ![text](file).
QStringList picturesOf(const QString& markdown)
{
    QStringList files;
    static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
    for (auto it = picture.globalMatch(markdown); it.hasNext();)
        files << it.next().captured(1);
    return files;
}

TEST(Texts, EveryOptionOfTheHelpIsInTheManPageAndInTheGuide)
{
    const QString man = readAll(QStringLiteral(SUP_SOURCE_DIR "/dist/suphost.1"));
    const QString guide = readAll(QStringLiteral(SUP_SOURCE_DIR "/docs/guia-do-usuario.md"));
    const QStringList options = helpOptions();
    ASSERT_TRUE(options.contains(QStringLiteral("--help"))) << kHelp.toStdString();
    for (const QString& option : options) {
        EXPECT_TRUE(hasWord(man, roff(option))) << "the man page lacks " << option.toStdString();
        EXPECT_TRUE(hasWord(guide, option)) << "the guide lacks " << option.toStdString();
    }
    const QStringList commands = helpCommands();
    ASSERT_TRUE(commands.contains(QStringLiteral("print"))) << kHelp.toStdString();
    const QString commandEntry = manEntry(man, QStringLiteral("--command"));
    for (const QString& command : commands) {
        EXPECT_TRUE(hasWord(commandEntry, command))
            << "the man page's --command lacks " << command.toStdString();
        EXPECT_TRUE(hasWord(guide, QStringLiteral("--command ") + command))
            << "the guide lacks --command " << command.toStdString();
    }
}

TEST(Texts, TheDefaultSettingsFileOfTheHelpIsTheOneTheHostReads)
{
    // The user's file where the host reads it (the host's names, the default configuration folder).
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString app = QCoreApplication::applicationName(),
                  organization = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("suphost"));
    QCoreApplication::setOrganizationName(QStringLiteral("SupApp"));
    const QString user = QDir::home().relativeFilePath(HostSettings::userFile());
    QCoreApplication::setApplicationName(app);
    QCoreApplication::setOrganizationName(organization);
    if (!config.isNull())
        qputenv("XDG_CONFIG_HOME", config);
    EXPECT_TRUE(kHelp.contains(QStringLiteral("~/") + user + u',')) << user.toStdString() << "\n"
                                                                    << kHelp.toStdString();
}

// A picture as the document holds it: the file's bytes as the viewer loaded them, or the image.
QImage imageOf(const QVariant& resource)
{
    switch (resource.typeId()) {
    case QMetaType::QByteArray:
        return QImage::fromData(resource.toByteArray());
    case QMetaType::QImage:
        return resource.value<QImage>();
    case QMetaType::QPixmap:
        return resource.value<QPixmap>().toImage();
    default:
        return {};
    }
}

// The names of the pictures in a document the help viewer shows.
QStringList picturesShown(const QTextDocument* document)
{
    QStringList names;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

TEST(Texts, TheGuidesPicturesAreInstalledBesideItAndTheHelpViewerShowsThem)
{
    QTemporaryDir dest;
    ASSERT_TRUE(dest.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), dest.path());
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(SUP_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(SUP_BINARY_DIR), QStringLiteral("--prefix"),
                   QStringLiteral("/usr")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QStringList pictures =
        picturesOf(readAll(QStringLiteral(SUP_SOURCE_DIR "/docs/guia-do-usuario.md")));
    // The help viewer's copy and the documentation's.
    for (const char* folder : {"/usr/share/suphost/doc", "/usr/share/doc/suphost"}) {
        const QDir dir(dest.path() + QString::fromLatin1(folder));
        const QString guide = dir.filePath(QStringLiteral("guia-do-usuario.md"));
        EXPECT_EQ(picturesOf(readAll(guide)), pictures) << folder;
        for (const QString& picture : pictures) {
            EXPECT_TRUE(QFileInfo(dir.filePath(picture)).isFile()) << folder << "/" << picture.toStdString();
            EXPECT_FALSE(QImage(dir.filePath(picture)).isNull()) << folder << "/" << picture.toStdString();
        }
    }

    HelpViewer viewer;
    ASSERT_TRUE(viewer.load(dest.path() + QStringLiteral("/usr/share/suphost/doc/guia-do-usuario.md")));
    auto* text = viewer.findChild<QTextBrowser*>(QStringLiteral("helpText"));
    ASSERT_NE(text, nullptr);
    const QStringList shown = picturesShown(text->document());
    EXPECT_EQ(shown, pictures);
    for (const QString& name : shown) {
        const QVariant resource = text->document()->resource(QTextDocument::ImageResource, QUrl(name));
        EXPECT_FALSE(imageOf(resource).isNull()) << "the help viewer does not find " << name.toStdString();
    }
}

} // namespace

// Variant files under faults: a rename never loses the variant, a full disk (a file-size limit in a
// child process) gives one clear message and keeps the old file, and processes saving one name at once
// end with one whole valid variant.
#include "core/Errors.h"
#include "core/FilterVariants.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const QString kScreen = QStringLiteral("SUP00300");

class VariantFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("pessoais")); }
    FilterVariants::Store store() const { return FilterVariants::Store(kScreen, folder(), QString()); }
    QString go() const { return dir.filePath(QStringLiteral("go")); }

    // Runs children together: each waits for the go file, created once all have started.
    std::vector<std::unique_ptr<QProcess>> together(const std::vector<QStringList>& runs, const QString& limit = {})
    {
        QFile::remove(go());
        std::vector<std::unique_ptr<QProcess>> children;
        for (const QStringList& r : runs) {
            auto p = std::make_unique<QProcess>();
            QStringList args = QStringList{folder()} + r + QStringList{go()};
            if (!limit.isEmpty())
                args << limit;
            p->start(QStringLiteral(VARIANT_CHILD), args);
            EXPECT_TRUE(p->waitForStarted());
            children.push_back(std::move(p));
        }
        QFile(go()).open(QIODevice::WriteOnly);
        for (auto& p : children)
            EXPECT_TRUE(p->waitForFinished(60000));
        return children;
    }
    // The variant files of the folder, and anything else left in it.
    QStringList files() const
    {
        return QDir(folder() + u'/' + kScreen).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

QString error(QProcess& p)
{
    return QString::fromUtf8(p.readAllStandardError());
}

TEST_F(VariantFiles, ARenameReadsTheNewFileBackAndMovesTheDefault)
{
    const QJsonObject state{{QStringLiteral("marker"), QStringLiteral("antes")}};
    store().save(QStringLiteral("Segunda"), state, false);
    store().setDefault(QStringLiteral("Segunda"));
    store().rename(QStringLiteral("Segunda"), QStringLiteral("Segunda-feira"));
    EXPECT_EQ(store().load(QStringLiteral("Segunda-feira")), state);
    EXPECT_EQ(store().defaultName(), QStringLiteral("Segunda-feira"));
    QString refused;
    try {
        store().load(QStringLiteral("Segunda"));
    } catch (const EUserError& e) {
        refused = e.text();
    }
    EXPECT_EQ(refused, QStringLiteral("A variante 'Segunda' não existe."));
}

// A full disk while the new name is written: the rename is refused with the system's reason, and the
// variant stays whole under its old name, with nothing under the new one.
TEST_F(VariantFiles, ARenameOnAFullDiskKeepsTheVariant)
{
    const QJsonObject state{{QStringLiteral("marker"), QStringLiteral("grande")},
                            {QStringLiteral("padding"), QString(20000, u'y')}};
    store().save(QStringLiteral("Grande"), state, false);
    const QStringList before = files();
    auto run = together({{QStringLiteral("rename"), QStringLiteral("Grande"), QStringLiteral("Outro")}},
                        QStringLiteral("4096"));
    EXPECT_EQ(run[0]->exitCode(), 1);
    const QString message = error(*run[0]);
    EXPECT_TRUE(message.startsWith(QStringLiteral("A variante não pôde ser gravada em"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("arquivo grande demais")) || message.contains(QStringLiteral("espaço")))
        << message.toStdString();
    EXPECT_EQ(message.count(QStringLiteral("A variante")), 1);
    EXPECT_EQ(store().load(QStringLiteral("Grande")), state);
    EXPECT_EQ(files(), before);
}

// A full disk while a variant is saved over an older one: one clear message, and the old file as it was.
TEST_F(VariantFiles, ASaveOnAFullDiskKeepsTheOldFile)
{
    const QJsonObject old{{QStringLiteral("marker"), QStringLiteral("velho")}};
    store().save(QStringLiteral("Semana"), old, false);
    const QStringList before = files();
    auto run = together({{QStringLiteral("replace"), QStringLiteral("Semana"), QStringLiteral("novo")}},
                        QStringLiteral("4096"));
    EXPECT_EQ(run[0]->exitCode(), 1);
    const QString message = error(*run[0]);
    EXPECT_TRUE(message.startsWith(QStringLiteral("A variante não pôde ser gravada em"))) << message.toStdString();
    EXPECT_EQ(message.count(u'\n'), 0) << message.toStdString();
    EXPECT_EQ(store().load(QStringLiteral("Semana")), old);
    EXPECT_EQ(files(), before); // no temporary file left beside it
}

struct RaceCase
{
    const char* name;
    const char* mode; // save: a new name; replace: over whatever is there
    int winners;      // how many of the processes succeed
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class VariantRace : public VariantFiles, public ::testing::WithParamInterface<RaceCase>
{
};

// Processes saving one name at once, again and again: one whole valid variant holding one of their
// states, never a mix or a damaged file.
TEST_P(VariantRace, OneWholeVariantWins)
{
    const RaceCase& c = GetParam();
    for (int round = 0; round < 8; ++round) {
        const QString name = QStringLiteral("Corrida %1").arg(round);
        std::vector<QStringList> runs;
        for (int k = 0; k < 4; ++k)
            runs.push_back({QString::fromLatin1(c.mode), name, QStringLiteral("processo %1").arg(k)});
        auto done = together(runs);
        int won = 0;
        QStringList markers;
        for (size_t k = 0; k < done.size(); ++k) {
            const QString message = error(*done[k]);
            if (done[k]->exitCode() == 0) {
                ++won;
                markers << QStringLiteral("processo %1").arg(k);
            } else {
                EXPECT_EQ(message, QStringLiteral("Já existe uma variante com esse nome.")) << round;
            }
        }
        EXPECT_EQ(won, c.winners) << round;
        const QJsonObject state = store().load(name); // throws when damaged
        EXPECT_TRUE(markers.contains(state.value(QStringLiteral("marker")).toString())) << round;
        EXPECT_EQ(state.value(QStringLiteral("padding")).toString().size(), 20000);
    }
    EXPECT_EQ(files().size(), 8) << files().join(u' ').toStdString();
    FilterVariants::Store listed = store();
    EXPECT_EQ(listed.list().size(), 8);
    EXPECT_EQ(listed.takeProblems(), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Processes, VariantRace,
                         ::testing::Values(RaceCase{"NewName", "save", 1}, RaceCase{"Replacing", "replace", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

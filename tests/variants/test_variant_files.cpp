// Variant files under faults: a rename never loses the variant, a full disk (a file-size limit in a
// child process) gives one clear message and keeps the old file, and processes saving one name at once
// end with one whole valid variant. The trust rule of the shared folder.
#include "QtPrinters.h"
#include "core/Errors.h"
#include "core/FilterVariants.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The trust rule of the shared folder: each row changes the owner or the modes of one variant file,
// of its folders or of a folder above them, as another user could have left them.
enum class Target { File, ScreenFolder, SharedFolder, Above };
struct TrustCase
{
    const char* name;
    const char* group; // [variants] shared_group
    Target target;
    const char* owner;   // user:group given to the target; "" keeps its owner
    mode_t addModes;     // added to the target's modes
    const char* refusal; // part of the message that refuses it; nullptr: trusted
};
void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.name;
}

const TrustCase kTrustCases[] = {
    {"written_by_this_user", "", Target::File, "", 0, nullptr},
    {"file_anyone_may_write", "", Target::File, "", S_IWOTH, "ele pode ser alterado por qualquer usuário"},
    {"file_of_another_user", "", Target::File, "nobody:", 0, "ele pertence a nobody, que não é root"},
    {"file_of_a_member_of_the_group", "nogroup", Target::File, "nobody:nogroup", 0, nullptr},
    {"file_a_group_not_configured_may_write", "", Target::File, ":nogroup", S_IWGRP,
     "ele pode ser alterado pelo grupo nogroup, que não é o de [variants] shared_group"},
    {"file_the_configured_group_may_write", "nogroup", Target::File, ":nogroup", S_IWGRP, nullptr},
    {"screen_folder_anyone_may_write", "", Target::ScreenFolder, "", S_IWOTH,
     "/SUP00300' pode ser alterada por qualquer usuário"},
    {"shared_folder_of_another_user", "", Target::SharedFolder, "nobody:", 0,
     "/compartilhadas' pertence a nobody"},
    {"sticky_shared_folder_anyone_may_write", "", Target::SharedFolder, "", S_IWOTH | S_ISVTX,
     "/compartilhadas' pode ser alterada por qualquer usuário"},
    {"folder_above_anyone_may_write", "", Target::Above, "", S_IWOTH,
     "/acima' pode ser alterada por qualquer usuário"},
    {"sticky_folder_above_anyone_may_write", "", Target::Above, "", S_IWOTH | S_ISVTX, nullptr},
    {"unknown_group", "grupo-inexistente", Target::File, "", 0,
     "o grupo 'grupo-inexistente' de [variants] shared_group não existe"},
};

class SharedTrustRule : public VariantFiles, public ::testing::WithParamInterface<TrustCase>
{
protected:
    QString above() const { return dir.filePath(QStringLiteral("acima")); }
    QString sharedRoot() const { return above() + QStringLiteral("/compartilhadas"); }
    FilterVariants::Store shared(const QString& group) const
    {
        return FilterVariants::Store(kScreen, folder(), sharedRoot(), group);
    }
};

// "user:group" on a path; false when this user may not give it away (not root), or is that user.
bool giveTo(const QString& path, const QString& owner)
{
    const QString user = owner.section(u':', 0, 0), group = owner.section(u':', 1);
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (!user.isEmpty()) {
        const passwd* p = getpwnam(user.toLocal8Bit().constData());
        if (!p || p->pw_uid == geteuid())
            return false;
        uid = p->pw_uid;
    }
    if (!group.isEmpty()) {
        const struct group* g = getgrnam(group.toLocal8Bit().constData());
        if (!g)
            return false;
        gid = g->gr_gid;
    }
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

TEST_P(SharedTrustRule, RefusesWhatOthersMayHaveWrittenAndNamesIt)
{
    const TrustCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(sharedRoot()));
    ::chmod(QFile::encodeName(above()).constData(), 0755);
    FilterVariants::Store writer(kScreen, folder(), sharedRoot());
    writer.save(QStringLiteral("Empresa"), QJsonObject{{QStringLiteral("marker"), 1}}, false, true);
    writer.save(QStringLiteral("Outra"), QJsonObject{{QStringLiteral("marker"), 2}}, false, true);
    const QString file = sharedRoot() + QStringLiteral("/SUP00300/Empresa.variant.json");
    const QString target = c.target == Target::File           ? file
                           : c.target == Target::ScreenFolder ? sharedRoot() + QStringLiteral("/SUP00300")
                           : c.target == Target::SharedFolder ? sharedRoot()
                                                              : above();
    if (*c.owner && !giveTo(target, QString::fromLatin1(c.owner)))
        GTEST_SKIP() << "this user cannot give " << target.toStdString() << " to " << c.owner;
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), (st.st_mode & 07777) | c.addModes), 0);

    FilterVariants::reportedFiles().clear();
    FilterVariants::Store s = shared(QString::fromLatin1(c.group));
    QStringList listed;
    for (const FilterVariants::Entry& e : s.list())
        listed << e.name;
    const QStringList problems = s.takeProblems();
    if (!c.refusal) {
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Empresa"), QStringLiteral("Outra")}));
        EXPECT_EQ(problems, QStringList{});
        EXPECT_EQ(s.load(QStringLiteral("Empresa")).value(QStringLiteral("marker")).toInt(), 1);
        return;
    }
    // The file spoils only itself; a folder, every variant in it. Named once, with why.
    const bool wholeFolder = c.target != Target::File || QByteArray(c.group) == "grupo-inexistente";
    EXPECT_EQ(listed, wholeFolder ? QStringList{} : QStringList{QStringLiteral("Outra")});
    ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.refusal))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(wholeFolder ? sharedRoot() : file)) << problems[0].toStdString();
    EXPECT_EQ(s.problemOf(QStringLiteral("Empresa")), problems[0]);
    EXPECT_THROW(s.load(QStringLiteral("Empresa")), EUserError);
    s.list();
    EXPECT_EQ(s.takeProblems(), QStringList{}); // once
}

INSTANTIATE_TEST_SUITE_P(Table, SharedTrustRule, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

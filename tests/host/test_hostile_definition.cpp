// A scheduled print of an edited SUP003 whose text also calls what reaches other sessions: the run is
// refused with status 1 and the message naming the call, writes nothing, and a print of the same
// reading login running beside it reads on to its last row.
#include "TestDatabases.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

using TestDatabases::Backend;

namespace {

struct Edit
{
    const char* name;
    Backend backend;
    const char* call; // written into each text's first NVLSTR, its value joined to the level's name
    const char* named;
};

const Edit kEdits[] = {
    {"EndOtherSessions", Backend::PostgreSQL,
     "(SELECT CAST(COUNT(pg_terminate_backend(pid)) AS VARCHAR(10)) FROM pg_stat_activity "
     "WHERE usename = current_user AND pid <> pg_backend_pid())",
     "pg_terminate_backend"},
    {"ContextWritten", Backend::Firebird, "CAST(RDB$SET_CONTEXT('USER_SESSION', 'SUP', '1') AS VARCHAR(10))",
     "RDB$SET_CONTEXT"},
};

// SUP003 as shipped, each text's level name joined to the call.
QString editedDefinition(const char* call)
{
    QFile f(QStringLiteral(SUP_SOURCE_DIR "/reports/SUP003.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString xml = QString::fromUtf8(f.readAll());
    // The default text's level name, and the Firebird texts' (the rows' and the count's, their own narrow
    // type).
    int found = 0;
    for (const QString& value : {QStringLiteral("NVLSTR(AC.NMARVPROD, '')"), QStringLiteral("COALESCE(AC.NMARVPROD, '')")}) {
        const QString level = value + QStringLiteral(" AS NMNIVEL");
        found += static_cast<int>(xml.count(level));
        xml.replace(level, QStringLiteral("%1 || %2 AS NMNIVEL").arg(value, QString::fromUtf8(call)));
    }
    return found == 3 ? xml : QString();
}

class HostileDefinition : public ::testing::TestWithParam<Edit>
{
};

TEST_P(HostileDefinition, IsRefusedNamingTheCallAndThePrintBesideItReadsOn)
{
    const Edit& e = GetParam();
    ASSERT_EQ(TestDatabases::missing(e.backend).toStdString(), "");
    const TestDatabases::Database db = TestDatabases::create(e.backend, QStringLiteral("hostil"), 30);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString reports = dir.filePath(QStringLiteral("relatorios"));
    ASSERT_TRUE(QDir().mkpath(reports));
    {
        const QString xml = editedDefinition(e.call);
        ASSERT_FALSE(xml.isEmpty());
        QFile out(reports + QStringLiteral("/SUP003.xml"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml.toUtf8());
    }
    const QString config = dir.filePath(QStringLiteral("suphost.ini"));
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("packages/folder"), QStringLiteral(SUP_PACKAGE_DIR));
        ini.setValue(QStringLiteral("reports/folder"), reports);
        ini.setValue(QStringLiteral("session/branch"), QStringLiteral("0001"));
        const std::pair<const char*, QVariant> connection[] = {
            {"driver", db.reader.driver}, {"database", db.reader.database},
            {"host", db.reader.host},     {"port", db.reader.port},
            {"user", db.reader.user},     {"password_file", db.reader.passwordFile}};
        for (const auto& [key, value] : connection)
            ini.setValue(QStringLiteral("database/") + QLatin1String(key), value);
    }

    // The print beside it, by the same reading login: its first row read, the rest to come.
    const QString victim = QStringLiteral("impressao_ao_lado");
    DBGeral::open(db.reader, victim);
    TADOIBQuery beside;
    beside.setConnectionName(victim);
    beside.SQL = QStringList{QStringLiteral("SELECT CDPRODUTO FROM PRODUTO ORDER BY CDPRODUTO")};
    beside.Open();
    ASSERT_FALSE(beside.Eof());

    const QString pdf = dir.filePath(QStringLiteral("coleta.pdf"));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(SUPHOST_EXE),
               {QStringLiteral("--headless"), QStringLiteral("--config"), config, QStringLiteral("--open"),
                QStringLiteral("SUP00300"), QStringLiteral("--set"), QStringLiteral("depDataIni=2000-01-01"),
                QStringLiteral("--set"), QStringLiteral("depDataFin=31/12/2099"), QStringLiteral("--command"),
                QStringLiteral("print"), QStringLiteral("--output"), pdf});
    ASSERT_TRUE(host.waitForFinished(60000)) << "the run does not end";
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(e.named))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Uma consulta só pode ler."))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));

    int read = 0;
    for (; !beside.Eof(); beside.Next())
        ++read;
    EXPECT_EQ(read, 30);
    beside.Close();
    DBGeral::close(victim);
}

INSTANTIATE_TEST_SUITE_P(Edits, HostileDefinition, ::testing::ValuesIn(kEdits), [](const auto& info) {
    return std::string(info.param.name) + "_" + TestDatabases::name(info.param.backend).toStdString();
});

} // namespace

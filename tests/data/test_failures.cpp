// How a failure of the database is classed, by the server's own class of it and not by where it was
// met: the system's (EDatabaseError: connection slots taken, a session ended by the server, a lost
// connection), or a refusal of the statement (EUserError alone: its text, a missing column).
#include "TestDatabases.h"
#include "data/DBGeral.h"
#include "data/TADOIBQuery.h"
#include "core/Errors.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using TestDatabases::Backend;

namespace {

const QString kConnection = QStringLiteral("falhas");

const TestDatabases::Database& database(Backend b)
{
    static std::map<Backend, TestDatabases::Database> made;
    if (const auto it = made.find(b); it != made.end())
        return it->second;
    return made.emplace(b, TestDatabases::create(b, QStringLiteral("falhas"), 5)).first->second;
}

enum class Kind { System, Refusal };

// What DBGeral::open or a statement threw: System for EDatabaseError, Refusal for EUserError alone.
template <typename F> std::optional<Kind> kindOf(F&& step, std::string& text)
{
    try {
        step();
    } catch (const EDatabaseError& e) {
        text = e.text().toStdString();
        return Kind::System;
    } catch (const EUserError& e) {
        text = e.text().toStdString();
        return Kind::Refusal;
    }
    return std::nullopt;
}

void run(const QString& sql)
{
    TADOIBQuery q;
    q.setConnectionName(kConnection);
    q.SQL << sql;
    q.SQL_IB << sql;
    q.Open();
}

QString backendPid(Backend b)
{
    QSqlQuery q(QSqlDatabase::database(kConnection));
    const bool ok = q.exec(b == Backend::PostgreSQL ? QStringLiteral("SELECT pg_backend_pid()")
                                                    : QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")) &&
                    q.next();
    return ok ? q.value(0).toString() : QString();
}

struct Case
{
    const char* name;
    Backend backend;
    // What fails: opening the reader's connection (opened before otherwise), then a statement.
    std::function<void(const TestDatabases::Database&)> fail;
    Kind kind;
    const char* message; // part of the text
};

// A login role of this run that may open no connection at all (CONNECTION LIMIT 0).
void openWithoutSlots(const TestDatabases::Database& db)
{
    static QTemporaryDir secrets;
    const QString role = QStringLiteral("sup_sem_vagas_%1").arg(::getpid());
    const QString password = QString::number(QRandomGenerator::global()->generate64(), 36);
    TestDatabases::write(db, {QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 0 PASSWORD '%2'").arg(role, password)});
    DBGeral::ConnectionSettings reader = db.reader;
    reader.user = role;
    reader.passwordFile = secrets.filePath(role);
    QFile file(reader.passwordFile);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(password.toUtf8());
    file.close();
    struct Drop
    {
        const TestDatabases::Database& db;
        QString role;
        ~Drop() { TestDatabases::write(db, {QStringLiteral("DROP ROLE %1").arg(role)}); }
    } drop{db, role};
    DBGeral::open(reader, kConnection);
}

// The server ends the reader's session (an administrator's command), then the reader runs a statement.
void endedByTheServer(const TestDatabases::Database& db, Backend b)
{
    DBGeral::open(db.reader, kConnection);
    const QString pid = backendPid(b);
    ASSERT_FALSE(pid.isEmpty());
    TestDatabases::write(db, {b == Backend::PostgreSQL
                                  ? QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)
                                  : QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(pid)});
    run(QStringLiteral("SELECT CDFILIAL FROM FILIAL"));
}

void refusedText(const TestDatabases::Database& db)
{
    DBGeral::open(db.reader, kConnection);
    run(QStringLiteral("SELECT COLUNA_QUE_NAO_EXISTE FROM FILIAL"));
}

const Case kCases[] = {
    {"postgresql_sem_vagas", Backend::PostgreSQL, openWithoutSlots, Kind::System,
     "Não foi possível abrir o banco de dados PostgreSQL"},
    {"postgresql_sessao_encerrada", Backend::PostgreSQL,
     [](const TestDatabases::Database& db) { endedByTheServer(db, Backend::PostgreSQL); }, Kind::System,
     "a conexão com o servidor foi perdida"},
    {"firebird_sessao_encerrada", Backend::Firebird,
     [](const TestDatabases::Database& db) { endedByTheServer(db, Backend::Firebird); }, Kind::System,
     "a conexão com o servidor foi perdida"},
    {"postgresql_texto_recusado", Backend::PostgreSQL, refusedText, Kind::Refusal,
     "o banco de dados recusou a consulta"},
    {"firebird_texto_recusado", Backend::Firebird, refusedText, Kind::Refusal, "o banco de dados recusou a consulta"},
    {"sqlite_texto_recusado", Backend::SQLite, refusedText, Kind::Refusal, "o banco de dados recusou a consulta"},
};

class Failures : public ::testing::TestWithParam<Case>
{
protected:
    void TearDown() override { DBGeral::close(kConnection); }
};

TEST_P(Failures, ClassedByTheServersOwnClass)
{
    const Case& c = GetParam();
    if (const QString why = TestDatabases::missing(c.backend); !why.isEmpty())
        FAIL() << why.toStdString();
    const TestDatabases::Database& db = database(c.backend);
    std::string text;
    const std::optional<Kind> kind = kindOf([&] { c.fail(db); }, text);
    ASSERT_TRUE(kind.has_value()) << "nothing failed";
    EXPECT_EQ(*kind == Kind::System ? "sistema" : "recusa", c.kind == Kind::System ? "sistema" : "recusa") << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Table, Failures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

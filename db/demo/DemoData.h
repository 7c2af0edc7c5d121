#pragma once
#include "data/DBGeral.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>

struct DemoOptions
{
    int products = 3000;
    std::uint64_t seed = 1;
    QString picture = QStringLiteral("99.99.999.9999"); // the product-code picture the tree codes follow
    // Server backends and embedded Firebird: the user given SELECT rights only (the application's
    // read-only login); empty: no grant.
    QString readerUser = QStringLiteral("SUP_LEITOR");
    // Firebird: the administrator that creates and fills the database (its password comes from the
    // settings' password_env / password_file, like every password).
    QString adminUser = QStringLiteral("SYSDBA");
    bool createDatabase =
        true; // SQLite/Firebird file, PostgreSQL database: create it (replacing a SQLite file)
};

struct DemoSummary
{
    int branches = 0, regions = 0, operators = 0, buyers = 0, treeNodes = 0, products = 0, suppliers = 0,
        offers = 0;
};

// The demo database: the schema of db/<backend>/schema.sql filled deterministically from a seed with
// Brazilian data (branches, regions, buyers, the product tree, products, suppliers and their offers).
namespace DemoData {
// Creates the database (per options.createDatabase) and the schema, and fills it. The settings'
// user must be allowed to create tables (for Firebird options.adminUser is used instead). Throws
// EUserError with a clear message.
DemoSummary create(const DBGeral::ConnectionSettings& settings, const DemoOptions& options = DemoOptions());

// The pieces, for tests that lay their own rows on the schema.
QSqlDatabase openWritable(const DBGeral::ConnectionSettings& settings, const QString& connectionName);
void createDatabase(const DBGeral::ConnectionSettings& settings);
void createSchema(QSqlDatabase& db, const QString& driver);
void grantReadOnly(QSqlDatabase& db, const QString& driver, const QString& user);
QString schemaScript(const QString& driver);
// The script that adds the search words to an existing database, and its statements that fill them.
QString migrationScript(const QString& driver);
QStringList searchFill(const QString& driver);
// The statements of a script: ';' ends one outside literals, comments and $$ bodies; isql's
// SET TERM changes the terminator.
QStringList statements(const QString& script);
// Runs a statement; a failure throws EUserError with the database's message.
void exec(QSqlDatabase& db, const QString& sql);
} // namespace DemoData

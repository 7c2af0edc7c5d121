#pragma once
#include "DemoData.h"
#include "data/DBGeral.h"

#include <QString>
#include <vector>

// The databases the data tests run on: SQLite in a temporary file, and the Firebird and PostgreSQL
// servers that scripts/test starts (their SUP_TEST_* variables). A missing server is a failure.
namespace TestDatabases {

enum class Backend { SQLite, Firebird, PostgreSQL };
const std::vector<Backend>& all();
QString name(Backend backend);

struct Database
{
    DBGeral::ConnectionSettings reader; // what the application opens (read-only)
    DBGeral::ConnectionSettings admin;  // what the fixture writes with
};

// Why the backend cannot be used here (its variables are missing), or empty.
QString missing(Backend backend);

// A new database of its own (name made unique per process) with the schema, the demo rows
// (products as given) and SELECT rights for the reader. Throws EUserError.
Database create(Backend backend, const QString& label, int products = 40);

// Runs statements on the database with the admin's (writable) connection.
void write(const Database& db, const QStringList& statements);
// A single value read with the admin's connection.
QString scalar(const Database& db, const QString& sql);

} // namespace TestDatabases

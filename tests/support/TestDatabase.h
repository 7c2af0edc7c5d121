#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small SQLite file made for one test and opened as the host's read-only connection
// (DBGeral::open, which registers the functions the queries need).
class TestDatabase
{
public:
    // Runs the statements on a fresh file, then opens it as the host's connection.
    explicit TestDatabase(const QStringList& statements);
    // The database of branches().
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    QString path() const { return m_path; }
    // The statements of the application's SQLite schema (db/sqlite/schema.sql).
    static QStringList schema();
    // The schema with branches "0001" (its own central branch) and "0002" (bought for by "0001").
    static QStringList branches();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

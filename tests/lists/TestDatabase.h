#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small SQLite file made for one test and opened as the host's read-only connection
// (DBGeral::open), with NVLSTR registered as the host does for SQLite.
class TestDatabase
{
public:
    // Runs the statements on a fresh file, then opens it as the host's connection.
    explicit TestDatabase(const QStringList& statements);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

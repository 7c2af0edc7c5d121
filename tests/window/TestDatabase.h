#pragma once
#include <QString>
#include <QTemporaryDir>

// A tiny SQLite database with the branch table the window reads when it is created, opened as the
// host's connection. Used by the window tests and the window benchmark.
class TestDatabase
{
public:
    // Branches "0001" (its own central branch) and "0002" (bought for by "0001"). Throws on failure.
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    QString file() const { return m_file; }

private:
    QTemporaryDir m_dir;
    QString m_file;
};

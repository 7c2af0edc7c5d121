#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class SqlStatement;

// How every statement of the application's read-only queries reaches the driver.
namespace ReadOnlySql {

// The value bound to a named parameter (an invalid QVariant: null).
using ValueOf = std::function<QVariant(const QString& name)>;

// Runs a statement whose text SqlText::refusal accepted with each :NAME's value: rewritten for the driver (comments
// dropped, :NAME as positional '?') and bound, or on PostgreSQL written in as literals so that the rows
// stream. False with the driver's reason in error (and in the query's lastError). Statement::run checks
// the text first.
FRAMEWORK_EXPORT bool execute(QSqlQuery& query, const QSqlDatabase& db, const SqlStatement& statement,
                              const ValueOf& valueOf, QString& error);

// PostgreSQL: the read-only transaction one statement runs in (BEGIN READ ONLY), opened by the
// application so that nothing the statement does can make it writable, and rolled back when it ends,
// which also undoes any setting the statement changed. Elsewhere nothing. A transaction a previous
// statement left open on the connection is ended first: one statement, one transaction.
class FRAMEWORK_EXPORT Transaction
{
public:
    // Null with the server's error when it refused it.
    static std::unique_ptr<Transaction> begin(const QString& connectionName, QSqlError& error);
    ~Transaction(); // rolls back, unless a later statement already did
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Transaction(const QString& connectionName, quint64 id) : m_connection(connectionName), m_id(id) {}
    QString m_connection;
    quint64 m_id;
};

} // namespace ReadOnlySql

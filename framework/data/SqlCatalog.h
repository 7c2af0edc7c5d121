#pragma once
#include "FrameworkExport.h"
#include "data/SqlCountText.h"

#include <QString>

// What a connection's database says of its tables, for a count that leaves joins out: the driver's
// primary keys and columns, and the foreign keys the server enforces (PostgreSQL, Firebird; SQLite
// enforces none unless every writer asks, so it answers no). Used in the thread that owns the connection.
namespace SqlCatalog {

FRAMEWORK_EXPORT SqlText::Catalog of(const QString& connectionName);

// The column of the table's primary key when it has one column declared NOT NULL; empty otherwise.
FRAMEWORK_EXPORT QString singleKey(const QString& connectionName, const QString& table);

} // namespace SqlCatalog

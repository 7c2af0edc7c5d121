#pragma once
#include "FrameworkExport.h"
#include "data/Statement.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QSqlQuery;
class TADOIBQuery;
class TDataSource;

enum class TValidOption { voAllowPartial };
using TValidOptions = QList<TValidOption>;

// Whether a code is in the list of a data source, by a keyed look-up (never a scan). The code comes
// back without outer blanks. Telling the user is the caller's part (ValidEx, ui/dialogs/ValidEx.h).
FRAMEWORK_EXPORT bool CodeInList(TDataSource* source, int pictType, QString& code);

namespace Lib00210 {
// The product's data by its tree code, read on the given connection (default: the host's):
// 0 name, 1 CDPRODUTO, 2 unit. Throws EUserError when it is not there.
FRAMEWORK_EXPORT QVariantList Dados_Produto(const QString& code);
FRAMEWORK_EXPORT QVariantList Dados_Produto(const QString& code, const QString& connectionName);
} // namespace Lib00210

// Statements over the rows of a list query, which stays closed: its text (the variant for its
// connection) becomes a derived table "L", so that the database filters and pages it by its indexes.
namespace ListSql {
// The list's text for a derived table: without its own final ORDER BY, which a derived table does
// not keep and which makes some databases (Firebird) sort the whole list for every statement.
FRAMEWORK_EXPORT QString body(TADOIBQuery* list);
// The key field of a picture type's codes (0: "CDARVPROD").
FRAMEWORK_EXPORT QString keyField(int pictType);
// "SELECT L.* FROM (<list>) L [WHERE where] [ORDER BY orderBy]", at most limit rows (0: all) after
// skipping offset rows.
FRAMEWORK_EXPORT QString text(TADOIBQuery* list, const QString& where, const QString& orderBy = QString(),
                              int limit = 0, int offset = 0);
// A statement run on a list's connection, with the read-only transaction it runs in.
using ReadQuery = Statement::ReadQuery;
// Runs a text built on text() with the list's own parameters plus binds; a database error throws as
// SqlFetch::raise classes it. Read its rows with SqlFetch::next.
FRAMEWORK_EXPORT ReadQuery run(TADOIBQuery* list, const QString& text, const QVariantMap& binds);
// text() run at once.
FRAMEWORK_EXPORT ReadQuery select(TADOIBQuery* list, const QString& where, const QVariantMap& binds,
                                  const QString& orderBy = QString(), int limit = 0, int offset = 0);
// The row limit in the dialect of the list's database, appended to a SELECT.
FRAMEWORK_EXPORT QString limited(TADOIBQuery* list, const QString& select, int limit, int offset = 0);
} // namespace ListSql

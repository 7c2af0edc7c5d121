#pragma once
#include "FrameworkExport.h"

#include <QString>
#include <QStringList>

// The one form in which a picked list of codes travels from the picker to the report queries.
//
//   "T"            all codes (nothing is filtered)
//   ""             a list was chosen and nothing picked yet
//   ",01,07,12,"   the picked codes, each between commas, in the order of the picker's rows
//
// Inside a code, '%' is written "%25" and ',' is written "%2C", so no code can close the list early
// or pretend to be two. A query selects a row by searching for its encoded code between commas, with
// the list always bound as a parameter, for example:
//
//   (:L_CDREGIAO = 'T' OR
//    STRPOS(:L_CDREGIAO1, ',' || REPLACE(REPLACE(R.CDREGIAO, '%', '%25'), ',', '%2C') || ',') > 0)
//
// (STRPOS is native on PostgreSQL and registered on SQLite connections; Firebird texts use
// POSITION(x IN list) instead.)
namespace ListFormat {
FRAMEWORK_EXPORT QString allCodes(); // "T"
FRAMEWORK_EXPORT bool isAll(const QString& list);
FRAMEWORK_EXPORT QString encode(const QStringList& codes);
// The codes of a list string; "T" and "" give none.
FRAMEWORK_EXPORT QStringList decode(const QString& list);
FRAMEWORK_EXPORT bool contains(const QString& list, const QString& code);
} // namespace ListFormat

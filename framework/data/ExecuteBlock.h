#pragma once
#include "FrameworkExport.h"
#include "data/SqlText.h"

#include <QString>
#include <vector>

// Firebird's EXECUTE BLOCK as a statement that reads: a header of input parameters, each "NAME type =
// :PARAM" (the application's parameters, bound as in any text), RETURNS (...), AS, variable and cursor
// declarations, then one BEGIN ... END whose statements read and SUSPEND rows. Inside it a ":NAME" is a
// variable of the block's own. The tokens are SqlText::tokens' for Firebird.
namespace ExecuteBlock {

// The text starts with EXECUTE BLOCK (blanks and comments before, between and after the two words).
FRAMEWORK_EXPORT bool starts(const QString& sql, const std::vector<SqlText::Token>& tokens);

// Where the input parameters end: the offset just past the header's ')' (or past BLOCK when there is no
// header). A :NAME before it is the application's, one after it the block's own variable. -1: no block.
FRAMEWORK_EXPORT qsizetype headerEnd(const QString& sql, const std::vector<SqlText::Token>& tokens);

// Why the block may not run, in Portuguese, or empty: its shape (header, RETURNS, AS, declarations, one
// BEGIN ... END, at most a ';' after it) and anything in it that does more than read: a statement run
// from a text (EXECUTE STATEMENT, also ON EXTERNAL DATA SOURCE), a procedure, an autonomous transaction,
// a write (INSERT, UPDATE, DELETE, MERGE, UPDATE OR INSERT), DDL, generators set, events posted,
// transactions ended. Called names (GEN_ID, RDB$SET_CONTEXT, UDFs) are StatementCalls' to check.
FRAMEWORK_EXPORT QString refusal(const QString& sql, const std::vector<SqlText::Token>& tokens);

// The text sent to the driver starts with the two words as Qt's Firebird driver looks for them
// ("EXECUTE BLOCK", one blank): it then leaves the block's :NAME variables as they are.
FRAMEWORK_EXPORT QString driverStart();

} // namespace ExecuteBlock

#pragma once
#include "data/SqlText.h"
#include "reports/ReportEngine.h"

#include <QStringList>

class TADOIBQuery;

namespace Report {

// What the query is set up for: the report's rows, or a count (or sample) built around its text.
enum class QueryUse { Rows, Count };

// The report's query on the connection, its texts for every database, named as messages name it; its
// parameters, filled by the window when it gives a fill. For a count, each database's count text where the
// definition has one.
TParams& setUpQuery(TADOIBQuery& query, const Definition& definition, const QString& connectionName,
                    const ParamFill& fill = {}, QueryUse use = QueryUse::Rows);

// The lexer's dialect of the connection's database.
SqlText::Dialect dialectOfConnection(const QString& connectionName);

// A definition's text as the lines of a query's SQL.
QStringList lines(const QString& text);

} // namespace Report

#pragma once
#include "FrameworkExport.h"
#include "data/SqlStatement.h"
#include "data/TParams.h"
#include "reports/ReportDefinition.h"

#include <QString>
#include <functional>

class TReportDesignerDialog;

namespace Report {

// Fills a query's parameters: the window's BeforeGetQueryParams, or a test's values.
using ParamFill = std::function<void(TParams& params)>;
// The designer's event as a parameter fill (no designer: the parameters stay unset).
FRAMEWORK_EXPORT ParamFill paramsFrom(TReportDesignerDialog* designer);

// One run of a report as the window asked for it: the definition, its text for the connection's
// database and the values of that text's parameters. Built once in the GUI thread (the window's
// BeforeGetQueryParams reads its controls), then handed as it is to every job that reads the query:
// the run, the count alongside, the export. Nothing downstream fills, matches or re-chooses again.
struct FRAMEWORK_EXPORT Request
{
    Definition definition;
    QString text;                // the definition's text for the connection's database
    TParams values;              // the parameters of text, in order, as the fill left them
    QString countText;           // what a count or a sample wraps: the definition's count text, else text
    SqlStatement statement;      // text lexed once for the connection's dialect: what the run binds and runs
    QString description() const; // "o relatório SUP003 ("Pedido de Coleta")": what messages name

    // The text chosen for the connection's database, its parameters parsed and filled once.
    static Request build(const Definition& definition, const ParamFill& fill, const QString& connectionName);
    // The parameters filled elsewhere for this definition on this connection (queryParams, then the fill).
    static Request withValues(const Definition& definition, const TParams& values,
                              const QString& connectionName);
};

// The parameters of the report's query on the connection (unset without a fill): what a window fills
// itself before it asks for a count.
FRAMEWORK_EXPORT TParams queryParams(const Definition& definition, const QString& connectionName,
                                     const ParamFill& fill = {});

} // namespace Report

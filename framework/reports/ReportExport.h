#pragma once
#include "FrameworkExport.h"
#include "reports/ReportEngine.h"

#include <QString>
#include <optional>
#include <vector>

// A report's rows as a spreadsheet: one line per detail row, the fields of its groups as columns
// before the detail's own, read from the query as it delivers them (memory flat in the rows).
namespace Report {

enum class ExportFormat { Csv, Xlsx };

FRAMEWORK_EXPORT std::optional<ExportFormat> exportFormatOf(const QString& name); // "csv", "xlsx"
FRAMEWORK_EXPORT QString exportSuffix(ExportFormat format);                       // ".csv", ".xlsx"
// The format a file name asks for by its suffix.
FRAMEWORK_EXPORT std::optional<ExportFormat> exportFormatOfFile(const QString& path);

struct ExportColumn
{
    QString field;
    QString label;  // the header row's text
    QString format; // the item's format: a date pattern makes text values dates
};

// The columns: each group's fields (its expression, then its header's fields), then the detail's.
FRAMEWORK_EXPORT std::vector<ExportColumn> exportColumns(const Definition& definition);

// Runs the request's query and writes its rows to the file, whole or not at all; returns the rows
// written (0: the query had none and no file was written). Throws EUserError with one message
// naming the file when it cannot be written.
FRAMEWORK_EXPORT qint64 exportRows(const Request& request, const QString& connectionName, ExportFormat format,
                                   const QString& path, const Progress& progress = {});

// The CSV text of one value, as pt_BR spreadsheets read it (exposed for its tests).
FRAMEWORK_EXPORT QString csvField(const QVariant& value, const ExportColumn& column);
} // namespace Report

#pragma once
#include "FrameworkExport.h"
#include "data/TParams.h"
#include "reports/ReportEngine.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace Report {

// Runs the parts of one count at the same time, each on a read-only connection of its own.
class FRAMEWORK_EXPORT CountParts
{
public:
    virtual ~CountParts() = default;
    // How many parts run at once; below 2 a count is not split (else into twice as many ranges).
    virtual int size() const = 0;
    // Runs every task, each given the name of a copy of the count's connection owned by the thread that
    // runs it; returns once all have ended, throwing what the first one that failed threw (EAbort for a
    // cancelled one), the others cancelled.
    virtual void run(const std::vector<std::function<void(const QString& connection)>>& tasks) = 0;
};

// The rows of each combination of the counted distinct columns' values (values in the order of columns).
struct GroupRows
{
    QStringList columns;
    std::vector<std::pair<QStringList, qint64>> rows;
};

// Aggregates over the request's query with its values bound:
// SELECT <expressions> FROM (<query without its ORDER BY>) q. Expressions are the program's own text,
// over the query's columns ("COUNT(DISTINCT CDFORNEC)"); a null aggregate is 0. When they are only COUNT(*)
// and COUNT(DISTINCT <column>), the database counts the rows per group of those columns over the query
// cut to them (SqlText::countingText, with what the connection's catalog says of keys and the parameters as
// bound) and the groups are summed here. Given parts, such a count is split into ranges of the key of its
// first table (SqlText::drivingTable, one NOT NULL key column), counted at the same time and summed.
// Given groups, such a count also gives the rows of each combination of those columns.
// Errors throw as readRows does; a statement stopped by the connection's CancelHandle throws EAbort.
FRAMEWORK_EXPORT std::vector<qint64> countRows(const Request& request, const QString& connectionName,
                                               const QStringList& expressions = {QStringLiteral("COUNT(*)")},
                                               CountParts* parts = nullptr, GroupRows* groups = nullptr);

// The COUNT(DISTINCT ...) expressions of the definition's group columns: what countRows needs to give
// estimatePages the rows of each group.
FRAMEWORK_EXPORT QStringList groupExpressions(const Definition& definition);

// About how many pages a run prints, from the report's own layout, drawing nothing. Up to laidOutWhole rows
// (from countRows with groupExpressions) the rows are read in the report's order and laid out as a run lays
// them out: the pages printed. Beyond, the rows of each group are laid out, each made of a row of the query
// read for the purpose (the group's own when read, else one of a sample of a few hundred rows taken over
// ranges of the first table's key) with its group's values: the bands, the headers a page repeats, the
// footers kept together and the texts that wrap weigh as in a run; only the order inside a group and the
// texts of rows not read differ. Past 50 000 rows every k-th group is laid out and the pages scaled by the
// rows. 0 without rows.
// stopped: asked every few thousand rows; true ends the estimate with EAbort. laidOutWhole: the rows up to
// which they are all laid out.
FRAMEWORK_EXPORT qint64 estimatePages(const Request& request, const QString& connectionName,
                                      const GroupRows& groups,
                                      const std::function<bool()>& stopped = {}, qint64 laidOutWhole = 20000);
} // namespace Report

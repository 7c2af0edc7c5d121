#pragma once
#include "FrameworkExport.h"
#include "reports/ReportCount.h"

#include <QString>
#include <memory>

namespace Report {

class CancelSet;

// The parts of a split count at the same time: one on the given connection, the others each on a copy
// opened when the count starts and closed when it ends, so that nothing but the work that runs holds a
// connection of the server. A copy the server refuses (its connection limit reached) leaves its ranges
// to the others: a count goes on with fewer parts, on the given connection at the least. The copies'
// statements join cancels, so that whoever cancels the count stops them too.
class FRAMEWORK_EXPORT CountThreads final : public CountParts
{
public:
    // size 0: parts at once on two thirds of the processors, at most ten; on a server, whose connection
    // limit every user shares, at most four.
    CountThreads(const QString& connection, std::shared_ptr<CancelSet> cancels, int size = 0);
    explicit CountThreads(const QString& connection);
    int size() const override { return m_size; }
    void run(const std::vector<std::function<void(const QString& connection)>>& tasks) override;

private:
    QString m_connection;
    std::shared_ptr<CancelSet> m_cancels;
    int m_size;
};

} // namespace Report

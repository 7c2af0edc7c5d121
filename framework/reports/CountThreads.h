#pragma once
#include "FrameworkExport.h"
#include "reports/ReportCount.h"

#include <QString>

namespace Report {

// The parts of a split count on threads of their own: the calling thread counts on the connection
// itself, each other part on a copy of it opened for the count and closed when it ends. A copy that
// cannot be opened (a server at its connection limit) leaves its ranges to the others.
class FRAMEWORK_EXPORT CountThreads final : public CountParts
{
public:
    // Parts for a count on that connection: fewer on a server, whose connections every user shares.
    explicit CountThreads(const QString& connection);
    int size() const override { return m_size; }
    void run(const std::vector<std::function<void(const QString& connection)>>& tasks) override;

private:
    QString m_connection;
    int m_size;
};

} // namespace Report

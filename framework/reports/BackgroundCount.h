#pragma once
#include "FrameworkExport.h"
#include "data/TParams.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportRequest.h"

#include <QList>
#include <QObject>
#include <memory>

namespace Report {

// Counts over a report's query (countRows) in a thread of its own, on a read-only copy of a connection
// (DBGeral::openCopy) opened for each count and closed when it ends, so that the window that asks never
// waits and an idle window holds no connection. A new request cancels the count that runs (CancelHandle);
// only the latest request's result is reported.
class FRAMEWORK_EXPORT BackgroundCount : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundCount(const QString& sourceConnection, QObject* parent = nullptr);
    ~BackgroundCount() override; // cancels what runs and waits for the thread to close its copy

    // values: the parameters as the report would bind them, filled in the asking thread. estimate: the
    // pages too (estimatePages): counted() comes first with the numbers and -1 pages while busy() stays
    // true, then once more with the pages (-1 when they could not be laid out). Without, -1 once.
    void request(const Request& request, const QStringList& expressions, bool estimate = false);
    // The same for parameters filled elsewhere (queryParams, then the fill).
    void request(const Definition& definition, const TParams& values, const QStringList& expressions,
                 bool estimate = false);
    // Cancels the count that runs or waits; nothing is reported until the next request.
    void cancel();
    // A request is running or waiting: its result has not been reported yet.
    bool busy() const { return m_busy; }

    struct Shared; // what the worker thread shares with the object

signals:
    void counted(const QList<qint64>& values, qint64 pages);
    void failed(const QString& message, const QString& detail); // the error's sentence, the system's text

private:
    void deliver(quint64 generation, const QList<qint64>& values, qint64 pages, const QString& error,
                 const QString& detail, bool aborted, bool last);
    std::shared_ptr<Shared> m_shared;
    quint64 m_generation = 0;
    bool m_busy = false;
};

} // namespace Report

#pragma once
#include "FrameworkExport.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRequest.h"

#include <QString>
#include <vector>

namespace Report {

// One recipient's own document of a split run.
struct BurstFile
{
    QString code;
    QString name;
    QString email;
    QString period;
    QString path; // the PDF, complete
    int pages = 0;
    qint64 rows = 0;
};

struct BurstResult
{
    std::vector<BurstFile> files;
    TParams params; // the values the query ran with
    qint64 rows = 0;
    int pages = 0;
};

// A file name of the recipient's code and name: ASCII letters, digits and hyphens only, short enough
// for any file system ("000123-Casa-do-Arroz.pdf").
FRAMEWORK_EXPORT QString burstFileName(const QString& code, const QString& name);

// Runs the report once and writes one complete PDF per value of the definition's delivery group (its
// own headers, totals and "Página N de M"), each atomically, into the folder. The definition must have
// a delivery group (else EUserError). A run that fails leaves the files finished before it in place and
// none half written.
FRAMEWORK_EXPORT BurstResult burst(const Request& request, const QString& connectionName,
                                   const QString& folder, const Progress& progress = {});

} // namespace Report

#pragma once
#include <QString>
#include <QStringList>

class PackageLoader;

// A screen run without a display, for scheduled and scripted reports: open the screen, set its
// controls by name, give one command, and report through the exit status.
struct HeadlessRequest
{
    QString screen;      // e.g. SUP00300
    QStringList sets;    // NAME=VALUE: edit and date texts, radio buttons (true), spin values
    QStringList picks;   // NAME=CODE,CODE: a search button and the codes its picker returns
    QString command;     // print | saveas
    QString output;      // the PDF file (print)
    QString title;       // the new title (saveas)
};

namespace HeadlessRun {
// 0 when the command ran and wrote its output; 1 when the window, a rule or the database refused (the
// window's message goes to standard error); 2 when the request itself is wrong.
int run(const HeadlessRequest& request, PackageLoader& packages);
} // namespace HeadlessRun

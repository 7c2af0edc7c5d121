#pragma once
#include "HostOptions.h"

class ConsoleDialogs;
class PackageLoader;

namespace HeadlessRun {
// Runs the request with the run's dialog service; returns the exit status (see ExitStatus): 0 when
// the command ran and wrote its output; 1 when the window, a rule or the data refused (the window's
// message goes to standard error); 2 when the request itself is wrong; 3 when the system failed.
int run(const HeadlessRequest& request, PackageLoader& packages, ConsoleDialogs& dialogs);
} // namespace HeadlessRun

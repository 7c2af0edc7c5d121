#pragma once
#include <QString>

// Ends a run on SIGTERM, SIGINT or when its time limit passes, within a moment and whatever the main
// thread is doing (a long report, a blocked database call), leaving no output of the run behind.
//
// The signals are blocked in every thread and taken by a watchdog thread with sigtimedwait, so no
// library's own handler (the Firebird client installs some that only shut its connections) can keep
// the process alive. The watchdog removes the run's output and ends the process with status 3.
namespace RunGuard {
// Blocks SIGTERM and SIGINT; call first in main(), before any thread exists, so that all inherit it.
void blockSignals();
// Starts the watchdog; timeoutSeconds 0 means no limit. Messages are in the run's own words.
void start(int timeoutSeconds);
// The file the run writes: on an interruption it is removed if this run made it (a file that was
// there before and was not replaced stays).
void setOutput(const QString& path);
// The run has its outcome: an interruption from now on ends the process at once with this status
// and leaves the output as it is.
void settle(int status);
} // namespace RunGuard

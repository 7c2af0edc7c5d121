#pragma once
#include "HostOptions.h"

class QApplication;

// The host application: options, settings, database, main window or headless run.
namespace HostApp {
// True when Qt can show windows here (a display, or a platform chosen with -platform or
// QT_QPA_PLATFORM); otherwise prints one line on how to run and returns false.
bool checkDisplay(int argc, char** argv);
// Runs the host with its options; returns the process exit status.
int run(QApplication& app, const HostOptions& options);
} // namespace HostApp

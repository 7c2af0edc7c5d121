#pragma once
#include "FrameworkExport.h"

namespace PooledThreads {

// Waits (two seconds at most) until the threads of Qt's global pool (painting scales pixmaps on them)
// have ended, not only finished their work: call it once the application object is gone, before main
// returns. The application's end stops them but does not wait for their exit, where each frees its own
// thread data; one still exiting when the process ends leaves that data behind, which the leak checker
// reports.
FRAMEWORK_EXPORT void awaitEnd();

} // namespace PooledThreads

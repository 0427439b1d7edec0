// Process-wide state of the console shared by its windows.
#pragma once

namespace nimbrel::console {

// False while a volume operation runs; the automatic refresh then waits.
inline bool ConsoleIdle = true;
// True while a shelves-scan progress window is open.
inline bool ScanInProgress = false;

}  // namespace nimbrel::console

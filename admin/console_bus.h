// Starting the console program for automation (the class could not be created).
#pragma once

#include <string>

namespace nimbrel::admin {

// Starts programPath with the automation switch and waits, bounded, until
// it offers Corvane.RemoteConsole on the session bus. False when it could
// not be started or did not come up in time.
bool StartConsoleProgram(const std::string& programPath);

}  // namespace nimbrel::admin

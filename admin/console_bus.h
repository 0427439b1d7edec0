// Starting the console program for automation (the class could not be
// created), what the bus hands an activated console, and the bounds of the
// calls made to it.
#pragma once

#include <string>

namespace nimbrel::admin {

// Starts programPath with the automation switch and waits, bounded, until
// it offers Corvane.RemoteConsole on the session bus. False when it could
// not be started or did not come up in time.
bool StartConsoleProgram(const std::string& programPath);

// Hands the bus of the installed automation factory the non-secret part of
// our environment with our settings folder, so that a console the bus starts
// reads the same settings. A bus that refuses is logged, not raised.
void ShareEnvironmentWithConsole();

// How long a call to the console may take ([Init] of the settings, seconds):
// ConsoleCallTimeout (default 10) for properties and ConsoleTerminate,
// ConsoleStartTimeout (default 120) for ConsoleStart, which loads the server
// and may wait for the user at a password prompt.
struct ConsoleBounds {
    int callMs;
    int startMs;
};
ConsoleBounds ReadConsoleBounds();
// The bound of a creation: the installed bus factory's own (fallback without one).
int CreationBoundMs(int fallback);

}  // namespace nimbrel::admin

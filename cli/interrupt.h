// Ctrl-C: the first one asks the call to stop at its next safe point (so
// that it still logs out); a second one ends the process at once.
#pragma once

namespace nimbrel::cli {

void InstallInterruptHandler();
bool Interrupted();
// Raises the interrupted error when Ctrl-C was pressed.
void CheckInterrupted();
// Sleeps up to milliseconds, waking early (and raising) on Ctrl-C.
void SleepInterruptible(int milliseconds);

}  // namespace nimbrel::cli

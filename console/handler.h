// How every event handler of the console runs: it enters the trace stack
// under its window and its own name, an error raised inside is reported once
// through ReportError (which unwinds the stack to where the handler began),
// and the clean-up runs on every way out.
#pragma once

#include <functional>

namespace nimbrel::console {

// Returns false when an error was reported.
bool RunHandler(const char* window, const char* name, const std::function<void()>& body,
                const std::function<void()>& cleanup = {});

// Runs body and drops an error it raises, for the steps the console
// specifically lets fail quietly (the unload, the close announcement, the
// steps of a list fill). Returns false when it failed. The trace stack is
// put back to where it stood.
bool IgnoringErrors(const std::function<void()>& body);

}  // namespace nimbrel::console

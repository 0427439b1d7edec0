/*
 * Both functions note the trace depth before they run a callable and use it to restore the stack
 * after an error; RunHandler reports what it catches, IgnoringErrors stays silent.
 */
#include "console/handler.h"

#include <exception>

#include "common/error.h"
#include "common/trace.h"

namespace nimbrel::console {

bool RunHandler(const char* window, const char* name, const std::function<void()>& body,
                const std::function<void()>& cleanup) {
    // Taken before the push, so that an error unwinds this handler's own entry too.
    const std::int16_t depth = TraceDepth();
    bool ok = true;
    TracePush(window, name);
    try {
        body();
        TracePop();
    } catch (const RaisedError& e) {
        ok = false;
        ReportError(depth, e.Number(), e.Source(), e.Description());
    } catch (const std::exception& e) {
        // Not one of ours (a bad allocation, a library's error): still one clear report.
        ok = false;
        ReportError(depth, 0, std::string(name), e.what());
    }
    if (cleanup) cleanup();
    return ok;
}

// Any exception other than RaisedError passes through to the enclosing handler.
bool IgnoringErrors(const std::function<void()>& body) {
    const std::int16_t depth = TraceDepth();
    try {
        body();
        return true;
    } catch (const RaisedError&) {
    }
    while (TraceDepth() > depth) TracePop();
    return false;
}

}  // namespace nimbrel::console

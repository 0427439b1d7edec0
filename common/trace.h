// Trace stack and log file: every procedure of the console and the
// administrator announces itself here; errors are reported through here.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/error_text.h"

namespace nimbrel {

// Who is logging: set once by each program before LogOpen.
struct ProgramIdentity {
    std::string exeName = "nimbrel";     // log file is <exeName>.Log
    std::string build = "11";
    std::string buildDate = "June 22, 1998";
    std::string settingsFile = "mavren.ini";
    std::string programFolder;           // default log folder; empty = current folder
    // An installed program logs to the user's state folder, never beside itself.
    bool installed = false;
};
void SetProgramIdentity(const ProgramIdentity& id);
const ProgramIdentity& GetProgramIdentity();

// Log flag: -1 on, 0 off.
std::int16_t LogFlag();
void SetLogFlag(std::int16_t flag);

std::int16_t TraceDepth();
const std::vector<std::string>& TraceStack();

void LogOpen();
void LogClose();
void LogLine(const std::string& text);
// The number's line gives the text of its own space (ErrorText).
void LogError(std::optional<ErrorNumber> number = std::nullopt,
              std::optional<std::string> description = std::nullopt);
void FlushLog();
// Full path of the open log file; empty when none is open.
std::string LogPath();

void TracePush(const std::string& module, const std::string& procedure,
               const std::vector<std::string>& arguments = {});
void TracePop();

void ReportError(std::int16_t depth, std::optional<std::int32_t> number = std::nullopt,
                 std::optional<std::string> source = std::nullopt,
                 std::optional<std::string> description = std::nullopt);
void DumpTraceStack(std::int16_t depth);

// Tests only: back to the start state (flag off, stacks empty, log closed).
void ResetTraceForTests();

// Pushes on construction and pops on normal exit; an exception leaves the
// entry on the stack for ReportError to unwind, exactly as a trapped error does.
class TraceScope {
public:
    TraceScope(const std::string& module, const std::string& procedure) {
        TracePush(module, procedure);
    }
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    int uncaught_ = std::uncaught_exceptions();
};

}  // namespace nimbrel

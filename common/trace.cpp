/*
 * Keeps the trace stack and the log file of the process in one shared TraceState. LogOpen reads
 * the program identity to choose the folder and file name, so the identity has to be set first.
 * While the log flag is on, TracePush writes its entries to the log at once and only counts the
 * indent; while it is off, entries gather in memory until ReportError has DumpTraceStack write
 * them out. WriteRaw is the one way into the file and drops its text when no log is open.
 */
#include "common/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/settings.h"
#include "common/texts.h"
#include "common/ui.h"

namespace nimbrel {
namespace {

struct TraceState {
    std::int16_t flag = 0;
    // Follows indent while the flag is on and the size of stack while it is off.
    std::int16_t depth = 0;
    std::int16_t indent = 0;
    std::vector<std::string> stack;
    int fd = -1;
    std::string path;
    ProgramIdentity identity;
};

TraceState& S() {
    static TraceState s;
    return s;
}

// Unbuffered: a line is with the operating system once written, whatever
// happens to the process afterwards. Errors are ignored on purpose.
void WriteRaw(const std::string& line) {
    if (S().fd < 0) return;
    std::string out = line + "\r\n";
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        // write may take only part of the line, so the loop goes on with the rest; an error gives
        // the line up.
        ssize_t n = ::write(S().fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%m/%d/%Y %I:%M:%S %p", &tm);
    return buf;
}

// $XDG_STATE_HOME/nimbrel, else ~/.local/state/nimbrel; made when missing,
// the user's alone.
std::string UserStateFolder() {
    std::string base;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/state";
    // With neither variable set there is no folder to offer, and LogOpen then opens no file.
    if (base.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    const std::string folder = base + "/nimbrel";
    // A folder left by an earlier run is accepted as it is; the mode 0700 counts only when mkdir
    // creates it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return folder;
}

int OpenLog(const std::string& folder, const std::string& exeName, std::string& path) {
    path = folder + "/" + exeName + ".Log";
    // Each opening empties an existing log of that name. O_CLOEXEC keeps the descriptor out of
    // programs started with exec.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

void SetProgramIdentity(const ProgramIdentity& id) { S().identity = id; }
const ProgramIdentity& GetProgramIdentity() { return S().identity; }

std::int16_t LogFlag() { return S().flag; }
void SetLogFlag(std::int16_t flag) { S().flag = flag ? -1 : 0; }
std::int16_t TraceDepth() { return S().depth; }
const std::vector<std::string>& TraceStack() { return S().stack; }
std::string LogPath() { return S().fd >= 0 ? S().path : std::string(); }

void LogOpen() {
    const ProgramIdentity& id = S().identity;
    std::string folder = ReadSettingText("Init", "LogFilesPath", "", id.settingsFile);
    const bool chosen = !folder.empty();
    std::string path;
    int fd = -1;
    // An installed program without a chosen folder matches neither branch; fd stays -1, which
    // leads to the state folder below.
    if (chosen) fd = OpenLog(folder, id.exeName, path);
    else if (!id.installed) fd = OpenLog(id.programFolder.empty() ? "." : id.programFolder, id.exeName, path);
    // An installed program's folder is no place for a log, even where it can
    // be written (as root); nor is a program folder that cannot be written:
    // the log goes to the user's state folder instead of nowhere. A folder
    // the user chose is kept, written or not.
    if (fd < 0 && !chosen) {
        const std::string state = UserStateFolder();
        if (!state.empty()) fd = OpenLog(state, id.exeName, path);
    }
    // The earlier log is closed only once a new one is open, so a failed attempt leaves it in use.
    if (fd < 0) return;
    if (S().fd >= 0) ::close(S().fd);
    S().fd = fd;
    S().path = path;

    // LogLine writes nothing while the flag is off, so the flag is raised for the header and put
    // back afterwards: the header appears even when tracing is off.
    std::int16_t saved = S().flag;
    S().flag = -1;
    LogLine(id.exeName + " log file");
    LogLine(std::string("Version: ") + "4" + "." + "10" + "c" + " Build " + id.build);
    LogLine("Build date: " + id.buildDate);
    LogLine("");
    LogLine("******* Log file Start: " + NowText() + " *******");
    S().flag = saved;
}

void LogClose() {
    // Lets the end line pass LogLine's check when the flag was off.
    S().flag = -1;
    if (S().fd < 0) return;
    LogLine("******* Logfile End: " + NowText() + " *******");
    ::close(S().fd);
    S().fd = -1;
}

void FlushLog() {
    // With the flag off, error lines are still written, but reaching the disk is left to the
    // operating system.
    if (S().flag && S().fd >= 0) ::fsync(S().fd);
}

void LogLine(const std::string& text) {
    if (!S().flag) return;
    WriteRaw(std::string(static_cast<std::size_t>(S().indent > 0 ? S().indent : 0), ' ') + text);
    FlushLog();
}

void LogError(std::optional<ErrorNumber> number, std::optional<std::string> description) {
    // Errors ignore the flag and the indent; an open log is all they need.
    if (number) WriteRaw("***** ERROR: (" + std::to_string(number->value) + ") " + ErrorText(*number));
    if (description) WriteRaw("***** ERROR: " + *description);
    FlushLog();
}

void TracePush(const std::string& module, const std::string& procedure, const std::vector<std::string>& arguments) {
    TraceState& s = S();
    std::string entry;
    entry.reserve(module.size() + procedure.size() + 3);
    entry += module;
    entry += " / ";
    entry += procedure;
    for (const auto& a : arguments) {
        entry += " ; ";
        entry += a;
    }
    if (s.flag) {
        // Written before the indent grows, so a nested call stands one blank deeper than its
        // caller: the first push has none, the second one.
        LogLine(entry);
        ++s.indent;
        s.depth = s.indent;
    } else {
        s.stack.push_back(std::move(entry));
        s.depth = static_cast<std::int16_t>(s.stack.size());
    }
}

void TracePop() {
    TraceState& s = S();
    if (s.flag) {
        // A pop without a matching push leaves the indent at zero.
        if (s.indent > 0) --s.indent;
        s.depth = s.indent;
    } else {
        if (!s.stack.empty()) s.stack.pop_back();
        s.depth = static_cast<std::int16_t>(s.stack.size());
    }
}

TraceScope::~TraceScope() {
    // Compared with the count at construction rather than with zero, so a scope opened inside a
    // destructor during unwinding still pops when it ends normally.
    if (std::uncaught_exceptions() <= uncaught_) TracePop();
}

// Brings the trace back to depth after an error. With the flag on the entries are already in the
// log, so only the indent is reset. With it off the whole stack is written, newest first, and then
// cut: of 5 entries with depth 2, all 5 are written and 3 removed.
void DumpTraceStack(std::int16_t depth) {
    TraceState& s = S();
    if (s.flag) {
        s.indent = depth > 0 ? depth : 0;
        s.depth = s.indent;
        return;
    }
    WriteRaw("----------------------");
    WriteRaw("Trace stack of events:");
    for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) WriteRaw(*it);
    WriteRaw("----------------------");
    FlushLog();
    while (static_cast<long>(s.stack.size()) > depth) s.stack.pop_back();
    s.depth = static_cast<std::int16_t>(s.stack.size());
}

void ReportError(std::int16_t depth, std::optional<std::int32_t>, std::optional<std::string> source,
                 std::optional<std::string> description) {
    std::string src = source ? *source : std::string("Unknown");
    std::string message = LoadText(270, {{"|1", src}});
    if (description) message += "\r\n" + *description;
    // The box is modal, so the log entry and the stack dump follow only after the user has
    // answered.
    Ui().MessageBox(message, kStyleExclamation, LoadText(271));
    LogError(std::nullopt, "Source: " + src + "\r\nError description: " + description.value_or(""));
    DumpTraceStack(depth);
}

void ResetTraceForTests() {
    if (S().fd >= 0) ::close(S().fd);
    // The identity outlives the reset, so a test need not set it again before LogOpen.
    ProgramIdentity id = S().identity;
    S() = TraceState{};
    S().identity = id;
}

}  // namespace nimbrel

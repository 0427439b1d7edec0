#include "common/long_action.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"

namespace nimbrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTextOverdue = 280;
constexpr int kTextBoundCut = 281;

struct Frame {
    int id;
    LongAction::Kind kind;
    std::string caption;
};

// The running actions, outermost first, and what they share.
struct Running {
    std::vector<Frame> frames;
    Clock::time_point start, lastPulse;
    std::chrono::milliseconds bound{0};
    long done = 0, total = -1;
    bool stopped = false;     // of the innermost stoppable frame
    bool cutByBound = false;
};

// When this holds a value, frames has at least one entry outside the constructor and destructor;
// the calls to frames.back() rely on it.
std::optional<Running> g_action;
unsigned long g_serial = 0;
int g_nextId = 1;
int g_boundForTests = 0;

bool InnermostStoppable() { return g_action && g_action->frames.back().kind == LongAction::Stoppable; }

// Searches from the innermost frame outwards, so an action opened with "" shows the caption around
// it. Needs a running action.
std::string Caption() {
    for (auto f = g_action->frames.rbegin(); f != g_action->frames.rend(); ++f)
        if (!f->caption.empty()) return f->caption;
    return {};
}

// A running action answers with the bound it began with, even if the setting has changed since.
// Fractions are dropped: a test bound of 1500 ms reads as 1.
long long BoundSeconds() {
    if (g_action) return std::chrono::duration_cast<std::chrono::seconds>(g_action->bound).count();
    return g_boundForTests > 0 ? g_boundForTests / 1000 : ActionBoundSeconds();
}

}  // namespace

namespace {

// The settings file as it was when the bound was read from it. Every save
// renames a new file over the old one (a new inode); an edit in place
// changes its size or its times.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Every action asks for its bound; reading and parsing the file each time
// cost more than the action's requests on a fast server. Read again only
// when the file changed.
struct KnownBound {
    std::string path;
    FileStamp stamp;
    int seconds = kDefaultActionSeconds;
};
thread_local std::optional<KnownBound> g_knownBound;

}  // namespace

int ActionBoundSeconds() {
    const std::string path = SettingsFilePath(GetProgramIdentity().settingsFile);
    const FileStamp stamp = StampOf(path);
    if (g_knownBound && g_knownBound->path == path && g_knownBound->stamp == stamp) return g_knownBound->seconds;
    int seconds = ReadSettingInt("Init", "ActionTimeout", kDefaultActionSeconds, path);
    if (seconds < 1 || seconds > kMaxActionSeconds) seconds = kDefaultActionSeconds;
    // A file changed a moment ago may change again within the same tick of
    // its clock, unseen by its stamp: only a settled file's stamp is trusted.
    const bool settled = !stamp.exists || std::time(nullptr) - stamp.changed.tv_sec >= 2;
    if (settled) g_knownBound = KnownBound{path, stamp, seconds};
    else g_knownBound.reset();
    return seconds;
}

void SetActionBoundForTests(int milliseconds) { g_boundForTests = milliseconds; }

LongAction::LongAction(std::string caption, Kind kind) : id_(g_nextId++) {
    if (!g_action) {
        ++g_serial;
        Running r;
        r.start = r.lastPulse = Clock::now();
        r.bound = g_boundForTests > 0 ? std::chrono::milliseconds(g_boundForTests)
                                      : std::chrono::milliseconds(ActionBoundSeconds() * 1000);
        g_action = std::move(r);
    }
    g_action->frames.push_back({id_, kind, std::move(caption)});
    // A stoppable part starts with its own clean flags and row counts, but the clock goes on from
    // the outermost action.
    if (kind == Stoppable) {
        g_action->stopped = g_action->cutByBound = false;
        g_action->done = 0;
        g_action->total = -1;
    }
}

LongAction::~LongAction() {
    if (!g_action) return;
    auto& frames = g_action->frames;
    // Looked up by id, because an action may end while one begun later is still running.
    const auto it = std::find_if(frames.begin(), frames.end(), [this](const Frame& f) { return f.id == id_; });
    if (it == frames.end()) return;
    const bool wasInnermost = it + 1 == frames.end();
    frames.erase(it);
    if (frames.empty()) {
        // Cleared first, so that code run by ActionEnded finds no action running.
        g_action.reset();
        Ui().ActionEnded();
    } else if (wasInnermost) {
        // What was asked of the stoppable part is not asked of the action around it.
        g_action->stopped = g_action->cutByBound = false;
    }
}

void LongAction::Finish(long rowsShown) {
    if (!g_action || g_action->frames.back().id != id_ || !g_action->cutByBound) return;
    // Cleared before the box opens, so a second call says nothing. After a Cancel the flag was not
    // set and no box appears.
    g_action->cutByBound = false;
    Ui().MessageBox(LoadText(kTextBoundCut, {{"|1", std::to_string(BoundSeconds())},
                                             {"|2", std::to_string(rowsShown)}}),
                    kStyleExclamation, Caption());
}

PulseResult ActionPulse() {
    if (!g_action) return PulseResult::Go;
    Running& a = *g_action;
    const auto now = Clock::now();
    // Tested before the pulse interval, so an overdue action is told at once, even within 25 ms of
    // the last pulse.
    if (now - a.start > a.bound) {
        if (!InnermostStoppable()) return PulseResult::Overdue;
        // A stop the user asked for earlier is not reported as a cut by the bound.
        if (!a.stopped) a.cutByBound = true;
        a.stopped = true;
    }
    if (now - a.lastPulse < std::chrono::milliseconds(kPulseMilliseconds)) return PulseResult::Go;
    // Set before the windows run, so a pulse made from inside them returns early.
    a.lastPulse = now;
    ActionProgress progress;
    progress.caption = Caption();
    progress.done = a.done;
    progress.total = a.total;
    progress.stoppable = InnermostStoppable();
    progress.seconds = std::chrono::duration<double>(now - a.start).count();
    const bool stop = Ui().ActionPulse(progress);
    if (stop && InnermostStoppable()) g_action->stopped = true;  // the windows may have ended it meanwhile
    return PulseResult::Go;
}

std::string ActionOverdueText() { return LoadText(kTextOverdue, {{"|1", std::to_string(BoundSeconds())}}); }

// A program without windows (nimbrel's Ctrl-C) asks through its UI instead.
bool ActionStopped() { return (InnermostStoppable() && g_action->stopped) || Ui().StopRequested(); }

void ActionRows(long done, long total) {
    if (!g_action) return;
    g_action->done = done;
    g_action->total = total;
}

bool ActionRunning() { return g_action.has_value(); }

unsigned long ActionSerial() { return g_serial; }

}  // namespace nimbrel

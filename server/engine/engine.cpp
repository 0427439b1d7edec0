// ServerEngine: locking, dispatch of protocol-file accesses, sessions, life cycle.
#include "server/engine/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

namespace {

// Holds the state of one simulated server behind a mutex and brings it up to date when somebody
// calls. No timer runs here: CatchUp works out what the clock has brought since the last call, so
// a method that skips it answers from the state the last caller left. Protocol writes are offered
// to request handlers in turn, and reads fetch a result, a computed query or stored data. The free
// functions work on State directly and expect the caller to hold the mutex.
LoginTime CivilTime(std::int64_t secondsSinceEpoch) {
    // Days to civil date (proleptic Gregorian), after H. Hinnant's algorithm.
    std::int64_t days = secondsSinceEpoch / 86400;
    std::int64_t rem = secondsSinceEpoch % 86400;
    // Division truncates towards zero, so times before 1970 need a step back: -1 second becomes
    // day -1, second 86399.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Moves day 0 to 1 March of year 0, which puts the leap day at the end of a counted year.
    // Second 0 gives era 4, yoe 369, doy 306 and mp 10, which is 1 January 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the counted year, so they belong to the next calendar year.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    LoginTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint16_t>(m);
    t.day = static_cast<std::uint16_t>(d);
    t.hour = static_cast<std::uint16_t>(rem / 3600);
    t.minute = static_cast<std::uint16_t>(rem / 60 % 60);
    t.second = static_cast<std::uint16_t>(rem % 60);
    return t;
}

void RestartNow(State& s);

// Order matters: the end of a reboot is noticed first, so visitors can arrive in the same call,
// and visitors are handled before the idle check because their leaving may empty the session list.
void CatchUp(State& s, const Clock& clock) {
    // Time in the state never runs backwards, even if the clock reports less than before.
    s.now = std::max(s.now, clock.NowMs());
    if (s.downUntilMs >= 0 && s.now >= s.downUntilMs) s.downUntilMs = -1;
    AdvanceMirror(s);
    AdvanceJukeboxes(s);
    AdvanceDialog(s);
    AdvanceVisitors(s);
    // A reboot asked for from the console waits for the last connection to go.
    if (s.rebootWhenIdle && s.sessions.empty()) RestartNow(s);
}

void RestartNow(State& s) {
    StopTimedWork(s);
    s.sessions.clear();
    s.conns.clear();
    // Pending IP settings take effect here and nowhere else in this code.
    s.spec.ip = s.pendingIp;
    s.bootMs = s.now;
    s.upTimeAtBootMs = 0;
    s.rebootWhenIdle = false;
    // With now at 5000 and rebootMs 3000 the server is down until 8000: a call at 7999 fails, one
    // at 8000 works. A rebootMs of 0 or less means no downtime at all, and -1 stands for "up".
    s.downUntilMs = s.now + std::max<std::int64_t>(0, s.spec.rebootMs);
    if (s.downUntilMs == s.now) s.downUntilMs = -1;
    ++s.rebootCount;
    ++s.eventCounter;
}

bool Unavailable(const State& s) { return s.faults.vanished || s.downUntilMs >= 0; }

}  // namespace

// ---- Shared lookups ----

Volume* FindVolumeByNumber(State& s, std::uint16_t number) {
    for (auto& v : s.spec.volumes)
        if (v.number == number) return &v;
    return nullptr;
}

Volume* FindVolumeByName(State& s, const std::string& name) {
    for (auto& v : s.spec.volumes)
        if (SameName(v.name, name)) return &v;
    return nullptr;
}

// Jukebox numbers start at 1; 0 and numbers past the end give nullptr.
Jukebox* FindJukebox(State& s, std::uint32_t number) {
    if (number < 1 || number > s.spec.jukeboxes.size()) return nullptr;
    return &s.spec.jukeboxes[number - 1];
}

// Appends to out without clearing it. The pointers lead into s.sessions, so use them under the
// mutex and before a session is dropped.
std::size_t UsersOfVolume(const State& s, std::uint16_t number, std::vector<const Session*>* out) {
    std::size_t n = 0;
    for (const auto& [conn, session] : s.sessions) {
        if (std::find(session.volumesInUse.begin(), session.volumesInUse.end(), number) !=
            session.volumesInUse.end()) {
            ++n;
            if (out) out->push_back(&session);
        }
    }
    return n;
}

// Gives out the lowest free number from 1 to maxUsers: with 1 and 3 taken, the next is 2. Returns
// 0 when all are taken, so 0 is never a valid connection.
std::uint32_t OpenSessionLocked(State& s, const std::string& userName, const std::string& networkAddress, int type) {
    for (std::uint32_t n = 1; n <= s.spec.maxUsers; ++n) {
        if (s.sessions.count(n)) continue;
        Session session;
        session.connectionNumber = n;
        session.userName = Upper(userName);
        session.networkAddress = networkAddress;
        // Any type other than Microsoft is stored as NetWare.
        session.type = type == kSessionMicrosoft ? kSessionMicrosoft : kSessionNetWare;
        // Counted from the engine's start, which a reboot does not move: started at 2000 and now
        // 65500, the login lies 63 whole seconds after epochAtStart.
        session.loginTime = CivilTime(s.spec.epochAtStart + (s.now - s.startMs) / 1000);
        if (Volume* sys = FindVolumeByName(s, "SYS")) session.volumesInUse.push_back(sys->number);
        s.sessions[n] = session;
        // Clears what an earlier holder of the number left. Protocol state can exist without a
        // session, because Write and Read create it on first use, and messages outlive
        // DropSession.
        s.conns.erase(n);
        s.messages.erase(n);
        return n;
    }
    return 0;
}

void DropSession(State& s, std::uint32_t conn) {
    s.sessions.erase(conn);
    s.conns.erase(conn);
}

// ---- ServerEngine ----

ServerEngine::ServerEngine(ServerSpec spec, const Clock& clock) : clock_(clock), state_(std::make_unique<State>()) {
    State& s = *state_;
    s.spec = std::move(spec);
    s.now = clock_.NowMs();
    s.bootMs = s.now;
    s.startMs = s.now;
    s.upTimeAtBootMs = s.spec.upTimeAtStartMs;
    s.pendingIp = s.spec.ip;
    // Sessions from the scenario keep their own connection numbers; if two share one, the later
    // wins.
    for (const auto& session : s.spec.sessions) s.sessions[session.connectionNumber] = session;
    s.scans.resize(s.spec.jukeboxes.size());
    // The per-jukebox vectors are sized once to match spec.jukeboxes and are indexed by jukebox
    // number minus 1.
    for (std::size_t i = 0; i < s.scans.size(); ++i) s.scans[i].recorded.assign(s.spec.jukeboxes[i].shelves.size(), -1);
    s.swapTests.resize(s.spec.jukeboxes.size());
    s.lastMounted.resize(s.spec.jukeboxes.size());
    for (const auto& v : s.spec.volumes) s.originalFlags[v.number] = v.flags;
    // Comes last, when the rest of the state is filled in.
    InitObjectDatabase(s);
}

ServerEngine::~ServerEngine() = default;

std::int64_t ServerEngine::Write(std::uint32_t connectionNumber, std::uint64_t offset,
                                 std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    CatchUp(s, clock_);
    // Tested after CatchUp, so time goes on for a server that refuses, and before conns is
    // touched, so a refused call leaves no connection state.
    if (Unavailable(s) || s.faults.failWrites) return -EIO;
    ConnState& c = s.conns[connectionNumber];
    Call call{s, c, connectionNumber, static_cast<std::uint32_t>(offset), data};
    // The full offset is tested because Call holds only 32 bits: 0x10000F400 would be cut to
    // 0xF400 and taken for a dialog key. The first handler that returns true ends the search.
    bool known = offset <= 0xFFFF && (WriteServerRequest(call) || WriteVolumeRequest(call) ||
                                      WriteJukeboxRequest(call) || WriteObjectRequest(call) ||
                                      WriteDialogRequest(call));
    if (!known) call.Status(kBadRequest);
    // Even a refused request counts as fully written; the refusal is in the status, and a negative
    // return is kept for an unreachable or failing server.
    return static_cast<std::int64_t>(data.size());
}

std::int64_t ServerEngine::Read(std::uint32_t connectionNumber, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    CatchUp(s, clock_);
    if (Unavailable(s) || s.faults.failReads) return -EIO;
    if (offset > 0xFFFF) return -EINVAL;
    const auto code = static_cast<std::uint32_t>(offset);
    ConnState& c = s.conns[connectionNumber];
    std::optional<Bytes> reply;
    // The first source that has an answer wins: the result area, then computed queries, and last
    // the data stored for this connection, so a stored entry cannot hide a query with the same
    // code.
    if (code == kResultAreaCode) {
        reply = c.result;
    } else if ((reply = ReadServerQuery(s, c, code)) || (reply = ReadVolumeQuery(s, c, code)) ||
               (reply = ReadDialogQuery(s, c, code))) {
    } else if (auto it = c.data.find(code); it != c.data.end()) {
        reply = it->second;
    } else {
        return -EINVAL;
    }
    // The caller gets its full length back: the 16-byte dialog record read into 64 bytes returns
    // 64 with 48 zeros behind it, and read into 4 bytes it is cut.
    std::fill(out.begin(), out.end(), 0);
    std::copy_n(reply->begin(), std::min(reply->size(), out.size()), out.begin());
    return static_cast<std::int64_t>(out.size());
}

// Returns 0 both when the server is down and when no number is free.
std::uint32_t ServerEngine::OpenSession(const std::string& userName, const std::string& networkAddress, int type) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    CatchUp(s, clock_);
    if (Unavailable(s)) return 0;
    return OpenSessionLocked(s, userName, networkAddress, type);
}

void ServerEngine::CloseSession(std::uint32_t connectionNumber) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    // Dropped before catching up, so a reboot waiting for the last connection starts in this very
    // call.
    DropSession(s, connectionNumber);
    CatchUp(s, clock_);
}

// Replaces the whole list; an unknown connection is ignored.
void ServerEngine::SetVolumesInUse(std::uint32_t connectionNumber, std::vector<std::uint16_t> volumes) {
    std::lock_guard lock(mutex_);
    auto it = state_->sessions.find(connectionNumber);
    if (it != state_->sessions.end()) it->second.volumesInUse = std::move(volumes);
}

// Catching up works in a const method because the constness of the unique_ptr does not reach the
// State behind it.
std::vector<Session> ServerEngine::Sessions() const {
    std::lock_guard lock(mutex_);
    // Connections come and go with the clock (visitors, a reboot when idle).
    CatchUp(*state_, clock_);
    std::vector<Session> out;
    for (const auto& [n, session] : state_->sessions) out.push_back(session);
    return out;
}

// Does not catch up: a visitor whose time is over can still be found until another call moves the
// state on.
std::optional<Session> ServerEngine::FindSession(std::uint32_t connectionNumber) const {
    std::lock_guard lock(mutex_);
    auto it = state_->sessions.find(connectionNumber);
    if (it == state_->sessions.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ServerEngine::Messages(std::uint32_t connectionNumber) const {
    std::lock_guard lock(mutex_);
    auto it = state_->messages.find(connectionNumber);
    return it == state_->messages.end() ? std::vector<std::string>{} : it->second;
}

bool ServerEngine::CheckPassword(const std::string& userName, const std::string& password) const {
    std::lock_guard lock(mutex_);
    DbObject* user = FindObjectByName(*state_, userName, kObjectUser);
    // An account with no stored hash is refused whatever password is given, the empty one
    // included.
    if (user == nullptr || user->passwordHash.empty()) return false;
    return HashPassword(user->passwordSalt, password) == user->passwordHash;
}

bool ServerEngine::UserExists(const std::string& userName) const {
    std::lock_guard lock(mutex_);
    return FindObjectByName(*state_, userName, kObjectUser) != nullptr;
}

std::vector<std::string> ServerEngine::UserNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& o : state_->spec.objects)
        if (o.type == kObjectUser) out.push_back(o.name);
    std::sort(out.begin(), out.end());
    return out;
}

std::string ServerEngine::Name() const {
    std::lock_guard lock(mutex_);
    return state_->spec.name;
}
std::string ServerEngine::NetWareName() const {
    std::lock_guard lock(mutex_);
    return state_->spec.netWareName;
}
std::string ServerEngine::MicrosoftName() const {
    std::lock_guard lock(mutex_);
    return state_->spec.microsoftName;
}
std::string ServerEngine::Domain() const {
    std::lock_guard lock(mutex_);
    return state_->spec.domain;
}
std::uint16_t ServerEngine::Protocols() const {
    std::lock_guard lock(mutex_);
    return state_->spec.protocols;
}
// Takes the mutex only through Protocols(); holding it here as well would lock twice.
bool ServerEngine::ServesNetWare() const { return (Protocols() & kProtocolBitNetWare) != 0; }
bool ServerEngine::ServesMicrosoft() const { return (Protocols() & kProtocolBitMicrosoft) != 0; }
std::uint16_t ServerEngine::Version() const {
    std::lock_guard lock(mutex_);
    return state_->spec.version;
}

// The last digit becomes a letter: 3125 gives "3.12e" and 3120 gives "3.12".
std::string ServerEngine::VersionText() const {
    const std::uint16_t v = Version();
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", v / 1000u, (v % 1000u) / 10u);
    std::string out = text;
    if (v % 10 != 0) out.push_back(static_cast<char>('a' + v % 10 - 1));
    return out;
}

std::string ServerEngine::Comment() const { return "Nimbrel v" + VersionText(); }

IpSettings ServerEngine::Ip() const {
    std::lock_guard lock(mutex_);
    return state_->spec.ip;
}
IpSettings ServerEngine::PendingIp() const {
    std::lock_guard lock(mutex_);
    return state_->pendingIp;
}
// Only stored; Ip() keeps giving the old settings until the next restart.
void ServerEngine::SetPendingIp(const IpSettings& ip) {
    std::lock_guard lock(mutex_);
    state_->pendingIp = ip;
}
std::array<std::uint8_t, 6> ServerEngine::Ethernet() const {
    std::lock_guard lock(mutex_);
    return state_->spec.ethernet;
}
int ServerEngine::DatagramVersion() const {
    std::lock_guard lock(mutex_);
    return state_->spec.datagramVersion;
}

// Called while the server is already down, it starts the downtime afresh and counts another
// reboot.
void ServerEngine::Reboot() {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
    RestartNow(*state_);
}

bool ServerEngine::Rebooting() const {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    CatchUp(s, clock_);
    return s.downUntilMs >= 0;
}

std::int64_t ServerEngine::RebootCount() const {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
    return state_->rebootCount;
}

// Lets due changes happen on a server that nobody is reading or writing.
void ServerEngine::Tick() {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
}

Faults ServerEngine::GetFaults() const {
    std::lock_guard lock(mutex_);
    return state_->faults;
}
// Replaces the whole set: to change one fault, start from GetFaults() and pass the altered copy
// back.
void ServerEngine::SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    state_->faults = faults;
}

std::string ServerEngine::ScreensText() const {
    std::lock_guard lock(mutex_);
    return state_->spec.screensText;
}

std::vector<std::string> ServerEngine::SysDirectories() const {
    std::lock_guard lock(mutex_);
    return state_->spec.directories;
}

std::vector<ShareFile> ServerEngine::ShareFiles() const {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    CatchUp(s, clock_);
    std::vector<ShareFile> files{{"ADMIN/SCREENS.TXT", s.spec.screensText}};
    // A swap test shows up as a file only while it has a path and is not hidden.
    for (const auto& t : s.swapTests)
        if (!t.path.empty() && !t.hidden) files.push_back({t.path, SwapFileText(t)});
    return files;
}

std::optional<std::string> ServerEngine::ShareFileContent(const std::string& path) const {
    // ShareFiles() takes the mutex and catches up, so this must not lock; the loop keeps the
    // returned list alive until it ends.
    for (auto& f : ShareFiles())
        if (SameName(f.path, path)) return f.content;
    return std::nullopt;
}

std::vector<Volume> ServerEngine::Volumes() const {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
    return state_->spec.volumes;
}

std::optional<Volume> ServerEngine::FindVolume(std::uint16_t number) const {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
    Volume* v = FindVolumeByNumber(*state_, number);
    if (v == nullptr) return std::nullopt;
    // A copy, since a pointer into the state would no longer be protected once the mutex is
    // released.
    return *v;
}

std::vector<Jukebox> ServerEngine::Jukeboxes() const {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
    return state_->spec.jukeboxes;
}

std::uint32_t ServerEngine::EventCounter() const {
    std::lock_guard lock(mutex_);
    CatchUp(*state_, clock_);
    return state_->eventCounter;
}

std::uint32_t ServerEngine::LastError() const {
    std::lock_guard lock(mutex_);
    return state_->lastError;
}

}  // namespace nimbrel::sim

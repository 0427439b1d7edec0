// Live state of one simulated server and the request handlers working on it.
// Only the engine's own files include this; every function here runs with the
// engine's mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "server/engine/engine.h"
#include "server/engine/errors.h"

namespace nimbrel::sim {

constexpr std::uint32_t kResultAreaCode = 0x0800;

// What one connection has asked for: the result area and the replies that
// its last instructions prepared at their data codes, plus the cursors of
// the requests that answer "the next one" at each call.
struct ConnState {
    Bytes result = Bytes(4, 0);
    std::map<std::uint32_t, Bytes> data;
    std::uint32_t lastError = 0;

    std::uint16_t usersVolume = 0;
    std::size_t usersNext = 0;
    std::uint32_t volumesOfConn = 0;
    std::size_t volumesNext = 0;
    std::string trusteePath;
    std::size_t trusteeNext = 0;
    std::map<std::uint32_t, std::size_t> mountedNext;  // per jukebox number
};

// Operator dialogs of a jukebox operation.
enum class FlowStep {
    None,
    Insert,     // asks: OK or Cancel
    Loading,    // informs
    Reading,    // informs
    Retry,      // asks: Retry or Cancel
    Mounted,    // final
    Cancelled,  // final
    Ejecting,   // informs (replace)
    Unloading,  // informs (dismount)
    Dismounted, // final
};

// Dialog numbers of SCREENS.TXT ("Line<n>").
std::uint32_t DialogNumber(FlowStep step);

struct DialogFlow {
    FlowStep step = FlowStep::None;
    std::uint32_t dialog = 0;   // last dialog shown (stays after the end)
    std::uint16_t value = 0;    // "%u"
    std::int64_t stepStartMs = 0;
    std::uint32_t jukebox = 0;  // from 1
    std::uint16_t shelf = 0;
    std::uint16_t replacedVolume = 0;
    bool Waiting() const {
        return step != FlowStep::None && step != FlowStep::Mounted && step != FlowStep::Cancelled &&
               step != FlowStep::Dismounted;
    }
};

struct ShelfScan {
    // Per shelf: what the last scan saw, or -1 to answer from the jukebox as it is.
    std::vector<std::int16_t> recorded;
    bool running = false;
    std::uint16_t first = 0, last = 0;
    std::uint16_t nextShelf = 0;
    std::int64_t nextAtMs = 0;
    std::uint32_t controllerError = 0;  // forced: answered by the status request until the next start
};

struct SwapTest {
    bool running = false;
    std::int64_t nextAtMs = 0;
    std::uint32_t cycles = 0;
    std::uint64_t written = 0;  // bytes ever written; the file wraps at capacity
    Bytes file;
    std::string path;  // on SYS, '/'-separated
    bool hidden = false;  // forced: the output file is gone from the share
};

struct Mirrorplex {
    bool running = false;
    std::uint16_t volume = 0;
    std::int64_t startMs = 0;
    std::optional<std::int16_t> forcedProgress;  // forced by a test while the copy runs
};

// Other workstations coming and going on the clock (console_activity.cpp).
struct VisitorSlot {
    std::uint32_t connection = 0;  // 0: none present
    std::int64_t leaveAtMs = 0;
};
struct Visitors {
    std::int64_t stayMs = 0;
    std::vector<VisitorSlot> slots;
    std::uint32_t serial = 0;  // names VISITOR1, VISITOR2 ...
};

struct ServerEngine::State {
    ServerSpec spec;
    std::map<std::uint32_t, Session> sessions;
    std::map<std::uint32_t, ConnState> conns;
    std::map<std::uint32_t, std::vector<std::string>> messages;
    std::map<std::uint16_t, std::string> originalNames;  // volumes renamed since boot
    std::map<std::uint16_t, std::uint16_t> originalFlags;

    std::uint32_t editCounter = 0;
    std::uint32_t eventCounter = 0;
    std::uint32_t lastError = 0;
    std::int64_t startMs = 0;  // clock when the engine was made
    std::int64_t bootMs = 0;
    std::int64_t upTimeAtBootMs = 0;
    IpSettings pendingIp;
    bool rebootWhenIdle = false;
    std::int64_t downUntilMs = -1;
    std::int64_t rebootCount = 0;
    Faults faults;
    std::uint32_t nextObjectId = 0x01000001;

    Mirrorplex mirror;
    DialogFlow dialog;
    std::vector<ShelfScan> scans;        // per jukebox
    std::vector<SwapTest> swapTests;     // per jukebox
    std::vector<std::vector<std::uint16_t>> lastMounted;  // per jukebox

    std::vector<ServerEngine::ConsoleAnnouncement> consoleStates;
    Visitors visitors;

    std::int64_t now = 0;  // clock at the call being served
};

using State = ServerEngine::State;

// One instruction being served.
struct Call {
    State& s;
    ConnState& c;
    std::uint32_t conn;
    std::uint32_t code;
    std::span<const std::uint8_t> rec;
    std::uint16_t sub() const { return GetU16(rec, 4); }
    std::uint32_t command() const { return GetU32(rec, 0); }
    // Status of the instruction, as the result area's first word.
    void Status(std::uint32_t status) {
        c.result.assign(4, 0);
        PutU32(c.result, 0, status);
        Note(status);
    }
    void Note(std::uint32_t status) {
        if (status != kDone) {
            c.lastError = status;
            s.lastError = status;
        }
    }
    void Result(Bytes reply) { c.result = std::move(reply); }
    void Data(std::uint32_t at, Bytes reply) { c.data[at] = std::move(reply); }
};

// ---- Wire helpers (records.cpp) ----
void PutText(std::span<std::uint8_t> b, std::size_t off, std::size_t width, const std::string& text);
// Text of a field up to its first zero byte (the whole field when it has none).
std::string GetText(std::span<const std::uint8_t> b, std::size_t off, std::size_t width);
std::string Upper(std::string text);
bool SameName(const std::string& a, const std::string& b);
std::string IpText(const std::array<std::uint8_t, 4>& ip);
// Volume name from a name field "NAME:" (cut at the first colon).
std::string VolumeNameFromField(const std::string& field);
// "VOL:DIR\SUB" from any of VOL:\DIR\SUB, VOL\DIR\SUB, vol:dir/sub; empty if no volume.
std::string NormalisePath(const std::string& path);

constexpr std::size_t kVolumeRecordSize = 62;
constexpr std::size_t kVolumePageSize = 498;
constexpr std::size_t kConnectionRecordSize = 116;
constexpr std::size_t kVolumeUserRecordSize = 118;
constexpr std::size_t kJukeboxRecordSize = 296;
Bytes EncodeVolumeRecord(const Volume* v);
Bytes EncodeConnectionRecord(const State& s, const Session* session, std::size_t size);
Bytes EncodeJukeboxRecord(const Jukebox& jb);

// ---- Shared lookups (engine.cpp) ----
Volume* FindVolumeByNumber(State& s, std::uint16_t number);
Volume* FindVolumeByName(State& s, const std::string& name);
Jukebox* FindJukebox(State& s, std::uint32_t number);  // from 1
DbObject* FindObject(State& s, std::uint32_t id);
DbObject* FindObjectByName(State& s, const std::string& name, std::uint16_t type);
bool IsSupervisorEquivalent(const State& s, const std::string& userName);
std::size_t UsersOfVolume(const State& s, std::uint16_t number, std::vector<const Session*>* out);
void DropSession(State& s, std::uint32_t conn);
// A new connection (lowest free number); 0 when the server is full.
std::uint32_t OpenSessionLocked(State& s, const std::string& userName, const std::string& networkAddress, int type);

// ---- Request families ----
// Each returns true when it knows the code (handled, possibly with an error).
bool WriteServerRequest(Call& call);
bool WriteVolumeRequest(Call& call);
bool WriteJukeboxRequest(Call& call);
bool WriteObjectRequest(Call& call);
bool WriteDialogRequest(Call& call);
bool WriteMirrorRequest(Call& call);
std::optional<Bytes> ReadMirrorQuery(State& s, std::uint32_t code);
// Queries answered live; nullopt when the code is not a query.
std::optional<Bytes> ReadServerQuery(State& s, ConnState& c, std::uint32_t code);
std::optional<Bytes> ReadVolumeQuery(State& s, ConnState& c, std::uint32_t code);
std::optional<Bytes> ReadDialogQuery(State& s, ConnState& c, std::uint32_t code);

void StartFlow(State& s, FlowStep first, std::uint32_t jukebox, std::uint16_t shelf, std::uint16_t volume);

// ---- Time-driven work ----
void AdvanceMirror(State& s);
void AdvanceJukeboxes(State& s);
void AdvanceDialog(State& s);
void AdvanceVisitors(State& s);
void StopTimedWork(State& s);  // at reboot
std::string SwapFileText(const SwapTest& t);

// ---- Object database helpers (objects.cpp) ----
void InitObjectDatabase(State& s);
std::string HashPassword(const std::string& salt, const std::string& password);
std::string NewSalt();
std::string Sha256Hex(const std::string& message);
void SetPassword(DbObject& user, const std::string& password);

}  // namespace nimbrel::sim

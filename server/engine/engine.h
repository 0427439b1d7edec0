// One simulated Nimbrel server: its protocol file, sessions, IP settings and
// the files its SYS volume shows.
//
// Thread safety: every public member locks the engine's own mutex, so the
// FUSE, datagram and provider fronts may call in from any thread. Accessors
// return copies.
//
// Time: the engine never sleeps. Each call first catches up with the clock
// (Tick), so copy progress, shelf scans, the swap test, dialog screens and
// reboots advance when the clock does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/engine/clock.h"
#include "server/engine/model.h"

namespace nimbrel::sim {

// Instruction code chosen for the password change (not given by the clients'
// request table); see server/README.md.
constexpr std::uint32_t kChangePasswordCode = 0x8400;

// Faults injected by the control interface.
struct Faults {
    bool failReads = false;   // Read returns -EIO
    bool failWrites = false;  // Write returns -EIO
    bool vanished = false;    // server gone: Read/Write return -EIO, fronts hide it
    std::int64_t delayMs = 0; // the fronts sleep this long before each access
};

// A file the FUSE front serves read-only on the SYS volume, produced by the
// engine (SCREENS.TXT, the swap test's output).
struct ShareFile {
    std::string path;  // relative to SYS, '/'-separated, e.g. "ADMIN/SCREENS.TXT"
    std::string content;
};

class ServerEngine {
public:
    ServerEngine(ServerSpec spec, const Clock& clock);
    ~ServerEngine();
    ServerEngine(const ServerEngine&) = delete;
    ServerEngine& operator=(const ServerEngine&) = delete;

    // ---- Protocol file ----
    // An instruction written at offset. Returns data.size() or a negative errno.
    // Malformed records are accepted and answered with an error status in the
    // result area; only faults make a write fail.
    std::int64_t Write(std::uint32_t connectionNumber, std::uint64_t offset,
                       std::span<const std::uint8_t> data);
    // A reply read at offset: fills out (zero beyond the reply) and returns
    // out.size(), or a negative errno (-EINVAL for codes that have no reply).
    std::int64_t Read(std::uint32_t connectionNumber, std::uint64_t offset, std::span<std::uint8_t> out);

    // ---- Sessions ----
    // A new connection; returns its number (0 when the server is full).
    std::uint32_t OpenSession(const std::string& userName, const std::string& networkAddress, int type);
    void CloseSession(std::uint32_t connectionNumber);
    // Volumes the connection has files open on (a new one has SYS); these
    // make a volume "in use" for dismount, rename and the swap test.
    void SetVolumesInUse(std::uint32_t connectionNumber, std::vector<std::uint16_t> volumes);
    std::vector<Session> Sessions() const;
    std::optional<Session> FindSession(std::uint32_t connectionNumber) const;
    // Messages sent to a connection with "send message", oldest first.
    std::vector<std::string> Messages(std::uint32_t connectionNumber) const;

    // ---- Remote console and other workstations (console_activity.cpp) ----
    // Every state a console announced (0 loaded, 1 closed, 2 reboot, 3
    // captions), oldest first, with the connection it named.
    struct ConsoleAnnouncement {
        std::uint32_t connection = 0;
        std::uint16_t state = 0;
    };
    std::vector<ConsoleAnnouncement> ConsoleStates() const;
    // Other workstations that come and go on the clock: `count` connections
    // (VISITOR1 ... from 127.0.30.x), each staying stayMs and then replaced
    // by a new one, their arrivals spread evenly over stayMs. count 0 ends it
    // (the visitors then present leave).
    void SetVisitors(std::uint32_t count, std::int64_t stayMs);

    // ---- Object database ----
    // True when the user exists and the password matches its salted hash.
    bool CheckPassword(const std::string& userName, const std::string& password) const;
    bool UserExists(const std::string& userName) const;
    std::vector<std::string> UserNames() const;

    // ---- Identity ----
    std::string Name() const;
    std::string NetWareName() const;
    std::string MicrosoftName() const;
    std::string Domain() const;
    std::uint16_t Protocols() const;  // bits kProtocolBitNetWare / kProtocolBitMicrosoft / kProtocolBitWeb
    bool ServesNetWare() const;
    bool ServesMicrosoft() const;
    std::uint16_t Version() const;     // 4100 = 4.10
    std::string VersionText() const;   // "4.10c"
    std::string Comment() const;       // "Nimbrel v4.10c", the Microsoft server comment

    // ---- IP settings and the datagram side ----
    IpSettings Ip() const;          // in effect
    IpSettings PendingIp() const;   // applied at the next reboot
    void SetPendingIp(const IpSettings& ip);
    std::array<std::uint8_t, 6> Ethernet() const;
    int DatagramVersion() const;    // 1 or 2

    // ---- Life cycle ----
    // Restart now: sessions dropped, pending IP applied, up time from zero.
    // The server is down (reads and writes fail with EIO) for rebootMs.
    void Reboot();
    bool Rebooting() const;
    std::int64_t RebootCount() const;
    // Catch up with the clock; called by every other member too.
    void Tick();

    // ---- Faults ----
    Faults GetFaults() const;
    void SetFaults(const Faults& faults);

    // ---- SYS volume contents for the FUSE front ----
    std::string ScreensText() const;               // content of ADMIN/SCREENS.TXT
    std::vector<std::string> SysDirectories() const;  // folders to create, '/'-separated
    // Files produced by the engine: ADMIN/SCREENS.TXT and, once a swap test
    // has run, its output file (content grows with the clock).
    std::vector<ShareFile> ShareFiles() const;
    std::optional<std::string> ShareFileContent(const std::string& path) const;

    // ---- Failures forced by tests (forced_failures.cpp) ----
    // Each returns false when the jukebox, shelf or drive it names does not
    // exist, or when no copy runs for the Mirrorplex ones.
    bool SetMirrorFreeClusters(char letter, std::uint32_t freeClusters);
    bool FailMirrorCopy();                        // the running copy fails: CopyProgress -1
    bool ForceMirrorProgress(std::int16_t value);  // the running copy reports this value
    // The running scan stops and the status request answers code (0 clears).
    bool SetScanControllerError(std::uint32_t jukebox, std::uint32_t code);
    bool SetShelfScanError(std::uint32_t jukebox, std::uint16_t shelf, std::uint8_t code);
    bool LoadMailSlot(std::uint32_t jukebox, std::vector<std::string> discs);
    enum class SwapOutputChange { Shrink, Vanish, Restore };
    // Shrink keeps the first keepBytes of the output file (the write position
    // follows); Vanish takes the file away, Restore brings it back.
    bool ChangeSwapOutput(std::uint32_t jukebox, SwapOutputChange change, std::uint32_t keepBytes = 0);

    // ---- For tests ----
    std::vector<Volume> Volumes() const;
    std::optional<Volume> FindVolume(std::uint16_t number) const;
    std::vector<Jukebox> Jukeboxes() const;
    std::uint32_t EventCounter() const;
    std::uint32_t LastError() const;

    struct State;  // defined in engine_state.h

private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

// All servers of a scenario. Defined in server/scenario (link
// nimbrel_server_scenario, which brings nimbrel_server_engine along).
class Simulator {
public:
    explicit Simulator(const Clock& clock);
    ~Simulator();

    // Replace the servers with those of a scenario. Throws RaisedError naming
    // the file, the place in it and the problem.
    void LoadScenarioFile(const std::string& path);
    void LoadScenarioText(const std::string& json, const std::string& sourceName);
    void LoadDefaultScenario();

    // By name, NetWare name or Microsoft name, case-insensitive; nullptr if none.
    ServerEngine* Find(const std::string& name) const;
    std::vector<ServerEngine*> Servers() const;
    std::size_t Count() const { return servers_.size(); }

    const Clock& GetClock() const { return clock_; }

private:
    const Clock& clock_;
    std::vector<std::unique_ptr<ServerEngine>> servers_;
};

}  // namespace nimbrel::sim

#include "exporter/poller.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/codepage.h"
#include "common/error.h"
#include "common/secret_file.h"
#include "common/trace.h"
#include "exporter/shelves.h"
#include "netmgt/channel.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_description.h"
#include "netmgt/volume_list.h"
#include "netmgt/volume_requests.h"
#include "network/connect.h"

namespace nimbrel::exporter {

namespace {

constexpr const char* kSource = "nimbrel-exporter";
constexpr std::int16_t kFeatureJukeboxes = 1;
constexpr std::int16_t kFlagCopying = 0x40;
constexpr std::int16_t kFlagHeld = 0x20;
// Consecutive failures stretch the wait before the next login up to this
// many poll intervals, so a wrong password or a dead server is not hammered.
constexpr int kMaxBackoffSteps = 5;

[[noreturn]] void Fail(const std::string& what) { throw RaisedError(EIO, kSource, what, ErrorSpace::System); }

std::string CutAtZero(const std::string& s) { return s.substr(0, s.find('\0')); }

std::string Trimmed(std::string s) {
    s = CutAtZero(s);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string VolumeLabel(const VolumeRecord& v) {
    std::string name = VolumeNameText(v);
    while (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

std::string ProtocolName(std::int16_t protocol) {
    return protocol == kProtocolNcp ? "ncp" : protocol == kProtocolSmb ? "smb" : "";
}

}  // namespace

ServerPoller::ServerPoller(Target target, std::int16_t index, std::chrono::seconds interval, LogSink log)
    : target_(std::move(target)), index_(index), interval_(interval), log_(std::move(log)) {
    snap_.name = target_.name;
    snap_.protocol = ProtocolName(target_.protocol);
}

ServerPoller::~ServerPoller() { Logout(); }

void ServerPoller::Login() {
    if (target_.protocol == 0) Fail("not found in the server lists of either network");
    std::string password = ReadSecretFile(target_.passwordFile, kSource);
    // Sent in upper case, as the administrator's login dialog sends them.
    password = WireUpperCase(password);
    std::string user = WireUpperCase(target_.user);

    NetMgt_Init_ServerStructureElement(index_, target_.name, target_.protocol,
                                       ServerStructure.size() <= static_cast<std::size_t>(index_));
    if (ServerCount < index_) ServerCount = index_;
    std::int16_t result = 0;
    // The record is one per process: a server older than 4.10 reads no names
    // into it and must not show the names of the server read before.
    LastServerInformation = {};
    try {
        ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(index_)];
        result = NetMgtConnect(index_, target_.name, user, password, record.Status, record.ConnectionHandle);
    } catch (const RaisedError& e) {
        WipeSecret(password);
        // Connected, then the protocol file failed: log out what was logged in.
        connected_ = ServerStructure[static_cast<std::size_t>(index_)].Status != 0;
        Logout();
        Fail("cannot log in as " + user + ": " + e.Description());
    }
    WipeSecret(password);
    ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(index_)];
    // Kept by the table for the programs' own reconnects; we read the file again.
    WipeSecret(record.Password);
    record.Password.clear();
    if (result == kResultOldServer) Fail("the server is older than version 4.0");
    connected_ = true;
    if (result != 0) {
        Logout();
        Fail("logged in, but the protocol file did not open (" + std::to_string(result) + ")");
    }
    snap_.protocol = ProtocolName(target_.protocol);
    // The login read the server information, TCP/IP names included.
    snap_.info = LastServerInformation;
    knownVolumes_.clear();
    ReadJukeboxes();
}

void ServerPoller::Logout() noexcept {
    if (!connected_) return;
    connected_ = false;
    try {
        ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(index_)];
        if (NetMgtDisconnect(index_, target_.name, record.ConnectionHandle, -1) == 0) record.Status = 0;
    } catch (const RaisedError& e) {
        log_("nimbrel-exporter: logging out of " + target_.name + " failed: " + e.Description());
    }
}

void ServerPoller::ReadJukeboxes() {
    snap_.jukeboxes.clear();
    if ((snap_.info.Features & kFeatureJukeboxes) == 0) return;
    std::int16_t count = NetMgtGetNumOfJukeboxes(index_);
    for (std::int16_t j = 1; j <= count; ++j) {
        JukeboxState jb;
        jb.number = j;
        if (NetMgtGetJukeboxInfo(index_, j, jb.record) != 0) Fail("jukebox information not read");
        jb.model = Trimmed(jb.record.IdentificationB) + "-" + Trimmed(jb.record.IdentificationA);
        jb.shelves = jb.record.ShelfCount;
        jb.drives = jb.record.DriveCount;
        snap_.jukeboxes.push_back(std::move(jb));
    }
}

void ServerPoller::ReadVolumes() {
    std::vector<VolumeState> volumes;
    for (const VolumeRecord& v : ReadMountedVolumes(index_, snap_.info.MountedVolumes)) {
        VolumeState s;
        s.name = VolumeLabel(v);
        s.number = v.VolumeNumber;
        s.type = DeviceTypeText(v.DeviceType);
        s.copying = (v.VolumeFlags & kFlagCopying) != 0;
        s.held = (v.VolumeFlags & kFlagHeld) != 0;
        s.copyProgress = v.CopyProgress;
        s.users = NetMgtGetVolumeUsersNo(index_, v.VolumeNumber);
        knownVolumes_.insert(s.name);
        volumes.push_back(std::move(s));
    }
    // A volume seen since the login and gone now is shown dismounted, so an
    // alert can see it go instead of a series that merely stops.
    for (const std::string& name : knownVolumes_) {
        bool listed = std::any_of(volumes.begin(), volumes.end(), [&](const VolumeState& v) { return v.name == name; });
        if (!listed) volumes.push_back(VolumeState{.name = name, .mounted = false});
    }
    snap_.volumes = std::move(volumes);

    MirrorDriveInfo drive;
    std::int16_t result =
        NetMgtGetMirrorDrivesLetter(index_, drive.drive, drive.letterCode, drive.totalBytes, drive.freeBytes);
    snap_.mirror = {};
    if (result == 0 && drive.letterCode != 0) {
        snap_.mirror.present = true;
        snap_.mirror.letter = static_cast<char>(drive.letterCode);
        snap_.mirror.totalBytes = drive.totalBytes;
        snap_.mirror.freeBytes = drive.freeBytes;
    }
}

void ServerPoller::ReadChangers() {
    for (JukeboxState& jb : snap_.jukeboxes) {
        if (jb.shelves < 1) continue;
        ShelfStatusBytes bytes{};
        ShelfCounts counts;
        std::vector<ShelfError> errors;
        std::int32_t word = 0;
        for (int first = 1; first <= jb.shelves; first += static_cast<int>(kScanStatusShelves)) {
            int last = std::min(jb.shelves, first + static_cast<int>(kScanStatusShelves) - 1);
            std::int32_t w = NetMgtGetCurrentScanStatus(index_, jb.number, static_cast<std::int16_t>(first),
                                                        static_cast<std::int16_t>(last), bytes);
            if (w != 0) word = w;
            CountShelves(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(last - first + 1)),
                         first, counts, errors);
        }
        jb.errorCode = word;
        jb.counts = counts;
        jb.shelfErrors = std::move(errors);
        jb.shelvesRead = true;
    }
}

bool ServerPoller::WorkRunning() const {
    for (const auto& v : snap_.volumes)
        if (v.copying) return true;
    for (const auto& jb : snap_.jukeboxes)
        if (jb.counts.unscanned > 0) return true;
    return false;
}

void ServerPoller::MarkDown(const std::string& reason) {
    snap_.up = false;
    if (reason != lastReason_) log_("nimbrel-exporter: " + target_.name + " is down: " + reason);
    lastReason_ = reason;
    ++failures_;
    int steps = std::min(failures_ - 1, kMaxBackoffSteps);
    retryAt_ = Clock::now() + interval_ * (1 << steps) - interval_ / 2;
}

void ServerPoller::Poll(bool full, const std::function<std::uint64_t()>& transfers) {
    const auto start = Clock::now();
    const std::uint64_t before = transfers();
    const std::int16_t depth = TraceDepth();
    try {
        bool fresh = false;
        if (!connected_) {
            Login();
            fresh = true;
        }
        std::int16_t handle = ServerStructure[static_cast<std::size_t>(index_)].ProtocolHandle;
        LastServerInformation = {};
        if (NetMgtGetServerInfo(index_, handle) == kNotOpen) Fail("the protocol file is closed");
        const ServerInformation info = LastServerInformation;
        const std::int32_t events = NetMgtGetServerEventCount(index_);
        // What the console's automatic refresh reads, and no more: the
        // server information and its event counter. Volumes, Mirrorplex and
        // shelves only when the counter moved, the counts changed, a copy or a
        // scan runs, or a full read is due (the changer's state moves no
        // counter, so full-every bounds how late a failed drive shows).
        bool changed = fresh || full || events != snap_.eventCounter || !snap_.up ||
                       info.ConnectedUsers != snap_.info.ConnectedUsers ||
                       info.MountedVolumes != snap_.info.MountedVolumes || WorkRunning();
        snap_.info = info;
        snap_.eventCounter = events;
        if (changed) {
            ReadVolumes();
            ReadChangers();
        }
        if (!snap_.up && !lastReason_.empty()) log_("nimbrel-exporter: " + target_.name + " is up again");
        snap_.up = true;
        snap_.everUp = true;
        lastReason_.clear();
        failures_ = 0;
    } catch (const RaisedError& e) {
        ++snap_.pollErrors;
        // Into the log with the trace once per reason, as the programs'
        // error report does; the requests' entries left on the trace stack
        // are taken off every time, or a long run would pile them up.
        if (e.Description() != lastReason_) {
            LogError(e.Code(), "Source: " + e.Source() + "\r\nError description: " + e.Description());
            DumpTraceStack(depth);
        }
        while (TraceDepth() > depth) TracePop();
        Logout();
        MarkDown(e.Description());
    }
    ++snap_.polls;
    snap_.pollSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    snap_.pollTransfers = static_cast<std::uint32_t>(transfers() - before);
    snap_.lastPollUnix =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace nimbrel::exporter

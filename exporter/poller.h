// One watched server: logged in once and kept open, polled when the
// scheduler says so, logged in again after the server dropped it. Only the
// poll thread calls it; the request layer underneath is single-threaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "exporter/config.h"
#include "exporter/snapshot.h"

namespace nimbrel::exporter {

using Clock = std::chrono::steady_clock;

// Where a poller's one-line reports go (stderr in the program).
using LogSink = std::function<void(const std::string&)>;

class ServerPoller {
public:
    // index: the server-table entry this server keeps for the whole run.
    // interval: the poll interval, the unit of the wait after failures.
    ServerPoller(Target target, std::int16_t index, std::chrono::seconds interval, LogSink log);
    ~ServerPoller();
    ServerPoller(const ServerPoller&) = delete;
    ServerPoller& operator=(const ServerPoller&) = delete;

    // Logs in when needed, then reads the server. full: also volumes,
    // Mirrorplex and every shelf, whatever the event counter says.
    // transfers: the channel's running count, to tell what the poll cost.
    void Poll(bool full, const std::function<std::uint64_t()>& transfers);

    const ServerSnapshot& Snapshot() const { return snap_; }
    const Target& GetTarget() const { return target_; }
    void SetProtocol(std::int16_t protocol) { target_.protocol = protocol; }
    bool LoggedIn() const { return connected_; }
    // Earliest time of the next login attempt after a refusal.
    Clock::time_point RetryAt() const { return retryAt_; }
    void Logout() noexcept;

private:
    void Login();
    void ReadJukeboxes();
    void ReadVolumes();
    void ReadChangers();
    void MarkDown(const std::string& reason);
    bool WorkRunning() const;

    Target target_;
    std::int16_t index_;
    std::chrono::seconds interval_;
    LogSink log_;
    ServerSnapshot snap_;
    bool connected_ = false;
    std::string lastReason_;  // the down reason logged last; logged again only when it changes
    int failures_ = 0;  // polls failed in a row
    Clock::time_point retryAt_{};
    std::set<std::string> knownVolumes_;
};

}  // namespace nimbrel::exporter

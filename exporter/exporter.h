// The exporter: every watched server's poller, the one thread that polls
// them in turn, and the snapshots the metrics page is built from. A scrape
// only copies snapshots under a lock, so it never waits for a server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <prometheus/collectable.h>

#include "exporter/config.h"
#include "exporter/counting_channel.h"
#include "exporter/poller.h"

namespace nimbrel::exporter {

class Exporter : public prometheus::Collectable {
public:
    Exporter(Config config, LogSink log);
    ~Exporter() override;
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // Polls on its own thread until Stop (or the destructor).
    void Start();
    void Stop();
    // One poll of every server in turn, on the caller's thread (for --once
    // and measurements); not while the thread runs.
    void PollAll(bool full = false);

    std::vector<prometheus::MetricFamily> Collect() const override;
    std::vector<ServerSnapshot> Snapshots() const;
    // Protocol-file transfers made so far.
    std::uint64_t Transfers() const { return counting_.Transfers(); }

private:
    void Run();
    void PollOne(std::size_t i, bool full);
    void Search();
    void AddPoller(Target target);

    Config config_;
    LogSink log_;
    std::chrono::seconds interval_;
    ChannelBackend* previous_;
    CountingChannel counting_;
    std::vector<std::unique_ptr<ServerPoller>> pollers_;
    std::vector<Clock::time_point> due_;
    std::vector<int> sinceFull_;
    Clock::time_point nextSearch_{};

    mutable std::mutex mutex_;
    std::vector<ServerSnapshot> published_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace nimbrel::exporter

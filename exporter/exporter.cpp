/*
 * Runs the polls of all watched servers one after another and publishes a copy of each result for
 * the metrics page. The constructor puts the counting channel in place, makes a poller per target
 * and searches where needed; Run then picks the server due first. The vectors pollers_, due_,
 * sinceFull_ and published_ share one index and grow together in AddPoller. mutex_ guards
 * published_ and stopping_, while the rest belongs to the thread that polls.
 */
#include "exporter/exporter.h"

#include <algorithm>
#include <optional>

#include "common/error.h"
#include "common/settings.h"
#include "common/trace.h"
#include "exporter/metrics.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/discovery.h"

namespace nimbrel::exporter {

namespace {

// A poll that took 10 s puts the next one 80 s after its start, while one of 2 s gives 16 s and
// leaves a 30 s interval in force.
constexpr int kSlowServerFactor = 8;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

Exporter::Exporter(Config config, LogSink log)
    : config_(std::move(config)),
      log_(std::move(log)),
      interval_(config_.intervalSeconds),
      previous_(&Channel()),
      counting_(*previous_) {
    // Installed before the pollers exist, so the transfers of the first login count too.
    SetChannelBackend(&counting_);
    std::int16_t flags = 0;
    if (NetMgtStart(flags) != 0) log_("nimbrel-exporter: the network client is not supported");
    for (const Target& t : config_.targets) AddPoller(t);
    bool unresolved = std::any_of(config_.targets.begin(), config_.targets.end(),
                                  [](const Target& t) { return t.protocol == 0; });
    if (unresolved || config_.search) Search();
}

Exporter::~Exporter() {
    Stop();
    // The pollers go while counting_ is still the installed backend; the former one returns before
    // counting_ is destroyed.
    pollers_.clear();  // each logs out
    SetChannelBackend(previous_);
}

void Exporter::AddPoller(Target target) {
    // Counts from 1, so pollers_[0] has index 1. Pollers are not removed before the destructor,
    // which keeps the numbers stable.
    auto index = static_cast<std::int16_t>(pollers_.size() + 1);
    pollers_.push_back(std::make_unique<ServerPoller>(std::move(target), index, interval_, log_));
    due_.push_back(Clock::now());
    sinceFull_.push_back(0);
    std::lock_guard lock(mutex_);
    published_.push_back(pollers_.back()->Snapshot());
}

void Exporter::Search() {
    // Set before the search, so one that fails also waits the whole search interval.
    nextSearch_ = Clock::now() + std::chrono::seconds(config_.searchIntervalSeconds);
    const std::string& file = GetProgramIdentity().settingsFile;
    try {
        NetMgt_FindAll_SMB_CDServers_InTheNetwork();
        WriteSettingText(kSectionNcpServers, std::nullopt, std::nullopt, file);
        NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    } catch (const RaisedError& e) {
        // Without the NetWare side the Microsoft list still counts.
        log_("nimbrel-exporter: the server search was incomplete: " + e.Description());
    }
    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    std::int16_t again = 0;
    std::int16_t count = 0;
    try {
        count = NetMgtFindCDServers(names, protocols, again);
    } catch (const RaisedError& e) {
        log_("nimbrel-exporter: the server lists could not be read: " + e.Description());
        return;
    }
    // Entries are read from 1 to count; element 0 is not used.
    for (std::int16_t i = 1; i <= count; ++i) {
        auto known = std::find_if(pollers_.begin(), pollers_.end(),
                                  [&](const auto& p) { return Upper(p->GetTarget().name) == Upper(names[i]); });
        if (known != pollers_.end()) {
            // A protocol already known is kept; the search fills in a missing one.
            if ((*known)->GetTarget().protocol == 0) (*known)->SetProtocol(protocols[i]);
        } else if (config_.search) {
            log_("nimbrel-exporter: watching " + names[i] + ", found by the search");
            AddPoller(Target{names[i], protocols[i], config_.user, config_.passwordFile});
        }
    }
}

void Exporter::PollOne(std::size_t i, bool full) {
    ServerPoller& p = *pollers_[i];
    const auto start = Clock::now();
    p.Poll(full, [this] { return counting_.Transfers(); });
    // Polls run one at a time: a server that answers slowly is asked less
    // often, so it holds the others back for a small part of the time only.
    const Clock::duration took = Clock::now() - start;
    due_[i] = start + std::max<Clock::duration>(interval_, took * kSlowServerFactor);
    if (!p.LoggedIn()) due_[i] = std::max(due_[i], p.RetryAt());
    // Locked for the copy alone, after the poll, so a scrape does not wait for the server.
    std::lock_guard lock(mutex_);
    published_[i] = p.Snapshot();
}

void Exporter::PollAll(bool full) {
    for (std::size_t i = 0; i < pollers_.size(); ++i) PollOne(i, full);
}

void Exporter::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        const auto now = Clock::now();
        bool unresolved = std::any_of(pollers_.begin(), pollers_.end(),
                                      [](const auto& p) { return p->GetTarget().protocol == 0; });
        if ((config_.search || unresolved) && now >= nextSearch_) Search();
        auto next = std::min_element(due_.begin(), due_.end());
        if (next != due_.end() && *next <= now) {
            auto i = static_cast<std::size_t>(next - due_.begin());
            // With fullEvery at 10, nine ordinary polls are followed by a full one.
            bool full = ++sinceFull_[i] >= config_.fullEvery;
            if (full) sinceFull_[i] = 0;
            PollOne(i, full);
            lock.lock();
            continue;
        }
        // With no servers at all, the thread still wakes after one interval.
        auto until = next != due_.end() ? *next : now + interval_;
        if (config_.search || unresolved) until = std::min(until, nextSearch_);
        lock.lock();
        wake_.wait_until(lock, until, [this] { return stopping_; });
    }
}

void Exporter::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void Exporter::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so Run cannot miss it between its test and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a poll in progress to end; a second Stop finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

std::vector<ServerSnapshot> Exporter::Snapshots() const {
    std::lock_guard lock(mutex_);
    return published_;
}

std::vector<prometheus::MetricFamily> Exporter::Collect() const { return BuildFamilies(Snapshots()); }

}  // namespace nimbrel::exporter

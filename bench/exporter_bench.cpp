// nimbrel-exporter watching 200 simulated servers (one nimbrel-server with a
// generated fleet, reached through its mount as the program reaches it):
//
// - BM_PollRound: one steady round of polls (every server once, nothing
//   changed). Counters: cpu_us_per_server_poll (this thread's CPU time),
//   rss_kb_per_server (resident memory the logged-in fleet added),
//   transfers_per_poll against console_refresh_transfers (what the console's
//   automatic refresh reads of one server: its information and event
//   counter), ratio (goal at most 1), and transfers_full_poll (a poll that
//   reads volumes, Mirrorplex and shelves too).
// - BM_ScrapeWhilePolling: the full page fetched over HTTP while the poll
//   thread runs. Counters: scrape_ms (mean, goal at most 50), scrape_ms_max.
// - BM_BuildPage: the same page built and written in process, without HTTP
//   and without polls beside it (page_kb: its size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <prometheus/exposer.h>
#include <prometheus/text_serializer.h>

#include "bench/bench_support.h"
#include "exporter/exporter.h"
#include "netmgt/server_requests.h"
#include "tests/exporter/http_get.h"
#include "tests/support/free_port.h"

namespace nimbrel {
namespace {

constexpr int kServers = 200;
constexpr const char* kPassword = "NIMBREL";

std::string FleetName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "FLEET%03d", i);
    return name;
}

// Each server: SYS, six CD volumes, one jukebox of 100 shelves, a Mirrorplex drive.
std::string FleetScenarioJson() {
    std::ostringstream j;
    j << "{\"servers\": [";
    for (int i = 1; i <= kServers; ++i) {
        char ethernet[16];
        std::snprintf(ethernet, sizeof ethernet, "00A0C97%05X", i);
        j << (i > 1 ? "," : "") << "{\"name\": \"" << FleetName(i) << "\", \"protocols\": [\"Microsoft\"],"
          << "\"version\": \"4.10c\", \"features\": 1, \"ethernet\": \"" << ethernet << "\","
          << "\"users\": [{\"name\": \"SUPERVISOR\", \"password\": \"" << kPassword << "\", \"supervisorEquivalent\": true}],"
          << "\"jukeboxes\": [{\"identificationA\": \"DC-100\", \"identificationB\": \"KESTREL\", \"shelves\": 100,"
          << "\"drives\": [{\"board\": 0, \"scsiId\": 2, \"lun\": 0}, {\"board\": 0, \"scsiId\": 3, \"lun\": 0}]}],"
          << "\"mirrorplex\": {\"letter\": \"E\", \"drives\": [{\"letter\": \"E\", \"totalClusters\": 100000,"
          << "\"freeClusters\": 50000}]},"
          << "\"volumes\": [{\"number\": 1, \"name\": \"SYS\", \"type\": \"DOS\"}";
        for (int v = 2; v <= 7; ++v) j << ",{\"number\": " << v << ", \"name\": \"DISC" << v << "\", \"sizeMb\": 600}";
        j << "]}";
    }
    j << "]}";
    return j.str();
}

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double ThreadCpuUs() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// The simulator, and the exporter logged in to every server of it.
struct Fleet {
    std::string root, shares;
    pid_t pid = -1;
    std::unique_ptr<exporter::Exporter> exporter;
    long rssPerServerKb = 0;
    std::string problem;

    Fleet() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            problem = "unavailable: /dev/fuse is not usable here";
            return;
        }
        std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-exporter-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        shares = root + "/shares";
        std::ofstream(root + "/fleet.json") << FleetScenarioJson();
        std::ofstream(root + "/pw") << kPassword << "\n";
        pid = bench::StartSimulator(NIMBREL_SERVER_EXE, root, root + "/fleet.json");

        exporter::Config config;
        config.intervalSeconds = 1;
        for (int i = 1; i <= kServers; ++i)
            config.targets.push_back({FleetName(i), kProtocolSmb, "SUPERVISOR", root + "/pw"});
        const long before = ResidentKb();
        exporter = std::make_unique<exporter::Exporter>(config, [](const std::string&) {});
        exporter->PollAll(true);
        rssPerServerKb = (ResidentKb() - before) / kServers;
        for (const auto& s : exporter->Snapshots())
            if (!s.up) problem = s.name + " could not be polled (see " + root + "/daemon.log)";
    }
    ~Fleet() {
        exporter.reset();
        if (pid > 0) bench::StopDaemon(pid, shares);
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};

Fleet& TheFleet() {
    static Fleet fleet;
    return fleet;
}

void BM_PollRound(benchmark::State& state) {
    Fleet& f = TheFleet();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    // What the console's automatic refresh reads of one server.
    std::uint64_t t0 = f.exporter->Transfers();
    NetMgtGetServerInfo(1, ServerStructure[1].ProtocolHandle);
    NetMgtGetServerEventCount(1);
    const double console = static_cast<double>(f.exporter->Transfers() - t0);

    t0 = f.exporter->Transfers();
    f.exporter->PollAll(true);
    const double full = static_cast<double>(f.exporter->Transfers() - t0) / kServers;

    double cpu = 0;
    std::uint64_t transfers = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const double c0 = ThreadCpuUs();
        t0 = f.exporter->Transfers();
        f.exporter->PollAll(false);
        transfers += f.exporter->Transfers() - t0;
        cpu += ThreadCpuUs() - c0;
        ++rounds;
    }
    const double perPoll = static_cast<double>(transfers) / static_cast<double>(rounds * kServers);
    state.counters["cpu_us_per_server_poll"] = cpu / static_cast<double>(rounds * kServers);
    state.counters["rss_kb_per_server"] = static_cast<double>(f.rssPerServerKb);
    state.counters["transfers_per_poll"] = perPoll;
    state.counters["console_refresh_transfers"] = console;
    state.counters["ratio"] = perPoll / console;
    state.counters["transfers_full_poll"] = full;
    for (const auto& s : f.exporter->Snapshots())
        if (!s.up) state.SkipWithError((s.name + " went down during the rounds").c_str());
}
BENCHMARK(BM_PollRound)->Unit(benchmark::kMillisecond)->Apply(bench::Brief);

// The page alone, built and written in this process from the fleet's snapshots.
void BM_BuildPage(benchmark::State& state) {
    Fleet& f = TheFleet();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    std::size_t bytes = 0;
    double collect = 0, serialize = 0;
    for (auto _ : state) {
        const double c0 = ThreadCpuUs();
        auto families = f.exporter->Collect();
        const double c1 = ThreadCpuUs();
        std::ostringstream out;
        prometheus::TextSerializer().Serialize(out, families);
        serialize += ThreadCpuUs() - c1;
        collect += c1 - c0;
        bytes = out.str().size();
    }
    state.counters["page_kb"] = static_cast<double>(bytes) / 1024;
    state.counters["collect_cpu_ms"] = collect / 1000 / static_cast<double>(state.iterations());
    state.counters["serialize_cpu_ms"] = serialize / 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond)->Apply(bench::Brief);

void BM_ScrapeWhilePolling(benchmark::State& state) {
    Fleet& f = TheFleet();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    auto port = testing::FreeTcpPort();
    auto collectable = std::shared_ptr<exporter::Exporter>(f.exporter.get(), [](exporter::Exporter*) {});
    prometheus::Exposer exposer("127.0.0.1:" + std::to_string(port), 2);
    exposer.RegisterCollectable(collectable);
    f.exporter->Start();
    double total = 0, longest = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto page = testing::HttpGet(port, "/metrics", 10000);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!page || page->find("nimbrel_up{server=\"FLEET200\"}") == std::string::npos) {
            state.SkipWithError("the page did not come or misses a server");
            break;
        }
        total += ms;
        longest = std::max(longest, ms);
        ++n;
    }
    f.exporter->Stop();
    exposer.RemoveCollectable(collectable);
    if (n > 0) {
        state.counters["scrape_ms"] = total / static_cast<double>(n);
        state.counters["scrape_ms_max"] = longest;
    }
}
BENCHMARK(BM_ScrapeWhilePolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::Brief);

}  // namespace
}  // namespace nimbrel

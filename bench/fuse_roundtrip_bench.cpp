// Protocol-file round trips (one instruction written, one result read) through
// the FUSE mount to a simulated server, against the same pwrite/pread pair on
// a FUSE file that answers without any engine, both mounted by the same front
// in the same run. Goal: ratio at most 1.2.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/bytes.h"
#include "server/daemon/engine_backend.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "server/fuse/fuse_front.h"
#include "server/fuse/static_backend.h"
#include "server/fuse/volume_store.h"

namespace {

using namespace nimbrel::sim;
using Clock = std::chrono::steady_clock;

std::string TempFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// The bench process logged in to the server, as the network provider would
// have it after a login: the mount serves a process only under its own
// connection. Another process's access gets none.
void LogInThisProcess(EngineShareBackend& backend, ServerEngine& engine) {
    const std::uint32_t connection = engine.OpenSession("SUPERVISOR", "127.0.0.1", kSessionNetWare);
    const pid_t self = ::getpid();
    backend.SetResolver([connection, self](pid_t caller, const std::string&) -> std::optional<std::uint32_t> {
        if (caller != self) return std::nullopt;
        return connection;
    });
}

// "set server edit count" and its status, as the clients send them. Returns
// microseconds per round trip, or -1 when a transfer fails.
double RoundTripsUs(int fd, int n) {
    nimbrel::Bytes instruction(10, 0), status(4, 0);
    nimbrel::PutU32(instruction, 0, 0xB3DE);
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        nimbrel::PutU32(instruction, 6, static_cast<std::uint32_t>(i));
        if (::pwrite(fd, instruction.data(), instruction.size(), 0xB3DE) != 10) return -1;
        if (::pread(fd, status.data(), status.size(), 0x0800) != 4) return -1;
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

void BM_ProtocolRoundTripEngineVsBareFuse(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError((nimbrel::bench::kUnavailable + std::string("FUSE (/dev/fuse)")).c_str());
        return;
    }
    std::string dir = TempFolder("nimbrel-fuse-bench");
    std::filesystem::create_directories(dir + "/engine");
    std::filesystem::create_directories(dir + "/bare");
    std::filesystem::create_directories(dir + "/state-engine");
    std::filesystem::create_directories(dir + "/state-bare");

    ManualClock clock;
    Simulator simulator(clock);
    simulator.LoadDefaultScenario();
    const std::string server = simulator.Servers().front()->Name();
    EngineShareBackend engineBackend(simulator, OpenStateDirectory(dir + "/state-engine"));
    LogInThisProcess(engineBackend, *simulator.Servers().front());
    StaticShareBackend bareBackend({server}, OpenStateDirectory(dir + "/state-bare"));
    FuseFront engineFront(engineBackend), bareFront(bareBackend);
    engineFront.Mount(dir + "/engine");
    bareFront.Mount(dir + "/bare");

    const std::string file = "/" + server + "/SYS/$NETMGT$.QDX";
    int engineFd = ::open((dir + "/engine" + file).c_str(), O_RDWR);
    int bareFd = ::open((dir + "/bare" + file).c_str(), O_RDWR);

    constexpr int kBatch = 200;
    double engine = 0, bare = 0;
    double bestEngine = 1e300, bestBare = 1e300;
    std::vector<double> ratios;
    if (engineFd < 0 || bareFd < 0) state.SkipWithError("cannot open the protocol files");
    // Warm-up: both fronts have their worker threads before anything counts.
    if (engineFd >= 0 && bareFd >= 0) {
        RoundTripsUs(engineFd, kBatch);
        RoundTripsUs(bareFd, kBatch);
    }
    bool engineFirst = false;
    for (auto _ : state) {
        if (engineFd < 0 || bareFd < 0) break;
        // Interleaved so both sides see the same machine load, in alternating
        // order so that neither always runs right after the other.
        engineFirst = !engineFirst;
        double e = 0, b = 0;
        if (engineFirst) {
            e = RoundTripsUs(engineFd, kBatch);
            b = RoundTripsUs(bareFd, kBatch);
        } else {
            b = RoundTripsUs(bareFd, kBatch);
            e = RoundTripsUs(engineFd, kBatch);
        }
        if (b < 0 || e < 0) {
            state.SkipWithError("a protocol-file transfer failed");
            break;
        }
        bare += b;
        engine += e;
        bestBare = std::min(bestBare, b);
        bestEngine = std::min(bestEngine, e);
        ratios.push_back(e / b);
    }
    if (engineFd >= 0) ::close(engineFd);
    if (bareFd >= 0) ::close(bareFd);
    engineFront.Unmount();
    bareFront.Unmount();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    if (state.iterations() > 0) {
        state.counters["engine_us"] = engine / state.iterations();
        state.counters["bare_fuse_us"] = bare / state.iterations();
    }
    // The median of the batch ratios: one batch that met a busy machine does not decide.
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    // The fastest batch of each side: what the path costs when nothing else runs.
    if (!ratios.empty()) state.counters["ratio_best"] = bestEngine / bestBare;
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_ProtocolRoundTripEngineVsBareFuse)->Iterations(nimbrel::bench::Iterations(41))->UseRealTime();

}  // namespace

namespace {

// What the engine side adds per round trip, without FUSE: the share backend's
// lookups and the engine's own work.
void BM_EngineBackendRoundTripAlone(benchmark::State& state) {
    using namespace nimbrel::sim;
    std::string dir = TempFolder("nimbrel-fuse-bench");
    ManualClock clock;
    Simulator simulator(clock);
    simulator.LoadDefaultScenario();
    const std::string server = simulator.Servers().front()->Name();
    EngineShareBackend backend(simulator, OpenStateDirectory(dir));
    LogInThisProcess(backend, *simulator.Servers().front());
    nimbrel::Bytes instruction(10, 0), status(4, 0);
    nimbrel::PutU32(instruction, 0, 0xB3DE);
    const pid_t caller = ::getpid();
    for (auto _ : state) {
        // A refused access would measure the refusal, not the round trip.
        if (backend.WriteProtocol(server, caller, 0xB3DE, instruction) != 10 ||
            backend.ReadProtocol(server, caller, 0x0800, status) != 4) {
            state.SkipWithError("a protocol-file transfer failed");
            break;
        }
        benchmark::DoNotOptimize(status.data());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_EngineBackendRoundTripAlone)->Apply(nimbrel::bench::Brief);

}  // namespace

// A full walk of a server with 200 volumes and 300 users, as the console and
// the administrator make it (every volume page, the user list with home
// directories), against the same transfers replayed bare in the same run.
//
// Counters: transfers per walk and the number the request catalogue calls for
// (they must be equal), time per transfer of the walk and of the bare replay,
// and their ratio (goal: at most 1.3). BM_WalkInProcess talks to the engine
// directly; BM_WalkFuse goes through a FUSE mount of the shares made in this
// process; BM_WalkDaemon through the mount of a nimbrel-server started for the
// run. The last two use the real file backend and are built when the FUSE
// front (and the daemon) are part of the tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/netmgt_walk.h"
#include "common/bytes.h"
#include "netmgt/channel.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "server/engine/engine.h"
#include "bench/transfer_recorder.h"
#include "tests/netmgt/engine_channel.h"

#ifdef NIMBREL_BENCH_FUSE
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "server/fuse/fuse_front.h"
#include "tests/netmgt/system_share_backend.h"
#endif

namespace nimbrel {
namespace {

using namespace bench_walk;
template <typename Replay>
void Measure(benchmark::State& state, RecordingDecorator& recorder, std::int16_t index, Replay replay) {
    MeasureAgainstBare(state, recorder, kExpectedTransfers, [index] { return Walk(index); }, replay,
                       "the walk did not see every volume and user");
}

void BM_WalkInProcess(benchmark::State& state) {
    sim::ManualClock clock;
    sim::ServerEngine engine(WalkSpec(), clock);
    testing::EngineChannel channel;
    channel.AddServer(engine);
    RecordingDecorator recorder(channel);
    SetChannelBackend(&recorder);
    PrepareTable();
    std::int16_t index = 1;
    if (NetMgt_ServerProtocolEnable(index) != 0) {
        state.SkipWithError("cannot open the protocol file");
        SetChannelBackend(nullptr);
        return;
    }
    std::uint32_t connection = channel.ConnectionOf(engine);
    Bytes reply(512, 0);
    Measure(state, recorder, index, [&](const std::vector<RecordingDecorator::Step>& steps) {
        for (const auto& s : steps) {
            if (s.write)
                engine.Write(connection, s.code, s.bytes);
            else
                engine.Read(connection, s.code, std::span<std::uint8_t>(reply).first(s.bytes.size()));
        }
    });
    NetMgt_ServerProtocolDisable(index);
    SetChannelBackend(nullptr);
}
BENCHMARK(BM_WalkInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(nimbrel::bench::Brief);

#ifdef NIMBREL_BENCH_FUSE
void BM_WalkFuse(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError((nimbrel::bench::kUnavailable + std::string("/dev/fuse is not usable here")).c_str());
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
    std::string root = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(root + "/shares");
    std::filesystem::create_directories(root + "/state");
    ::setenv("NIMBREL_SHARES_ROOT", (root + "/shares").c_str(), 1);
    {
        sim::ManualClock clock;
        sim::ServerEngine engine(WalkSpec(), clock);
        testing::EngineShareBackend backend(root + "/state");
        backend.AddServer(engine);
        sim::FuseFront front(backend);
        front.Mount(root + "/shares");
        RecordingDecorator recorder(Channel());  // the file backend
        SetChannelBackend(&recorder);
        PrepareTable();
        std::int16_t index = 1;
        if (NetMgt_ServerProtocolEnable(index) == 0) {
            // The bare side: its own descriptor on the same file of the same mount.
            int fd = ::open((root + "/shares/WALK/SYS/$NETMGT$.QDX").c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
            Measure(state, recorder, index, BareFileReplay(fd));
            if (fd >= 0) ::close(fd);
            NetMgt_ServerProtocolDisable(index);
        } else {
            state.SkipWithError("cannot open the protocol file through the mount");
        }
        SetChannelBackend(nullptr);
        // Detached first, so the front's workers end without a last request.
        ::umount2((root + "/shares").c_str(), MNT_DETACH);
        front.Unmount();
    }
    ::unsetenv("NIMBREL_SHARES_ROOT");
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_WalkFuse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(nimbrel::bench::Iterations(20));

#ifdef NIMBREL_SERVER_EXE
void BM_WalkDaemon(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError((nimbrel::bench::kUnavailable + std::string("/dev/fuse is not usable here")).c_str());
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
    std::string root = ::mkdtemp(tmpl.data());
    std::string shares = root + "/shares";
    std::filesystem::create_directories(shares);
    std::ofstream(root + "/walk.json") << WalkScenarioJson();
    pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::freopen((root + "/daemon.log").c_str(), "w", stdout);
        (void)out;
        ::dup2(::fileno(stdout), 2);
        // The benchmark works as the daemon's default user (no provider connection).
        ::setenv("NIMBREL_DEFAULT_PASSWORD", "WALK-BENCH", 1);
        ::execl(NIMBREL_SERVER_EXE, NIMBREL_SERVER_EXE, "--shares", shares.c_str(), "--scenario",
                (root + "/walk.json").c_str(), "--state", (root + "/state").c_str(), "--control-socket",
                (root + "/control.sock").c_str(), "--no-datagrams", "--no-provider", "--default-user", "SUPERVISOR",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string file = shares + "/WALK/SYS/$NETMGT$.QDX";
    struct stat st;
    for (int i = 0; i < 300 && ::stat(file.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::setenv("NIMBREL_SHARES_ROOT", shares.c_str(), 1);
    {
        RecordingDecorator recorder(Channel());  // the file backend
        SetChannelBackend(&recorder);
        PrepareTable();
        std::int16_t index = 1;
        if (::stat(file.c_str(), &st) == 0 && NetMgt_ServerProtocolEnable(index) == 0) {
            int fd = ::open(file.c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
            Measure(state, recorder, index, BareFileReplay(fd));
            if (fd >= 0) ::close(fd);
            NetMgt_ServerProtocolDisable(index);
        } else {
            state.SkipWithError("nimbrel-server did not come up with the protocol file");
        }
        SetChannelBackend(nullptr);
    }
    nimbrel::bench::StopDaemon(pid, shares);
    ::unsetenv("NIMBREL_SHARES_ROOT");
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_WalkDaemon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(nimbrel::bench::Iterations(20));
#endif
#endif

}  // namespace
}  // namespace nimbrel

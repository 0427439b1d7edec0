// The administrator's account windows on a server with 2000 users and 200
// groups (server/scenario/scale-accounts.json): open the user list, open the
// group list, open one user's information window, against the same transfers
// replayed bare in the same run on the same mount.
//
// Counters: transfers per round and the number the windows call for (they
// must be equal), time per transfer of the windows and of the bare replay,
// their ratio (goal: at most 1.3), and the longest event-loop stall: every
// window opens inside one handler, so the longest of the three openings is
// the longest time the program cannot paint or take input.
// BM_AccountsDaemon goes through the mount of a nimbrel-server started for
// the run; BM_AccountsInProcess talks to the engine directly (no mount).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "admin/accounts/group_list.h"
#include "admin/accounts/user_info.h"
#include "admin/accounts/user_list.h"
#include "admin/core/global.h"
#include "admin/texts_table.h"
#include "bench/bench_support.h"
#include "bench/transfer_recorder.h"
#include "common/texts.h"
#include "netmgt/channel.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "server/engine/engine.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kScenario = std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/scale-accounts.json";
constexpr const char* kServer = "SCALEACC";
constexpr std::int64_t kUsers = 2000 + 1;  // and SUPERVISOR
constexpr std::int64_t kGroups = 200;
constexpr const char* kOpenedUser = "USER0001";
constexpr std::int64_t kGroupsOfOpenedUser = 3;  // GROUP001, GROUP007, GROUP018
constexpr std::int64_t kVolumes = 3;

// Each request is one write and one read unless said otherwise.
constexpr std::int64_t kUserListTransfers = 2 * (kUsers + 1)  // scans, and the one that ends the list
                                            + 2 * kUsers;     // each user's home directory
constexpr std::int64_t kGroupListTransfers = 2 * (kGroups + 1);
constexpr std::int64_t kUserInfoTransfers = 2 + 2 + 2          // ID, full name, GROUPS_I'M_IN (one segment)
                                            + 2 * kGroupsOfOpenedUser  // each group's name
                                            + 2 + 2                    // SUPERVISOR's ID, the equivalence
                                            + kGroupListTransfers      // every group, for the two lists
                                            + 2 + 1 + 2                // ID, volume count (a read), one page
                                            + 2 * kVolumes;            // rights on each master volume
constexpr std::int64_t kExpectedTransfers = kUserListTransfers + kGroupListTransfers + kUserInfoTransfers;

// The three openings; returns the longest, or a negative value when a window
// did not see the whole server.
double OpenWindows() {
    double longest = 0;
    auto handler = [&longest](const std::function<bool()>& open) {
        const auto t0 = Clock::now();
        const bool ok = open();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        return ok;
    };
    bool ok = handler([] {
        admin::UserListForm list;
        return list.List()->count() == kUsers;
    });
    ok = handler([] {
             NetMgt_GetGroupList(admin::SelectedServer);
             admin::GroupListForm list;
             return list.List()->count() == kGroups;
         }) && ok;
    ok = handler([] {
             const auto it = std::find_if(UserList.begin(), UserList.end(), [](const UserListEntry& e) {
                 return admin::CutAtZero(e.Name) == kOpenedUser;
             });
             if (it == UserList.end()) return false;
             admin::EditObjectName = it->Name;
             admin::EditHomeDirectory = it->HomeDirectory;
             admin::AddMode = 0;
             admin::UserInfoForm info(nullptr, nullptr);
             return true;
         }) && ok;
    return ok ? longest : -1;
}

template <typename Replay>
void Measure(benchmark::State& state, RecordingDecorator& recorder, Replay replay) {
    recorder.recording = true;
    if (OpenWindows() < 0) {
        state.SkipWithError("a window did not see every user and group");
        return;
    }
    recorder.recording = false;
    const auto perRound = static_cast<std::int64_t>(recorder.steps.size());
    double windowsNs = 0, bareNs = 0, stallMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        recorder.transfers = 0;
        const auto t0 = Clock::now();
        stallMs = std::max(stallMs, OpenWindows());
        const auto t1 = Clock::now();
        replay(recorder.steps);
        const auto t2 = Clock::now();
        windowsNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (recorder.transfers != perRound) state.SkipWithError("a round made a different number of transfers");
        ++rounds;
    }
    if (rounds == 0) return;
    state.counters["transfers"] = static_cast<double>(perRound);
    state.counters["transfers_required"] = static_cast<double>(kExpectedTransfers);
    state.counters["ns_per_transfer"] = windowsNs / static_cast<double>(rounds * perRound);
    state.counters["bare_ns_per_transfer"] = bareNs / static_cast<double>(rounds * perRound);
    state.counters["ratio_to_bare"] = windowsNs / bareNs;
    state.counters["longest_stall_ms"] = stallMs;
}

void PrepareTable() {
    ResetServerTableForTests();
    admin::ResetGlobals();
    NetMgt_Init_ServerStructureElement(1, kServer, kProtocolNcp, true);
    ServerStructure[1].UserName = "SUPERVISOR";
    ServerCount = 1;
    admin::SelectedServer = 1;
    admin::IsSupervisor = -1;
    UserListReadsHomeDirectories = true;
}

void BM_AccountsInProcess(benchmark::State& state) {
    sim::ManualClock clock;
    sim::Simulator simulator(clock);
    simulator.LoadScenarioFile(kScenario);
    sim::ServerEngine& engine = *simulator.Find(kServer);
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
    const std::uint32_t connection = channel.ConnectionOf(engine);
    Bytes reply(512, 0);
    Measure(state, recorder, [&](const std::vector<RecordingDecorator::Step>& steps) {
        for (const auto& s : steps) {
            if (s.write) engine.Write(connection, s.code, s.bytes);
            else engine.Read(connection, s.code, std::span<std::uint8_t>(reply).first(s.bytes.size()));
        }
    });
    NetMgt_ServerProtocolDisable(index);
    SetChannelBackend(nullptr);
}
BENCHMARK(BM_AccountsInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef NIMBREL_SERVER_EXE
void BM_AccountsDaemon(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
    const std::string root = ::mkdtemp(tmpl.data());
    const std::string shares = root + "/shares";
    std::filesystem::create_directories(shares);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::freopen((root + "/daemon.log").c_str(), "w", stdout);
        (void)out;
        ::dup2(::fileno(stdout), 2);
        // The benchmark works as the daemon's checked default user.
        ::setenv("NIMBREL_DEFAULT_PASSWORD", "NIMBREL", 1);
        ::execl(NIMBREL_SERVER_EXE, NIMBREL_SERVER_EXE, "--shares", shares.c_str(), "--scenario", kScenario.c_str(),
                "--state", (root + "/state").c_str(), "--control-socket", (root + "/control.sock").c_str(),
                "--no-datagrams", "--no-provider", "--default-user", "SUPERVISOR", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string file = shares + "/" + kServer + "/SYS/$NETMGT$.QDX";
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
            const int fd = ::open(file.c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
            Measure(state, recorder, BareFileReplay(fd));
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
BENCHMARK(BM_AccountsDaemon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

}  // namespace
}  // namespace nimbrel

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    nimbrel::InstallTextTable(nimbrel::admin::QuillonTexts());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The administrator's account windows on a server with 2000 users and 200
// groups (server/scenario/scale-accounts.json): open the user list, open the
// group list, open one user's information window, against the same transfers
// replayed bare in the same run on the same mount.
//
// Counters: transfers per round and the number the windows call for (they
// must be equal), time per transfer of the windows and of the bare replay,
// their ratio (goal: at most 1.2), and the event loop's stalls while the
// windows open (StallRecorder: longest_stall_ms, goal 100, and
// stalls_over_100ms, goal 0).
// BM_AccountsDaemon goes through the mount of a nimbrel-server started for
// the run (/1 as Quillon runs, /0 with nothing let run between requests); BM_AccountsInProcess talks to the engine directly (no mount).
// BM_AccountsSlowLink: the same server with every access delayed 20 ms (the
// simulator's fault control): the user and group lists are cancelled after
// three seconds from their progress window, the user's information is read
// whole; the stall counters must stay as they are at full speed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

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
#include "bench/press_cancel.h"
#include "bench/scale_daemon.h"
#include "bench/stall_recorder.h"
#include "bench/transfer_recorder.h"
#include "common/qt/action_progress.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/long_action.h"
#include "netmgt/channel.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "server/daemon/control_socket.h"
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

// The three openings, each as one handler; false when a window did not see
// the whole server.
bool OpenWindows() {
    auto handler = [](const std::function<bool()>& open) { return open(); };
    bool ok = handler([] {
        admin::UserListForm list;
        return list.List()->count() == kUsers;
    });
    ok = handler([] {
             {
                 LongAction fill("Group List", LongAction::Stoppable);  // as the Groups button reads it
                 NetMgt_GetGroupList(admin::SelectedServer);
             }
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
    return ok;
}

template <typename Replay>
void Measure(benchmark::State& state, RecordingDecorator& recorder, Replay replay) {
    recorder.recording = true;
    if (!OpenWindows()) {
        state.SkipWithError("a window did not see every user and group");
        return;
    }
    recorder.recording = false;
    const auto perRound = static_cast<std::int64_t>(recorder.steps.size());
    double windowsNs = 0, bareNs = 0;
    bench::StallRecorder stalls;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        recorder.transfers = 0;
        const auto t0 = Clock::now();
        stalls.Start();
        OpenWindows();
        stalls.Stop();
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
    stalls.Report(state);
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
// Argument 0: the windows without a user interface, so nothing runs between
// requests: what letting the windows run costs shows beside argument 1.
void BM_AccountsDaemon(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    UserInterface& program = Ui();
    if (state.range(0) == 0) SetUserInterface(nullptr);
    bench::ScaleDaemon daemon(NIMBREL_SERVER_EXE, kScenario, kServer);
    RecordingDecorator recorder(Channel());  // the file backend
    SetChannelBackend(&recorder);
    PrepareTable();
    std::int16_t index = 1;
    if (daemon.Up() && NetMgt_ServerProtocolEnable(index) == 0) {
        const int fd = ::open(daemon.File().c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
        Measure(state, recorder, BareFileReplay(fd));
        if (fd >= 0) ::close(fd);
        NetMgt_ServerProtocolDisable(index);
    } else {
        state.SkipWithError("nimbrel-server did not come up with the protocol file");
    }
    SetChannelBackend(nullptr);
    SetUserInterface(&program);
}
BENCHMARK(BM_AccountsDaemon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1)->Arg(0);

constexpr int kSlowLinkMs = 20;
constexpr int kCancelAfterMs = 3000;

void BM_AccountsSlowLink(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    bench::ScaleDaemon daemon(NIMBREL_SERVER_EXE, kScenario, kServer);
    PrepareTable();
    std::int16_t index = 1;
    if (!daemon.Up() || NetMgt_ServerProtocolEnable(index) != 0) {
        state.SkipWithError("nimbrel-server did not come up with the protocol file");
        return;
    }
    // The list fills whole once at full speed, for the user to open below.
    { admin::UserListForm list; }
    const auto fault = sim::SendControlCommand(daemon.Control(), std::string("fault ") + kServer + " delay " +
                                                                     std::to_string(kSlowLinkMs));
    bench::StallRecorder stalls;
    double usersKept = 0, groupsKept = 0;
    bool allCancelled = true;
    for (auto _ : state) {
        const auto users = UserList;
        const auto userCount = UserCount;
        bool pressed = false;
        stalls.Start();
        bench::PressCancelAfter(kCancelAfterMs, pressed);
        {
            admin::UserListForm list;
            usersKept = list.List()->count();
        }
        allCancelled = allCancelled && pressed;
        pressed = false;
        bench::PressCancelAfter(kCancelAfterMs, pressed);
        {
            {
                LongAction fill("Group List", LongAction::Stoppable);
                NetMgt_GetGroupList(admin::SelectedServer);
            }
            admin::GroupListForm list;
            groupsKept = list.List()->count();
        }
        allCancelled = allCancelled && pressed;
        UserList = users;  // the user opened is one the cancelled list may not hold
        UserCount = userCount;
        const auto it = std::find_if(UserList.begin(), UserList.end(),
                                     [](const UserListEntry& e) { return admin::CutAtZero(e.Name) == kOpenedUser; });
        if (it != UserList.end()) {
            admin::EditObjectName = it->Name;
            admin::EditHomeDirectory = it->HomeDirectory;
            admin::AddMode = 0;
            admin::UserInfoForm info(nullptr, nullptr);
        }
        stalls.Stop();
    }
    if (fault.rfind("OK", 0) != 0 || !allCancelled) state.SkipWithError("the slow link or the Cancel did not take");
    sim::SendControlCommand(daemon.Control(), std::string("fault ") + kServer + " clear");
    NetMgt_ServerProtocolDisable(index);
    state.counters["users_kept"] = usersKept;
    state.counters["groups_kept"] = groupsKept;
    stalls.Report(state);
}
BENCHMARK(BM_AccountsSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
}  // namespace nimbrel

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    nimbrel::QtUserInterface ui;  // as Quillon runs: the windows' progress and event loop
    nimbrel::InstallTextTable(nimbrel::admin::QuillonTexts());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The console's users list of a server with 250 connections (MYRIAD of
// server/scenario/scale-connections.json) through the mount of a
// nimbrel-server started for the run.
//
// BM_FillUsersList: RefreshUsersList against the same transfers replayed bare
// (pwrite/pread on the caller's own descriptor of the same file) in the same
// run. Counters: transfers per fill and the number the users list calls for
// (two per connection number up to the last connection in use: they must be
// equal), time per transfer of both, ratio_to_bare (goal: at most 1.2), and
// the event loop's stalls during the fills (StallRecorder: longest_stall_ms,
// goal 100; stalls_over_100ms, goal 0).
// BM_TimerRefreshStall: one automatic refresh on the users tab, the same
// stall counters. BM_RefreshSlowLink: the Refresh button on the users tab
// with every access delayed 20 ms (the simulator's fault control), Cancel
// pressed on the progress window after three seconds; the same counters.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/bytes.h"
#include "common/qt/action_progress.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "console/console_grid.h"
#include "console/remote_console_form.h"
#include "bench/bench_support.h"
#include "bench/stall_recorder.h"
#include "bench/transfer_recorder.h"
#include "console/texts_table.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "server/daemon/control_socket.h"

namespace nimbrel {
namespace {

constexpr int kConnections = 250;
constexpr std::int64_t kRequiredTransfers = 2 * kConnections;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_console_users";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

// nimbrel-server on the scale scenario, reached as its default user.
class ScaleDaemon {
public:
    ScaleDaemon() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        shares_ = root_ + "/shares";
        std::filesystem::create_directories(shares_);
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* out = std::freopen((root_ + "/daemon.log").c_str(), "w", stdout);
            (void)out;
            ::dup2(::fileno(stdout), 2);
            ::setenv("NIMBREL_DEFAULT_PASSWORD", "NIMBREL", 1);
            ::execl(NIMBREL_SERVER_EXE, NIMBREL_SERVER_EXE, "--shares", shares_.c_str(), "--scenario",
                    NIMBREL_SCALE_SCENARIO, "--state", (root_ + "/state").c_str(), "--control-socket",
                    (root_ + "/control.sock").c_str(), "--no-datagrams", "--no-provider", "--default-user",
                    "SUPERVISOR", "--freeze-clock", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        struct stat st;
        for (int i = 0; i < 300 && ::stat(File().c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::setenv("NIMBREL_SHARES_ROOT", shares_.c_str(), 1);
    }
    ~ScaleDaemon() {
        nimbrel::bench::StopDaemon(pid_, shares_);
        ::unsetenv("NIMBREL_SHARES_ROOT");
        std::filesystem::remove_all(root_);
    }
    std::string File() const { return shares_ + "/MYRIAD/SYS/$NETMGT$.QDX"; }
    std::string Control() const { return root_ + "/control.sock"; }

private:
    std::string root_, shares_;
    pid_t pid_ = -1;
};

// A console window on MYRIAD with its protocol file open (the load's work
// that is not measured here).
bool OpenConsole(console::RemoteConsoleForm& form) {
    form.SetServerName("MYRIAD");
    form.SetProtocol(kProtocolSmb);
    ServerStructure[1].Status = -1;
    std::int16_t index = 1;
    if (NetMgt_ServerProtocolEnable(index) != 0) return false;
    return form.RemoteConsoleFillServerInfo() != 0;
}

void BM_FillUsersList(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    App();
    InstallTextTable(console::CorvaneTexts());
    QtUserInterface ui;
    ScaleDaemon daemon;
    {
        RecordingDecorator recorder(Channel());
        SetChannelBackend(&recorder);
        console::RemoteConsoleForm form;
        if (!OpenConsole(form)) {
            state.SkipWithError("cannot reach MYRIAD through the mount");
            SetChannelBackend(nullptr);
            return;
        }
        const int fd = ::open(daemon.File().c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
        bench::StallRecorder stalls;
        MeasureAgainstBare(
            state, recorder, kRequiredTransfers,
            [&form, &stalls] {
                stalls.Start();
                form.RefreshUsersList();
                stalls.Stop();
                return form.GridUsers->Rows() - 1 == kConnections;
            },
            BareFileReplay(fd), "the list did not show every connection");
        stalls.Report(state);
        if (fd >= 0) ::close(fd);
        std::int16_t index = 1;
        NetMgt_ServerProtocolDisable(index);
        SetChannelBackend(nullptr);
    }
}
BENCHMARK(BM_FillUsersList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TimerRefreshStall(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    App();
    InstallTextTable(console::CorvaneTexts());
    QtUserInterface ui;
    ScaleDaemon daemon;
    console::RemoteConsoleForm form;
    if (!OpenConsole(form)) {
        state.SkipWithError("cannot reach MYRIAD through the mount");
        return;
    }
    form.tabRemoteConsole->setCurrentIndex(console::RemoteConsoleForm::kTabUsers);
    form.ConsoleReady = true;
    bench::StallRecorder stalls;
    for (auto _ : state) {
        form.SecondsSinceRefresh = form.ServerRefreshRate;  // due at this tick
        const auto t0 = std::chrono::steady_clock::now();
        stalls.Start();
        form.TimerRemoteConsole_Timer();
        stalls.Stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    stalls.Report(state);
    state.counters["rows"] = form.GridUsers->Rows() - 1;
    std::int16_t index = 1;
    NetMgt_ServerProtocolDisable(index);
}
BENCHMARK(BM_TimerRefreshStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshSlowLink(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    App();
    InstallTextTable(console::CorvaneTexts());
    QtUserInterface ui;
    ScaleDaemon daemon;
    console::RemoteConsoleForm form;
    if (!OpenConsole(form)) {
        state.SkipWithError("cannot reach MYRIAD through the mount");
        return;
    }
    form.tabRemoteConsole->setCurrentIndex(console::RemoteConsoleForm::kTabUsers);
    const std::string fault = sim::SendControlCommand(daemon.Control(), "fault MYRIAD delay 20");
    bench::StallRecorder stalls;
    bool cancelled = true;
    double kept = 0;
    for (auto _ : state) {
        bool pressed = false;
        QTimer::singleShot(3000, [&pressed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<ActionProgressForm*>(w); progress && progress->isVisible()) {
                    progress->cmdCancel->click();
                    pressed = true;
                }
        });
        stalls.Start();
        form.c3dRefresh_Click();
        stalls.Stop();
        cancelled = cancelled && pressed;
        kept = form.GridUsers->Rows() - 1;
    }
    sim::SendControlCommand(daemon.Control(), "fault MYRIAD clear");
    if (fault.rfind("OK", 0) != 0 || !cancelled) state.SkipWithError("the slow link or the Cancel did not take");
    stalls.Report(state);
    state.counters["rows_kept"] = kept;
    std::int16_t index = 1;
    NetMgt_ServerProtocolDisable(index);
}
BENCHMARK(BM_RefreshSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace nimbrel

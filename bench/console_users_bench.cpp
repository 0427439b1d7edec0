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
// pressed on the progress window after three seconds; the same stall
// counters, rows_kept and cancelled (it must be 1: 250 users take far longer).
// BM_VolumeUsersPopup: a double-click on SYS on the volumes tab (every
// connection has it open: 250 rows), the volume's users popup
// (frmVolumesUsers) filled, placed, shown and closed again, against the bare
// replay of its transfers (one count, then a record per user);
// BM_UserVolumesPopup: the same for the volumes popup of a user
// (frmUsersVolumes of STAFF01, who has every one of the server's 64 volumes
// open: a request per volume, and the path of SYS, its one DOS volume).
// Counters: transfers and the number required, ratio_to_bare, rows, and
// the stall counters.
// BM_VolumeUsersPopupSlowLink, BM_UserVolumesPopupSlowLink: the same
// double-clicks on the slow link, Cancel pressed after three seconds (the
// popup then opens with the rows read so far); the stall counters, rows_kept
// and cancelled (1 when Cancel found the fill running: the user's 130
// transfers may be done within the three seconds, which is no failure).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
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
#include <memory>
#include <thread>

#include "common/bytes.h"
#include "common/qt/action_progress.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "console/console_grid.h"
#include "console/remote_console_form.h"
#include "bench/bench_support.h"
#include "bench/console_window.h"
#include "bench/press_cancel.h"
#include "bench/scale_daemon.h"
#include "bench/stall_recorder.h"
#include "bench/transfer_recorder.h"
#include "console/texts_table.h"
#include "console/user_columns.h"
#include "console/volume_columns.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "server/daemon/control_socket.h"

namespace nimbrel {
namespace {

constexpr int kConnections = 250;
constexpr std::int64_t kRequiredTransfers = 2 * kConnections;

// nimbrel-server on the scale scenario with its clock frozen.
class ScaleDaemon : public bench::ScaleDaemon {
public:
    ScaleDaemon() : bench::ScaleDaemon(NIMBREL_SERVER_EXE, NIMBREL_SCALE_SCENARIO, "MYRIAD", {"--freeze-clock"}) {}
};

bool OpenConsole(console::RemoteConsoleForm& form) { return bench::OpenConsoleOn(form, "MYRIAD"); }

void BM_FillUsersList(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    bench::ConsoleApp();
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

// A console window on MYRIAD showing its users tab, as the refreshes find it.
struct UsersTab : bench::ConsoleWindow<ScaleDaemon> {
    explicit UsersTab(benchmark::State& state) : ConsoleWindow(state, "MYRIAD", false) {
        if (ready) form->tabRemoteConsole->setCurrentIndex(console::RemoteConsoleForm::kTabUsers);
    }
};

void BM_TimerRefreshStall(benchmark::State& state) {
    UsersTab tab(state);
    if (!tab.ready) return;
    console::RemoteConsoleForm& form = *tab.form;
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
}
BENCHMARK(BM_TimerRefreshStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What a slow-link run found: whether the delay took and whether Cancel found
// the fill running.
struct SlowLink {
    bool slow = false;
    bool cancelled = true;
};

// press (a click that starts a stoppable fill) with every access to MYRIAD
// delayed 20 ms, Cancel pressed on the progress window after three seconds.
// Reports the stall counters, rows_kept (kept() after the press) and
// cancelled (1 when Cancel found the fill running).
template <typename Press, typename Kept>
SlowLink MeasureSlowLink(benchmark::State& state, ScaleDaemon& daemon, Press press, Kept kept) {
    const std::string fault = sim::SendControlCommand(daemon.Control(), "fault MYRIAD delay 20");
    bench::StallRecorder stalls;
    SlowLink link;
    double rows = 0;
    for (auto _ : state) {
        bool pressed = false;
        QElapsedTimer since;
        since.start();
        bench::PressCancelAfter(3000, pressed);
        stalls.Start();
        press();
        stalls.Stop();
        link.cancelled = link.cancelled && pressed;
        rows = kept();
        // A fill done within the three seconds leaves the press pending: let it go by.
        QEventLoop rest;
        QTimer::singleShot(std::max<qint64>(0, 3100 - since.elapsed()), &rest, &QEventLoop::quit);
        rest.exec();
    }
    sim::SendControlCommand(daemon.Control(), "fault MYRIAD clear");
    stalls.Report(state);
    state.counters["rows_kept"] = rows;
    state.counters["cancelled"] = link.cancelled ? 1 : 0;
    link.slow = fault.rfind("OK", 0) == 0;
    if (!link.slow) state.SkipWithError(("the slow link did not take: " + fault).c_str());
    return link;
}

void BM_RefreshSlowLink(benchmark::State& state) {
    UsersTab tab(state);
    if (!tab.ready) return;
    console::RemoteConsoleForm& form = *tab.form;
    const SlowLink link = MeasureSlowLink(
        state, *tab.daemon, [&form] { form.c3dRefresh_Click(); }, [&form] { return form.GridUsers->Rows() - 1; });
    // 250 users take far longer than three seconds on this link.
    if (link.slow && !link.cancelled) state.SkipWithError("the Cancel did not take");
}
BENCHMARK(BM_RefreshSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);

// The user who looks at a popup: closes it as soon as it is up, so that its
// exec() returns. Asked on every turn of the event loop while it lives.
class PopupCloser : public QObject {
public:
    explicit PopupCloser(const char* name) : name_(name) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &PopupCloser::Look);
        timer_.start();
    }
    int rows = 0;  // of the popup's grid when it was closed

private:
    void Look() {
        auto* popup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!popup || popup->objectName() != name_ || !popup->isVisible()) return;
        if (auto* grid = popup->findChild<console::ConsoleGrid*>()) rows = grid->Rows() - 1;
        popup->reject();
    }

    QString name_;
    QTimer timer_;
};

// The data row of grid whose column shows text, or 0.
int RowShowing(const console::ConsoleGrid& grid, int column, const std::string& text) {
    for (int row = 1; row < grid.Rows(); ++row)
        if (grid.Text(row, column).find(text) == 0) return row;
    return 0;
}

// Chooses a row as a left click on it does (the handlers' double-click needs one).
void ClickRow(console::ConsoleGrid& grid, int row) {
    grid.SetRow(row);
    grid.scrollTo(grid.model()->index(row - 1, grid.FirstDataColumn()));
    grid.HandleMouseUp(Qt::LeftButton, grid.rowViewportPosition(row - 1) + 1);
}

// One popup opened from a grid's row and closed, measured against the bare
// replay of its transfers.
template <typename Open>
void MeasurePopup(benchmark::State& state, bench::ConsoleWindow<ScaleDaemon>& window, const char* popupName,
                  std::int64_t required, int rowsWanted, Open open) {
    const int fd = ::open(window.daemon->File().c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
    bench::StallRecorder stalls;
    int rows = 0;
    MeasureAgainstBare(
        state, *window.recorder, required,
        [&stalls, &rows, popupName, rowsWanted, &open] {
            PopupCloser closer(popupName);
            stalls.Start();
            open();
            stalls.Stop();
            rows = closer.rows;
            return rows == rowsWanted;
        },
        BareFileReplay(fd), "the popup did not show every row");
    stalls.Report(state);
    state.counters["rows"] = rows;
    if (fd >= 0) ::close(fd);
}

// A console window on MYRIAD showing the tab a popup opens from, its list filled.
struct PopupTab : bench::ConsoleWindow<ScaleDaemon> {
    PopupTab(benchmark::State& state, int tab) : ConsoleWindow(state, "MYRIAD", true) {
        if (!ready) return;
        form->tabRemoteConsole->setCurrentIndex(tab);
        if (tab == console::RemoteConsoleForm::kTabVolumes)
            form->RefreshVolumesList();
        else
            form->RefreshUsersList();
    }
};

// The popup of the volumes tab's row of a volume or the users tab's row of a
// user, opened by a double-click on it.
struct PopupCase {
    bool ofVolume;
    const char* name;  // of the volume or user
    const char* popup;
    std::int64_t required;
    int rows;
};

// A popup case's window with the case's row chosen, as a left click leaves it.
struct PopupWindow : PopupTab {
    PopupWindow(benchmark::State& state, const PopupCase& c)
        : PopupTab(state, c.ofVolume ? console::RemoteConsoleForm::kTabVolumes : console::RemoteConsoleForm::kTabUsers),
          ofVolume(c.ofVolume) {
        if (!ready) return;
        console::ConsoleGrid& grid = ofVolume ? *form->GridVolumes : *form->GridUsers;
        const int row = RowShowing(
            grid, grid.FirstDataColumn() + (ofVolume ? console::kVolumeColumnName : console::kUserColumnName), c.name);
        if (row < 1) {
            ready = false;
            state.SkipWithError((std::string(c.name) + " is not on its tab").c_str());
            return;
        }
        ClickRow(grid, row);
    }
    void DoubleClick() {
        if (ofVolume)
            form->GridVolumes_DblClick();
        else
            form->GridUsers_DblClick();
    }
    bool ofVolume;
};

void MeasurePopupOf(benchmark::State& state, const PopupCase& c) {
    PopupWindow window(state, c);
    if (!window.ready) return;
    MeasurePopup(state, window, c.popup, c.required, c.rows, [&window] { window.DoubleClick(); });
}

// The popup's double-click on the slow link: its fill is cancelled (or done)
// and the popup opens with the rows read so far.
void MeasurePopupSlowLink(benchmark::State& state, const PopupCase& c) {
    PopupWindow window(state, c);
    if (!window.ready) return;
    int rows = 0;
    const SlowLink link = MeasureSlowLink(
        state, *window.daemon,
        [&window, &rows, &c] {
            PopupCloser closer(c.popup);
            window.DoubleClick();
            rows = closer.rows;
        },
        [&rows] { return rows; });
    if (link.slow && (link.cancelled ? rows < 1 : rows != c.rows))
        state.SkipWithError("the popup did not open with the rows its fill read");
}

constexpr int kSysUsers = 250;  // every connection has SYS open, the console's own too
constexpr PopupCase kVolumeUsers{true, "SYS", "frmVolumesUsers", 2 + 2 * kSysUsers, kSysUsers};

constexpr int kStaffVolumes = 64;  // STAFF01 has all of MYRIAD's maxVolumes open
// One request per volume of the user (the last answers that no more follow),
// and one for the path of SYS, the only DOS volume among them.
constexpr PopupCase kUserVolumes{false, "STAFF01", "frmUsersVolumes", 2 * kStaffVolumes + 2, kStaffVolumes};

// The count of the volume's users, then one record per user.
void BM_VolumeUsersPopup(benchmark::State& state) { MeasurePopupOf(state, kVolumeUsers); }
BENCHMARK(BM_VolumeUsersPopup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UserVolumesPopup(benchmark::State& state) { MeasurePopupOf(state, kUserVolumes); }
BENCHMARK(BM_UserVolumesPopup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_VolumeUsersPopupSlowLink(benchmark::State& state) { MeasurePopupSlowLink(state, kVolumeUsers); }
BENCHMARK(BM_VolumeUsersPopupSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UserVolumesPopupSlowLink(benchmark::State& state) { MeasurePopupSlowLink(state, kUserVolumes); }
BENCHMARK(BM_UserVolumesPopupSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace nimbrel

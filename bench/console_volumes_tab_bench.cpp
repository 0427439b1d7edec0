// The console's volumes tab (GridVolumes with GridJukeboxes above it) of a
// server with 500 volumes and 4 jukeboxes (VAULT500 of
// server/scenario/scale-volumes.json) through the mount of a nimbrel-server
// started for the run.
//
// BM_FillVolumesTab: RefreshVolumesList against the same transfers replayed
// bare (pwrite/pread on the caller's own descriptor of the same file) in the
// same run. Counters: transfers per fill and the number the tab calls for
// (they must be equal), ratio_to_bare (goal: at most 1.2), and the event
// loop's stalls during the fills (longest_stall_ms, goal 100;
// stalls_over_100ms, goal 0).
// BM_VolumesRefreshSlowLink: the Refresh button on the volumes tab with every
// access delayed 20 ms (the simulator's fault control), Cancel pressed on the
// progress window after three seconds; the stall counters, the rows kept and
// whether Cancel found the fill still running (the whole tab takes about
// three seconds on that link, so either may happen).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabWidget>

#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/console_window.h"
#include "bench/press_cancel.h"
#include "bench/scale_daemon.h"
#include "bench/stall_recorder.h"
#include "bench/transfer_recorder.h"
#include "console/console_grid.h"
#include "console/remote_console_form.h"
#include "netmgt/server_table.h"
#include "server/daemon/control_socket.h"

namespace nimbrel {
namespace {

constexpr const char* kServer = "VAULT500";
constexpr int kMountedVolumes = 500;
constexpr int kJukeboxes = 4;
constexpr int kDosVolumes = 2;
// Count and records of the jukeboxes, pages of eight volumes, a path per DOS
// volume (two transfers each), one read of the event counter.
constexpr std::int64_t kRequiredTransfers =
    2 + 2 * kJukeboxes + 2 * ((kMountedVolumes + 7) / 8) + 2 * kDosVolumes + 1;

class ScaleDaemon : public bench::ScaleDaemon {
public:
    ScaleDaemon() : bench::ScaleDaemon(NIMBREL_SERVER_EXE, NIMBREL_SCALE_SCENARIO, kServer, {"--freeze-clock"}) {}
};

// A console window on VAULT500 with its protocol file open, its transfers
// recorded, not yet on the volumes tab.
struct VolumesWindow : bench::ConsoleWindow<ScaleDaemon> {
    explicit VolumesWindow(benchmark::State& state) : ConsoleWindow(state, kServer, true) {}
    int Volumes() const { return form->GridVolumes->Rows() - 1; }
    int Jukeboxes() const { return form->GridJukeboxes->Rows() - 1; }
};

void BM_FillVolumesTab(benchmark::State& state) {
    VolumesWindow window(state);
    if (!window.ready) return;
    console::RemoteConsoleForm& form = *window.form;
    const int fd = ::open(window.daemon->File().c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
    bench::StallRecorder stalls;
    MeasureAgainstBare(
        state, *window.recorder, kRequiredTransfers,
        [&window, &form, &stalls] {
            stalls.Start();
            form.RefreshVolumesList();
            stalls.Stop();
            return window.Volumes() == kMountedVolumes && window.Jukeboxes() == kJukeboxes;
        },
        BareFileReplay(fd), "the tab did not show every volume and jukebox");
    stalls.Report(state);
    if (fd >= 0) ::close(fd);
}
BENCHMARK(BM_FillVolumesTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_VolumesRefreshSlowLink(benchmark::State& state) {
    VolumesWindow window(state);
    if (!window.ready) return;
    console::RemoteConsoleForm& form = *window.form;
    form.tabRemoteConsole->setCurrentIndex(console::RemoteConsoleForm::kTabVolumes);
    const std::string fault = sim::SendControlCommand(window.daemon->Control(), std::string("fault ") + kServer + " delay 20");
    bench::StallRecorder stalls;
    bool cancelled = true;
    double kept = 0;
    for (auto _ : state) {
        bool pressed = false;
        QElapsedTimer since;
        since.start();
        bench::PressCancelAfter(3000, pressed);
        stalls.Start();
        form.c3dRefresh_Click();
        stalls.Stop();
        cancelled = cancelled && pressed;
        kept = window.Volumes();
        // A tab that filled within the three seconds leaves the press pending: let it go by.
        while (since.elapsed() < 3100) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    sim::SendControlCommand(window.daemon->Control(), std::string("fault ") + kServer + " clear");
    stalls.Report(state);
    state.counters["rows_kept"] = kept;
    // 1 when Cancel found the fill running; a whole tab within three seconds is no failure.
    state.counters["cancelled"] = cancelled ? 1 : 0;
    if (fault.rfind("OK", 0) != 0) state.SkipWithError(("the slow link did not take: " + fault).c_str());
}
BENCHMARK(BM_VolumesRefreshSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace nimbrel

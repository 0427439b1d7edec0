// Quillon's server list of 50 servers (the most a search keeps) and one
// login, against the calls underneath them on the same provider and mount,
// measured side by side in one run.
//
// BM_ServerList: DisplayServerList (search, table, grid) against the bare
// search of the discovery layer (NetMgtFindCDServers). Counters: servers
// listed, ratio_to_bare (goal: at most 1.2) and the event loop's stalls
// during a list (StallRecorder: longest_stall_ms, goal 100;
// stalls_over_100ms, goal 0).
// BM_Login: a click on a status cell with the login dialog answered, then
// the confirmed disconnect, against NetMgtConnect + server information +
// the supervisor check + NetMgtDisconnect. Counters ratio_to_bare (goal 1.2)
// and the same stall counters.
// BM_LoginSlowLink: the same login and disconnect with every access to the
// server's protocol file delayed 20 ms (the simulator's fault control); the
// stall counters.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "admin/admin_state.h"
#include "admin/modal.h"
#include "admin/server_form.h"
#include "admin/texts_table.h"
#include "bench/stall_recorder.h"
#include "common/error.h"
#include "common/qt/action_progress.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/discovery.h"
#include "network/network_state.h"
#include "tests/network/system_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kServers = 50;

// Answers every question with Yes / OK; events and long actions run as in Quillon.
class BenchUi : public nimbrel::UserInterface {
public:
    int MessageBox(const std::string&, int style, const std::string&) override {
        return (style & 0x0F) == 4 ? nimbrel::kAnswerYes : nimbrel::kAnswerOk;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void ShowStatus(const std::string&) override {}
    void ShowWaitWindow(const std::optional<std::string>&) override {}
    void DoEvents() override { QApplication::processEvents(); }
    void SetBusy(bool) override {}
    bool ActionPulse(const nimbrel::ActionProgress& progress) override { return pulse_.Pulse(progress); }
    void ActionEnded() override { pulse_.End(); }

private:
    nimbrel::QtActionPulse pulse_;
};

std::string Scenario() {
    std::string json = "{\"servers\": [";
    for (int i = 1; i <= kServers; ++i) {
        char name[16], ethernet[16], ip[32];
        std::snprintf(name, sizeof name, "BENCH%02d", i);
        std::snprintf(ethernet, sizeof ethernet, "00A0C95000%02X", i);
        std::snprintf(ip, sizeof ip, "127.0.30.%d", i + 1);
        json += std::string(i > 1 ? "," : "") + "{\"name\": \"" + name + "\", \"version\": \"4.10c\", " +
                "\"protocols\": [\"Microsoft\"], \"ethernet\": \"" + ethernet + "\", \"ip\": {\"address\": \"" + ip +
                "\", \"mask\": \"255.255.255.0\"}, \"users\": [{\"name\": \"SUPERVISOR\", \"password\": \"NIMBREL\"}]}";
    }
    return json + "]}";
}

// One simulator, one application and one window for the whole run.
struct World {
    std::filesystem::path dir;
    std::unique_ptr<nimbrel::testing::Daemon> daemon;
    std::unique_ptr<QApplication> app;
    BenchUi ui;
    std::unique_ptr<nimbrel::admin::ServerForm> form;
    bool ready = false;
    std::string failure = "the simulator or the window did not start";

    World() {
        dir = std::filesystem::temp_directory_path() / ("nimbrel-bench-admin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "config");
        std::ofstream(dir / "scenario.json") << Scenario();
        daemon = std::make_unique<nimbrel::testing::Daemon>((dir / "daemon").string(),
                                                            std::vector<std::string>{"--scenario", (dir / "scenario.json").string()});
        if (!daemon->Running()) return;
        setenv("NIMBREL_CONFIG_DIR", (dir / "config").c_str(), 1);
        setenv("NIMBREL_PROVIDER_SOCKET", daemon->ProviderSocket().c_str(), 1);
        setenv("NIMBREL_SHARES_ROOT", daemon->SharesRoot().c_str(), 1);
        setenv("NIMBREL_NWCALLS", NIMBREL_TEST_NWCALLS, 1);
        // A loaded machine or a sanitizer build answers slower than the usual
        // bound; a provider given up on would send the search to the bus.
        setenv("NIMBREL_PROVIDER_TIMEOUT_MS", "30000", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_admin_server_list";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        nimbrel::SetUserInterface(&ui);
        nimbrel::InstallTextTable(nimbrel::admin::QuillonTexts());
        std::ofstream(dir / "config" / "mavren.ini") << "[Init]\r\nAutoSearchServers=True\r\n";
        form = std::make_unique<nimbrel::admin::ServerForm>();
        try {
            ready = form->Form_Load();
        } catch (const nimbrel::RaisedError& e) {
            failure = e.what();
        }
    }
    ~World() {
        if (form) form->Form_Unload();
        form.reset();
        nimbrel::SetUserInterface(nullptr);
        app.reset();
        daemon.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// An error the layers raise (a search that fell back to a bus that is not
// there, say) ends the benchmark with its text instead of aborting the run.
template <void (*Body)(benchmark::State&)>
void Guarded(benchmark::State& state) {
    try {
        Body(state);
    } catch (const nimbrel::RaisedError& e) {
        state.SkipWithError(e.what());
    }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void ServerList(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready) return state.SkipWithError(w.failure.c_str());
    double windowS = 0, bareS = 0;
    nimbrel::bench::StallRecorder stalls;
    int listed = 0;
    for (auto _ : state) {
        nimbrel::admin::SearchServers = nimbrel::kTrue;
        auto t0 = Clock::now();
        stalls.Start();
        w.form->DisplayServerList();
        stalls.Stop();
        auto t1 = Clock::now();
        listed = nimbrel::ServerCount;
        std::vector<std::string> names;
        std::vector<std::int16_t> protocols;
        std::int16_t search = nimbrel::kTrue;
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(nimbrel::NetMgtFindCDServers(names, protocols, search));
        auto t3 = Clock::now();
        windowS += Seconds(t1 - t0);
        bareS += Seconds(t3 - t2);
    }
    state.counters["servers"] = listed;
    state.counters["ratio_to_bare"] = bareS > 0 ? windowS / bareS : 0;
    stalls.Report(state);
}
BENCHMARK(Guarded<ServerList>)->Name("BM_ServerList")->Unit(benchmark::kMillisecond)->Iterations(5);

// The login dialog answered as the supervisor would, while it lives.
struct SupervisorAnswers {
    SupervisorAnswers() {
        nimbrel::admin::SetModalDriverForTests([](QDialog& d) {
            d.findChild<QLineEdit*>("txtUserName")->setText("SUPERVISOR");
            d.findChild<QLineEdit*>("txtPassword")->setText("NIMBREL");
            d.findChild<QPushButton*>("c3dOk")->click();
        });
    }
    ~SupervisorAnswers() { nimbrel::admin::SetModalDriverForTests(nullptr); }
    SupervisorAnswers(const SupervisorAnswers&) = delete;
    SupervisorAnswers& operator=(const SupervisorAnswers&) = delete;
};

// A click on the row's status cell (login), then another (the confirmed
// disconnect); false when the server is not left logged out.
bool LogInAndOut(nimbrel::admin::ServerForm& form, std::int16_t row) {
    form.SetCurrentCell(row, 0);
    form.grdServerList_Click();
    form.SetCurrentCell(row, 0);
    form.grdServerList_Click();
    return nimbrel::ServerStructure[row].Status == 0;
}

void Login(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready || nimbrel::ServerCount < 1) return state.SkipWithError("no server list");
    SupervisorAnswers answers;
    const std::int16_t row = 1;
    auto& record = nimbrel::ServerStructure[row];
    double windowS = 0, bareS = 0;
    nimbrel::bench::StallRecorder stalls;
    for (auto _ : state) {
        auto t0 = Clock::now();
        stalls.Start();
        const bool out = LogInAndOut(*w.form, row);
        stalls.Stop();
        auto t1 = Clock::now();
        if (!out) return state.SkipWithError("the window did not log in and out");
        auto t2 = Clock::now();
        nimbrel::NetMgtConnect(row, record.ServerName, "SUPERVISOR", "NIMBREL", record.Status, record.ConnectionHandle);
        nimbrel::NetMgtGetServerInfo(row, record.ProtocolHandle);
        benchmark::DoNotOptimize(nimbrel::NetMgtGetIsSupervisorRights(row, "SUPERVISOR"));
        nimbrel::NetMgtDisconnect(row, record.ServerName, record.ConnectionHandle, nimbrel::kTrue);
        record.Status = 0;
        auto t3 = Clock::now();
        windowS += Seconds(t1 - t0);
        bareS += Seconds(t3 - t2);
    }
    state.counters["ratio_to_bare"] = bareS > 0 ? windowS / bareS : 0;
    stalls.Report(state);
}
BENCHMARK(Guarded<Login>)->Name("BM_Login")->Unit(benchmark::kMillisecond)->Iterations(10);

// The same login and disconnect with every access to the server's protocol
// file delayed 20 ms; the stall counters only.
void LoginSlowLink(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready || nimbrel::ServerCount < 1) return state.SkipWithError("no server list");
    SupervisorAnswers answers;
    const std::int16_t row = 1;
    const std::string server = nimbrel::ServerStructure[row].ServerName;
    const std::string fault = w.daemon->Control("fault " + server + " delay 20");
    nimbrel::bench::StallRecorder stalls;
    bool out = true;
    for (auto _ : state) {
        stalls.Start();
        out = LogInAndOut(*w.form, row) && out;
        stalls.Stop();
    }
    w.daemon->Control("fault " + server + " clear");
    stalls.Report(state);
    if (fault.rfind("OK", 0) != 0) return state.SkipWithError(("the slow link did not take: " + fault).c_str());
    if (!out) state.SkipWithError("the window did not log in and out");
}
BENCHMARK(Guarded<LoginSlowLink>)->Name("BM_LoginSlowLink")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Tarlow's search against a network of 1000 simulated servers, all answering
// one broadcast at once: how long until every one is listed, how many were
// lost, and the event loop's stalls while the rows appeared (StallRecorder:
// longest_stall_ms, stalls_over_100ms). Goals: all listed within 2 s, none
// lost, no stall over 100 ms.
// The scenario is generated here; the servers run in process on loopback.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "bench/stall_recorder.h"
#include "common/error.h"
#include "common/texts.h"
#include "ipsetter/main_form.h"
#include "ipsetter/texts_table.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "server/udp/udp_front.h"
#include "tests/support/free_port.h"

namespace {

using namespace nimbrel;

constexpr int kServers = 1000;
constexpr int kGiveUpMs = 20000;
constexpr int kProbeMs = 5;

std::string Hex2(int v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// A network of `count` small servers on Microsoft networking only.
std::string ScenarioOf(int count) {
    std::string json = "{\"servers\": [";
    for (int i = 0; i < count; ++i) {
        if (i > 0) json += ",";
        const std::string name = "NODE" + std::to_string(i);
        json += "{\"name\": \"" + name + "\", \"protocols\": [\"Microsoft\"], \"ethernet\": \"00A0C9" + Hex2(0x40) +
                Hex2(i >> 8) + Hex2(i) + "\", \"ip\": {\"address\": \"127.1." + std::to_string(i >> 8) + "." +
                std::to_string(i & 0xFF) + "\", \"mask\": \"255.255.0.0\"}}";
    }
    return json + "]}";
}

// Made and ended inside the benchmark: a QApplication left to the static
// destructors at exit outlives what it depends on.
std::unique_ptr<QApplication> MakeApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_discovery";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

struct Run {
    double seconds = 0;
    int listed = 0;
};

// One search from a fresh window until every server is listed (or time runs out).
Run SearchOnce(const platform::DatagramSettings& settings, bench::StallRecorder& stalls) {
    ipsetter::MainForm form(settings);
    form.show();
    Run run;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        run.listed = form.Servers().Count();
        if (run.listed >= kServers || clock.elapsed() > kGiveUpMs) loop.quit();
    });
    clock.start();
    stalls.Start();
    if (!form.FormLoad()) {
        stalls.Stop();
        return run;
    }
    probe.start();
    loop.exec();
    stalls.Stop();
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // Late answers would still count as found, not lost.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    run.listed = form.Servers().Count();
    // For a person to look at: NIMBREL_SCREENSHOT_DIR=<folder>.
    if (const QString dir = qEnvironmentVariable("NIMBREL_SCREENSHOT_DIR"); !dir.isEmpty())
        form.grab().save(dir + "/tarlow-1000-servers.png");
    return run;
}

void BM_DiscoveryOfAThousandServers(benchmark::State& state) {
    const bench::PrivateSettings settingsFolder;
    auto application = MakeApplication();
    InstallTextTable(ipsetter::TarlowTexts());
    sim::ManualClock clock;
    sim::Simulator simulator(clock);
    simulator.LoadScenarioText(ScenarioOf(kServers), "generated network");
    const std::uint16_t port = testing::FreeUdpPort();
    sim::UdpFront front(simulator.Servers(), sim::UdpOptions{.firstAddress = "127.0.0.2",
                                                             .broadcastAddress = "127.255.255.255", .port = port});
    try {
        front.Start();
    } catch (const RaisedError& e) {
        state.SkipWithError(("the simulator cannot run the network: " + e.Description()).c_str());
        return;
    }
    // The servers' start-up announcements pass before the window listens.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    platform::DatagramSettings settings;
    settings.port = port;
    settings.broadcastAddress = {127, 255, 255, 255};

    double seconds = 0, worstSeconds = 0;
    bench::StallRecorder stalls;
    int lost = 0;
    for (auto _ : state) {
        const Run run = SearchOnce(settings, stalls);
        if (run.listed == 0) {
            state.SkipWithError("no server was listed");
            break;
        }
        seconds += run.seconds;
        worstSeconds = std::max(worstSeconds, run.seconds);
        lost = std::max(lost, kServers - run.listed);
    }
    front.Stop();
    if (state.iterations() > 0) state.counters["seconds_to_list"] = seconds / static_cast<double>(state.iterations());
    state.counters["worst_seconds"] = worstSeconds;
    state.counters["goal_seconds"] = 2;
    state.counters["lost"] = lost;
    stalls.Report(state);
}
BENCHMARK(BM_DiscoveryOfAThousandServers)->Iterations(nimbrel::bench::Iterations(3))->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// What the console's window benchmarks share: one offscreen application and
// a console window on a daemon's server with its protocol file open and its
// information read (the load's work that is not measured).
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/transfer_recorder.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "console/remote_console_form.h"
#include "console/texts_table.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"

namespace nimbrel::bench {

inline QApplication& ConsoleApp() {
    static int argc = 1;
    static char name[] = "bench_console";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

inline bool OpenConsoleOn(console::RemoteConsoleForm& form, const char* server) {
    form.SetServerName(server);
    form.SetProtocol(kProtocolSmb);
    ServerStructure[1].Status = -1;
    std::int16_t index = 1;
    if (NetMgt_ServerProtocolEnable(index) != 0) return false;
    return form.RemoteConsoleFillServerInfo() != 0;
}

// A console window on the server of a daemon the fixture starts (Daemon: a
// bench::ScaleDaemon with its scenario), through a recorder of the transfers
// when asked; ready is false (and the benchmark told why) when it cannot be had.
template <typename Daemon>
struct ConsoleWindow {
    ConsoleWindow(benchmark::State& state, const char* server, bool record) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            state.SkipWithError("unavailable: /dev/fuse is not usable here");
            return;
        }
        ConsoleApp();
        InstallTextTable(console::CorvaneTexts());
        ui = std::make_unique<QtUserInterface>();
        daemon = std::make_unique<Daemon>();
        if (record) {
            recorder = std::make_unique<RecordingDecorator>(Channel());
            SetChannelBackend(recorder.get());
        }
        form = std::make_unique<console::RemoteConsoleForm>();
        if (!OpenConsoleOn(*form, server)) {
            state.SkipWithError((std::string("cannot reach ") + server + " through the mount").c_str());
            return;
        }
        ready = true;
    }
    ~ConsoleWindow() {
        if (form) {
            std::int16_t index = 1;
            NetMgt_ServerProtocolDisable(index);
        }
        form.reset();
        if (recorder) SetChannelBackend(nullptr);
    }
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    std::unique_ptr<QtUserInterface> ui;
    std::unique_ptr<Daemon> daemon;
    std::unique_ptr<RecordingDecorator> recorder;
    std::unique_ptr<console::RemoteConsoleForm> form;
    bool ready = false;
};

}  // namespace nimbrel::bench

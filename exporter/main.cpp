// nimbrel-exporter: the state of Nimbrel servers as a metrics page.
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <prometheus/exposer.h>
#include <prometheus/text_serializer.h>

#include "common/error.h"
#include "common/program_log.h"
#include "common/trace.h"
#include "common/version.h"
#include "exporter/config.h"
#include "exporter/exporter.h"

namespace {

using namespace nimbrel;
using namespace nimbrel::exporter;

// Returned for a wrong command line and for a configuration that cannot be read; kExitFailed is
// for a run that started and could not do its work.
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

const char* kHelp =
    "Usage: nimbrel-exporter --config FILE [OPTION]...\n"
    "Serves the state of Nimbrel servers as metrics at http://ADDRESS/metrics.\n"
    "Logs in to every server of its configuration once (and to every server a\n"
    "search finds, when asked), keeps the protocol file open and polls each\n"
    "server on its own interval; a scrape answers from the last polls at once.\n"
    "Passwords come from the files the configuration names, never from the\n"
    "command line, and are never logged.\n"
    "\n"
    "Options:\n"
    "  --config FILE         configuration file (required; see below)\n"
    "  --listen HOST:PORT    address of the metrics page (default 127.0.0.1:9417,\n"
    "                        or listen in the configuration file)\n"
    "  --once                poll every server once, print the page on stdout\n"
    "                        and exit (status 1 when no server could be read)\n"
    "  --log                 write the full call trace to nimbrel-exporter.Log\n"
    "  --help                this text\n"
    "  --version             the suite's version\n"
    "\n"
    "Configuration:\n"
    "  [exporter]            listen, interval (seconds, default 30), full-every\n"
    "                        (a full read every N polls, default 10), search\n"
    "                        (yes: also watch the servers a search finds),\n"
    "                        search-interval (seconds, default 600), user and\n"
    "                        password-file (defaults for every server)\n"
    "  [server NAME]         one server: user, password-file, protocol (ncp|smb;\n"
    "                        default: the saved server lists, else a search)\n"
    "\n"
    "Environment:\n"
    "  NIMBREL_CONFIG_DIR    folder of mavren.ini and the log\n"
    "  CREDENTIALS_DIRECTORY where a password-file without a leading / lies\n"
    "                        (set by the service manager); without it, the\n"
    "                        configuration file's folder\n"
    "  NIMBREL_NETWORK_CLIENT  network client: sim (the simulator's provider) or\n"
    "                        mounts (shares already mounted)\n";

// Handed to the exporter as its log sink, so the polling thread and the main thread both write
// here. The mutex keeps their lines whole, and std::endl flushes each one at once.
void Log(const std::string& line) {
    static std::mutex m;
    std::lock_guard lock(m);
    std::cerr << line << std::endl;
}

// Returns the exit status, so a caller can report and leave main in one statement.
int Usage(const std::string& text) {
    std::cerr << "nimbrel-exporter: " << text << " (see nimbrel-exporter --help)\n";
    return kExitUsage;
}

// Prints the page even when every server is down; the status alone tells the difference. One
// server that is up is enough for 0.
int PrintOnce(Exporter& exporter) {
    exporter.PollAll(true);
    prometheus::TextSerializer serializer;
    serializer.Serialize(std::cout, exporter.Collect());
    std::cout.flush();
    for (const auto& s : exporter.Snapshots())
        if (s.up) return 0;
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string configFile, listen;
    bool once = false, trace = false;
    // Options take effect from left to right: --help ends the program at once, but an unknown
    // option before it is reported first.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if (a == "--version") {
            std::cout << "nimbrel-exporter " << SuiteVersion() << '\n';
            return 0;
        }
        // An option that needs a value takes the next argument whatever it looks like. As the last
        // argument it has none, fails the size test and ends in the usage error below. When one is
        // given twice, the later value stays.
        if (a == "--once") once = true;
        else if (a == "--log") trace = true;
        else if ((a == "--config" || a == "--listen") && i + 1 < args.size()) (a == "--config" ? configFile : listen) = args[++i];
        else if (a == "--password" || a.rfind("--password=", 0) == 0)
            return Usage("passwords are never taken from the command line: name a password-file in the configuration");
        else return Usage("unknown or incomplete option '" + a + "'");
    }
    if (configFile.empty()) return Usage("--config FILE is required");

    Config config;
    try {
        config = ReadConfigFile(configFile);
    } catch (const RaisedError& e) {
        std::cerr << "nimbrel-exporter: " << e.Source() << ": " << e.Description() << '\n';
        return kExitUsage;
    }
    // Password files the service manager handed over, else beside the configuration.
    const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
    // An empty variable counts as unset. With /etc/nimbrel/exporter.conf and no variable, the
    // folder is /etc/nimbrel.
    ResolvePasswordFiles(config, credentials && *credentials ? std::string(credentials)
                                                             : std::filesystem::path(configFile).parent_path().string());
    if (!listen.empty()) {
        // Checked before it replaces the address from the configuration, so a bad value ends the
        // program before any server is contacted.
        if (!SplitListen(listen)) return Usage("--listen must be HOST:PORT, not '" + listen + "'");
        config.listen = listen;
    }
    OpenProgramLog("nimbrel-exporter", trace);

    // The signals are taken by sigwait below, never by another thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
    // Must come before the exporter and the exposer, because a new thread inherits the mask of the
    // one that creates it. A signal that arrives before sigwait stays pending and is taken there.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Shared, because the exposer keeps just a weak reference to what it collects from; this
    // pointer is the one that keeps the exporter alive. The constructor may already search the
    // network.
    auto exporter = std::make_shared<Exporter>(config, Log);
    if (once) {
        int code = PrintOnce(*exporter);
        // Destroyed before the log is closed, since the pollers log out here and may still have a
        // failure to report.
        exporter.reset();
        LogClose();
        return code;
    }

    std::unique_ptr<prometheus::Exposer> exposer;
    try {
        // Throws when the address cannot be bound. The polling thread has not started yet, so
        // returning from here has no thread to stop.
        exposer = std::make_unique<prometheus::Exposer>(config.listen, 2);
    } catch (const std::exception& e) {
        std::cerr << "nimbrel-exporter: cannot listen on " << config.listen << ": " << e.what() << '\n';
        return kExitFailed;
    }
    exposer->RegisterCollectable(exporter);
    std::ostringstream ports;
    // Asks for the ports really bound instead of repeating the configured text.
    for (int port : exposer->GetListeningPorts()) ports << ' ' << port;
    Log("nimbrel-exporter: serving /metrics on " + config.listen + " (port" + ports.str() + ")");
    exporter->Start();

    int signal = 0;
    // The main thread sleeps here for the rest of the run. SIGHUP ends the program like the other
    // two; it does not read the configuration again.
    sigwait(&stopSignals, &signal);
    Log("nimbrel-exporter: stopping");
    // Order matters: first no more scrapes, then the polling thread ends, then the last reference
    // goes and the servers are logged out, and the log closes last.
    exposer.reset();
    exporter->Stop();
    exporter.reset();
    LogClose();
    return 0;
}

// nimbrel-server: loads a scenario, starts the fronts, waits for SIGINT or
// SIGTERM, stops the fronts in reverse order (the FUSE mount goes last).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "common/codepage.h"
#include "common/command_line.h"
#include "common/error.h"
#include "common/secret_file.h"
#include "server/daemon/control_commands.h"
#include "server/daemon/jukebox_control.h"
#include "server/daemon/control_socket.h"
#include "server/daemon/daemon_options.h"
#include "server/daemon/engine_backend.h"
#include "server/daemon/front.h"
#include "server/daemon/instance_guard.h"
#include "server/fuse/fuse_front.h"
#include "server/provider/network_services.h"
#include "server/smb/smbd_front.h"

namespace nimbrel::sim {
namespace {

// Turns the command line into one of two runs: a client that sends one command to a running
// daemon, or the daemon itself. The daemon builds its parts from the inside out (clock, simulator,
// backend, then optional smbd and network services), joins them by callbacks, and only then starts
// the fronts and waits for a signal. The parts are locals of RunDaemon that refer to one another,
// so the order of their declarations is also the order of their lifetimes. Errors travel as
// exceptions to main, which prints them and picks the exit code.
int RunControlClient(const DaemonOptions& o) {
    std::string line;
    for (const auto& w : o.controlWords) line += (line.empty() ? "" : " ") + w;
    std::string answer = SendControlCommand(*o.controlClient, line);
    std::cout << answer << std::endl;
    // rfind with position 0 tests the prefix only, so "OK 3" gives exit code 0 and an answer that
    // starts otherwise gives 1.
    return answer.rfind("OK", 0) == 0 ? 0 : 1;
}

int RunDaemon(DaemonOptions& o) {
    // Every thread started from here on inherits the blocked signals; only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a peer that has closed its socket then fails with EPIPE instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // A bad scenario is refused before anything on disk changes.
    SwitchableClock clock;
    // Frozen before the simulator exists, so whatever loading reads from the clock comes from one
    // standing instant.
    if (o.freezeClock) clock.Freeze();
    Simulator simulator(clock);
    if (o.scenarioFile.empty()) simulator.LoadDefaultScenario();
    else simulator.LoadScenarioFile(o.scenarioFile);

    const std::string root = CanonicalSharesRoot(o.sharesRoot);
    // The lock comes before the clean-up: without it, a mount found at the root could belong to a
    // live daemon. The folder is created last, because a dead mount at the root would make that
    // fail.
    InstanceGuard guard(root);
    CleanStaleMount(root);
    std::filesystem::create_directories(root);

    std::set<uid_t> trusted = {::getuid()};
    trusted.insert(o.allowedUids.begin(), o.allowedUids.end());
    const std::string stateFolder = o.stateFolder.empty() ? root + "/.state" : o.stateFolder;
    // The state directory is opened before the FUSE mount covers the root. With the default
    // folder, root/.state, the same path leads into the mount afterwards.
    EngineShareBackend backend(simulator, OpenStateDirectory(stateFolder),
                               DefaultSession{o.defaultSession, ToCodePage(o.defaultUser, o.codePage),
                                              ToCodePage(o.defaultPassword, o.codePage), "127.0.0.1", trusted});
    FuseFront fuse(backend);
    ControlCommands commands(simulator, clock);
    commands.AddExtension(JukeboxControl(simulator));

    std::unique_ptr<SmbFront> smb;
    if (o.smbd) {
        SmbFrontOptions s;
        s.firstPort = o.smbdPort;
        for (auto& [name, password] : o.smbdUsers) {
            s.users.push_back(SmbUser{name, password});
            // Must follow the push_back, which still reads the password; the loop variable is a
            // reference, so the wipe reaches the string in the options themselves.
            WipeSecret(password);
        }
        smb = std::make_unique<SmbFront>(simulator, root, stateFolder, std::move(s));
        SmbFront* front = smb.get();
        commands.AddExtension([front](const std::vector<std::string>& words) { return front->Control(words); });
    }

    std::unique_ptr<NetworkServices> network;
    // smbd alone is enough to build the network services: they receive its session users and
    // program even when datagrams and provider are both off.
    if (o.datagrams || o.provider || smb) {
        NetworkServiceOptions n;
        n.datagrams = o.datagrams;
        n.udp.firstAddress = o.udpAddress;
        n.udp.port = o.udpPort;
        n.udp.broadcastAddress = o.broadcastAddress;
        n.provider = o.provider;
        n.providerSocket = o.providerSocket;
        n.network.sharesRoot = root;
        n.network.defaultUser = o.networkUser;
        n.network.workstationDomain = o.workstationDomain;
        // Splits at the first colon: "FS1:ANNA" gives "FS1" and "ANNA". Without a colon
        // netWareLogin stays as it was.
        if (auto colon = o.netWareLogin.find(':'); colon != std::string::npos)
            n.network.netWareLogin =
                NetWareLogin{o.netWareLogin.substr(0, colon), o.netWareLogin.substr(colon + 1), o.netWarePassword};
        n.network.workstationUids = trusted;
        if (smb) {
            n.network.sessionUsers = smb->SessionUsers();
            n.network.sessionProgram = smb->Program();
        }
        n.network.codePage = o.codePage;
        network = std::make_unique<NetworkServices>(simulator, n);
        NetworkServices* services = network.get();
        // Set before the mount starts, so the first file access can already be matched to a
        // connection.
        backend.SetResolver([services](pid_t caller, const std::string& server) {
            return services->ConnectionFor(caller, server);
        });
        commands.AddExtension([services](const std::vector<std::string>& words) { return services->Control(words); });
    }

    const std::string controlPath = o.controlSocket.empty() ? DefaultControlSocket(root) : o.controlSocket;
    // Declared after the parts its lambdas capture by reference, so it is destroyed first: if
    // StartAll throws, its destructor runs while they still exist.
    FrontList fronts;
    fronts.Add(std::make_unique<FunctionFront>(
        "FUSE mount", [&] { fuse.Mount(root); },
        [&] {
            backend.CancelDelays();
            fuse.Unmount();
        }));
    if (network) {
        fronts.Add(std::make_unique<FunctionFront>(
            "network services", [&] { network->Start(); }, [&] { network->Stop(); }));
    }
    // After the mount: smbd serves folders of it.
    if (smb) fronts.Add(std::make_unique<FunctionFront>("smbd", [&] { smb->Start(); }, [&] { smb->Stop(); }));
    // Added last, so commands arrive only once the other fronts run, and stop arriving before
    // those are stopped.
    fronts.Add(std::make_unique<ControlSocket>(controlPath, [&](const std::string& line) {
        return commands.Execute(line);
    }));
    fronts.StartAll();

    std::cout << "nimbrel-server: " << simulator.Count() << " servers under " << root << ", control socket "
              << controlPath << std::endl;
    int received = 0;
    // A signal that came during start-up is still pending because it was blocked, and ends this
    // wait at once.
    sigwait(&stopSignals, &received);
    std::cout << "nimbrel-server: signal " << received << ", stopping" << std::endl;
    fronts.StopAll();
    return 0;
}

}  // namespace
}  // namespace nimbrel::sim

int main(int argc, char** argv) {
    using namespace nimbrel::sim;
    DaemonOptions options;
    try {
        options = ParseDaemonOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const nimbrel::RaisedError& e) {
        std::cerr << "nimbrel-server: " << e.Description() << std::endl;
        // Exit code 2 marks a command line that could not be parsed; failures while running give
        // 1.
        return 2;
    }
    try {
        if (options.help) {
            std::cout << DaemonUsage();
            return 0;
        }
        if (options.version) {
            std::cout << nimbrel::VersionLine("nimbrel-server") << std::endl;
            return 0;
        }
        if (options.controlClient) return RunControlClient(options);
        return RunDaemon(options);
    } catch (const nimbrel::RaisedError& e) {
        std::cerr << "nimbrel-server: " << e.Description() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "nimbrel-server: " << e.what() << std::endl;
        return 1;
    }
}

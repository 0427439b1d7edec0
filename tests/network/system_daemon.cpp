/*
 * Runs the server program as a child process and talks to it through two socket files in the
 * test's folder. The constructor forks, executes the server and polls until both sockets exist or
 * the child has exited. pid_ carries the state: positive while there is a child to stop, -1 once
 * it has been reaped. Stop ends the child and then detaches the mount, and the destructor calls it
 * before removing the saved state under the shares root.
 */
#include "tests/network/system_daemon.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace nimbrel::testing {

namespace {

// Polls every 20 ms instead of blocking, so the limit holds. A true result also means the child
// has been reaped, and its pid must not be signalled again.
bool WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

Daemon::Daemon(const std::string& folder, const std::vector<std::string>& extraArgs)
    : folder_(folder), root_(folder + "/shares"), provider_(folder + "/provider.sock"), control_(folder + "/control.sock"),
      log_(folder + "/daemon.log") {
    std::filesystem::create_directories(root_);
    std::vector<std::string> args = {NIMBREL_TEST_SERVER, "--shares", root_, "--provider-socket", provider_,
                                     "--control-socket", control_};
    // Datagrams only for the tests that give the daemon a port of their own.
    if (std::find(extraArgs.begin(), extraArgs.end(), "--udp-port") == extraArgs.end()) args.push_back("--no-datagrams");
    // The extra arguments come last, after the fixed options.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        // Output goes to the log file from here on, and stderr is joined to it, so messages from a
        // failed start can be read through Log().
        FILE* out = std::freopen(log_.c_str(), "w", stdout);
        if (out) ::dup2(::fileno(stdout), 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Bounded: a daemon that does not come up fails the test, it never hangs it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while (std::chrono::steady_clock::now() < deadline) {
        // Both sockets must be there, as a test may use the provider and the control channel at
        // once.
        if (::stat(provider_.c_str(), &st) == 0 && ::stat(control_.c_str(), &st) == 0) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child ended during start-up and has just been reaped; -1 makes Running() false
            // and keeps Stop from signalling a pid that may be reused.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Daemon::~Daemon() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(folder_ + "/shares/.state", ec);
}

// May be called more than once: after the first call pid_ is -1 and only the unmount is tried
// again. SIGTERM gets ten seconds before SIGKILL follows.
void Daemon::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!WaitExit(pid_, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            WaitExit(pid_, std::chrono::seconds(5));
        }
        pid_ = -1;
    }
    // A killed daemon must not leave a mount behind.
    if (::umount2(root_.c_str(), MNT_DETACH) != 0) {
        // umount2 needs privileges that an ordinary user lacks; fusermount3 can release the user's
        // own FUSE mount. Both detach lazily, so open files do not block them.
        std::string cmd = "fusermount3 -u -z '" + root_ + "' >/dev/null 2>&1";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
}

std::string Daemon::Control(const std::string& command) const {
    // The command is appended unquoted, so it can carry several words. timeout ends the client
    // after ten seconds, and the answer is then whatever had been printed.
    std::string cmd = std::string("timeout 10 '") + NIMBREL_TEST_SERVER + "' --control '" + control_ + "' " + command;
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

std::map<std::string, std::string> Daemon::ClientEnvironment(const std::string& configDir) const {
    return {{"NIMBREL_CONFIG_DIR", configDir},
            {"NIMBREL_NETWORK_CLIENT", "sim"},
            {"NIMBREL_PROVIDER_SOCKET", provider_},
            {"NIMBREL_SHARES_ROOT", root_},
            {"NIMBREL_PROVIDER_TIMEOUT_MS", "3000"}};
}

}  // namespace nimbrel::testing

// nimbrel-server started by a benchmark on one scenario, reached as its
// default user (SUPERVISOR) through a private shares root; stopped and
// unmounted again however the run ends. Control() is its control socket
// (faults such as a slow link: "fault SERVER delay 20").
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace nimbrel::bench {

class ScaleDaemon {
public:
    // exe: the nimbrel-server program; extra: arguments after the usual ones.
    ScaleDaemon(const std::string& exe, const std::string& scenario, std::string server,
                std::vector<std::string> extra = {})
        : server_(std::move(server)) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        shares_ = root_ + "/shares";
        std::filesystem::create_directories(shares_);
        std::vector<std::string> args = {exe, "--shares", shares_, "--scenario", scenario, "--state",
                                         root_ + "/state", "--control-socket", Control(), "--no-datagrams",
                                         "--no-provider", "--default-user", "SUPERVISOR"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* out = std::freopen((root_ + "/daemon.log").c_str(), "w", stdout);
            (void)out;
            ::dup2(::fileno(stdout), 2);
            // The benchmark works as the daemon's checked default user.
            ::setenv("NIMBREL_DEFAULT_PASSWORD", "NIMBREL", 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        struct stat st;
        for (int i = 0; i < 300 && ::stat(File().c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up_ = ::stat(File().c_str(), &st) == 0;
        ::setenv("NIMBREL_SHARES_ROOT", shares_.c_str(), 1);
    }
    ~ScaleDaemon() {
        StopDaemon(pid_, shares_);
        ::unsetenv("NIMBREL_SHARES_ROOT");
        std::filesystem::remove_all(root_);
    }
    ScaleDaemon(const ScaleDaemon&) = delete;
    ScaleDaemon& operator=(const ScaleDaemon&) = delete;

    bool Up() const { return up_; }
    std::string File() const { return shares_ + "/" + server_ + "/SYS/$NETMGT$.QDX"; }
    std::string Control() const { return root_ + "/control.sock"; }

private:
    std::string server_, root_, shares_;
    pid_t pid_ = -1;
    bool up_ = false;
};

}  // namespace nimbrel::bench

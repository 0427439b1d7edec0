// A program the exporter's tests start (the exporter, Prometheus): its
// output goes to a file, and it is always stopped again, pass or fail.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel::testing {

// Runs a program as a forked child and keeps how it ended. The constructor forks and execs with
// stdout and stderr going to the log; Running reaps the child without blocking once it has exited,
// and Stop, which the destructor also calls, ends one that still runs. pid_ above zero means a
// child not yet reaped. Both methods set it to -1 after reaping, so a later call can't signal a
// pid the system has given to another process.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> args, const std::map<std::string, std::string>& env, const std::string& log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* out = std::freopen(log.c_str(), "w", stdout);
            // stderr shares stdout's open file and so its offset; opening the log twice would let
            // the two streams overwrite each other.
            if (out) ::dup2(::fileno(stdout), 2);
            ::clearenv();
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Death by a signal becomes 128 plus its number, as in a shell: SIGTERM (15) gives
            // 143.
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
        }
        return pid_ > 0;
    }
    // SIGTERM, then SIGKILL after ten seconds; the exit status.
    int Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // 500 rounds of 20 ms make the ten seconds. Running reaps the child and records its
            // status, which also ends the loop early.
            for (int i = 0; i < 500 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                exit_ = 128 + SIGKILL;
            }
        }
        return exit_;
    }

private:
    pid_t pid_ = -1;
    int exit_ = -1;
};

}  // namespace nimbrel::testing

// Runs the nimbrel command as its own process with a given environment and
// collects its exit status, output and error output.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace nimbrel::testing {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // Started at once; stdin is /dev/null unless input is given.
    CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& input = "");
    ~CliProcess();
    pid_t Pid() const { return pid_; }
    // Waits (bounded) until the error output holds text; false when it never came.
    bool WaitForErr(const std::string& text, int seconds = 30);
    void Signal(int signal);
    CliResult Finish(int seconds = 90);

private:
    void Drain(int timeoutMs);
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    CliResult result_;
};

// In a forked child: replaces the process with the command, in env alone
// (plus the sanitizer options of the test run).
[[noreturn]] void ExecCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);

CliResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& input = "");

}  // namespace nimbrel::testing

/*
 * Starts the command in a forked child with pipes on its three standard streams and gathers what
 * it writes until it ends. The constructor forks and hands over the input; WaitForErr and Finish
 * then take turns between draining the pipes and asking waitpid whether the child is gone. Once it
 * is reaped pid_ becomes -1, so that Signal and the destructor leave alone a number the system may
 * have given to another process. What was read while waiting stays in result_, which Finish
 * returns whole.
 */
#include "tests/cli/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/sanitizer.h"

namespace nimbrel::testing {

void ExecCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    const auto all = WithSanitizerOptions(env);
    ::clearenv();
    for (const auto& [k, v] : all) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<std::string> words = {NIMBREL_TEST_CLI};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so words must be complete before the first one
    // is taken: growing it later could move the strings.
    std::vector<char*> argv;
    for (auto& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const std::string& input) {
    int out[2], err[2], in[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The child must not keep in[1]: holding a write end of its own stdin, it would never see
        // the end of its input.
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) ::close(fd);
        ExecCli(args, env);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    if (!input.empty()) [[maybe_unused]] auto n = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

void CliProcess::Drain(int timeoutMs) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // One call takes at most 4096 bytes from each pipe, so the callers repeat it.
        if (n > 0) (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
        else fds[i].fd = -1;
    }
}

bool CliProcess::WaitForErr(const std::string& text, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (result_.err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Drain(100);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL (9) gives
            // 137.
            result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            // The child may have written the text and ended after the last read, so the pipes are
            // read once more before the answer.
            Drain(0);
            return result_.err.find(text) != std::string::npos;
        }
    }
    return true;
}

void CliProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

CliResult CliProcess::Finish(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0) {
        Drain(50);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
        } else if (std::chrono::steady_clock::now() > deadline) {
            // Bounded: a command that hangs fails the test instead of holding it.
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            // -2 tells a command that ran out of time from the -1 of one without any status.
            result_.exitCode = -2;
        }
    }
    // Whatever is left in the pipes after the end.
    for (int i = 0; i < 20; ++i) Drain(10);
    return result_;
}

CliResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& input) {
    CliProcess p(args, env, input);
    return p.Finish();
}

}  // namespace nimbrel::testing

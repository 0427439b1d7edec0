// A stop signal that lands after the prompt shows but before the wait for a
// key begins must still end the wait: the dialog is cancelled on the server
// only once the key read returns.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "cli/cli_error.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"

namespace nimbrel::cli {
namespace {

constexpr int kChildStuck = 99;

// The child's exit status, or -1 when it still waits after the bound (then killed).
int RunChild(int (*body)(), int boundMs) {
    int keys[2];
    if (::pipe(keys) != 0) return -2;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(keys[0], 0);
        ::_exit(body());
    }
    // The write end stays open: no key ever comes and the input never ends.
    ::close(keys[0]);
    int status = 0;
    for (int waited = 0; waited < boundMs; waited += 20) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ::close(keys[1]);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        }
        ::poll(nullptr, 0, 20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(keys[1]);
    return -1;
}

template <int Signal>
int KeyAfterTheSignal() {
    InstallInterruptHandler();
    ::raise(Signal);  // handled before the read starts, as in the race
    try {
        ReadKey("c=cancel ");
    } catch (const CliError& e) {
        return e.Code();
    }
    return kChildStuck;
}

TEST(TerminalKeys, AStopSignalBeforeTheWaitEndsIt) {
    EXPECT_EQ(RunChild(&KeyAfterTheSignal<SIGINT>, 5000), kExitInterrupted);
    EXPECT_EQ(RunChild(&KeyAfterTheSignal<SIGHUP>, 5000), kExitInterrupted);
    EXPECT_EQ(RunChild(&KeyAfterTheSignal<SIGQUIT>, 5000), kExitInterrupted);
}

}  // namespace
}  // namespace nimbrel::cli

#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "cli/cli_error.h"

namespace nimbrel::cli {

namespace {

volatile std::sig_atomic_t interruptCount = 0;

void OnInterrupt(int) {
    interruptCount = interruptCount + 1;
    if (interruptCount >= 2) ::_exit(kExitInterrupted);
    static const char note[] = "\ninterrupted: finishing and logging out (Ctrl-C again to quit at once)\n";
    // After a hang-up there may be no terminal left to write to; the write just fails.
    [[maybe_unused]] auto n = ::write(2, note, sizeof note - 1);
}

}  // namespace

void InstallInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a prompt waiting for a key returns so the terminal is restored.
    sa.sa_flags = 0;
    // A closed terminal or a quit key stops the call the same way, so that a
    // waiting jukebox dialog is still cancelled and the session logged out.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &sa, nullptr);
}

bool Interrupted() { return interruptCount > 0; }

void CheckInterrupted() {
    if (Interrupted()) throw InterruptedError();
}

void SleepInterruptible(int milliseconds) {
    constexpr int kSlice = 50;
    for (int waited = 0; waited < milliseconds; waited += kSlice) {
        CheckInterrupted();
        int step = milliseconds - waited < kSlice ? milliseconds - waited : kSlice;
        timespec ts{step / 1000, static_cast<long>(step % 1000) * 1000000L};
        ::nanosleep(&ts, nullptr);
    }
    CheckInterrupted();
}

}  // namespace nimbrel::cli

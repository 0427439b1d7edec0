#include "cli/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "cli/interrupt.h"

namespace nimbrel::cli {

namespace {

// Puts the terminal back however the read ends.
class TerminalMode {
public:
    explicit TerminalMode(tcflag_t clear) {
        saved_ = ::tcgetattr(0, &old_) == 0;
        if (!saved_) return;
        termios raw = old_;
        raw.c_lflag &= ~clear;
        if ((clear & ICANON) != 0) {
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
        }
        ::tcsetattr(0, TCSADRAIN, &raw);
    }
    ~TerminalMode() {
        if (saved_) ::tcsetattr(0, TCSADRAIN, &old_);
    }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

private:
    termios old_{};
    bool saved_ = false;
};

// One byte, or nullopt at end of input or once interrupted (Ctrl-C raises
// once the mode is restored). The stop signals stay blocked except inside
// ppoll, so one that comes after the prompt shows but before the wait begins
// still ends the wait instead of leaving it blocked on a key.
std::optional<char> ReadByte() {
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &old);
    std::optional<char> byte;
    for (;;) {
        if (Interrupted()) break;
        pollfd in{0, POLLIN, 0};
        if (::ppoll(&in, 1, nullptr, &old) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char c = 0;
        ssize_t n = ::read(0, &c, 1);
        if (n == 1) byte = c;
        if (n == 1 || n == 0 || errno != EINTR) break;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return byte;
}

}  // namespace

bool StdinIsTerminal() { return ::isatty(0) == 1; }
bool StderrIsTerminal() { return ::isatty(2) == 1; }

std::optional<std::string> ReadSecret(const std::string& prompt) {
    std::string line;
    bool ended = false;
    {
        // Echo goes off before the prompt shows: keys typed at once are not seen.
        TerminalMode mode(ECHO);
        std::cerr << prompt << std::flush;
        for (;;) {
            auto c = ReadByte();
            if (!c) {
                ended = true;
                break;
            }
            if (*c == '\n' || *c == '\r') break;
            line += *c;
        }
    }
    std::cerr << '\n';
    CheckInterrupted();
    if (ended && line.empty()) return std::nullopt;
    return line;
}

std::optional<char> ReadKey(const std::string& prompt) {
    std::optional<char> key;
    {
        TerminalMode mode(ICANON | ECHO);
        std::cerr << prompt << std::flush;
        key = ReadByte();
    }
    std::cerr << '\n';
    CheckInterrupted();
    return key;
}

}  // namespace nimbrel::cli

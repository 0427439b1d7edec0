#include "cli/terminal.h"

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

// One byte, or nullopt at end of input; Ctrl-C raises once the mode is restored.
std::optional<char> ReadByte() {
    for (;;) {
        char c = 0;
        ssize_t n = ::read(0, &c, 1);
        if (n == 1) return c;
        if (n == 0) return std::nullopt;
        if (errno != EINTR) return std::nullopt;
        if (Interrupted()) return std::nullopt;
    }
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

/*
 * Stands in for the windows the shared layers expect: each object installs itself globally on
 * construction and removes itself on destruction, so it must outlive the layers' use of it.
 * Messages go to stderr and are kept for the document, while event and wait calls are the points
 * where Ctrl-C takes effect.
 */
#include "cli/terminal_ui.h"

#include <ctime>
#include <iostream>

#include "cli/interrupt.h"

namespace nimbrel::cli {

TerminalUi::TerminalUi() { SetUserInterface(this); }
TerminalUi::~TerminalUi() { SetUserInterface(nullptr); }

int TerminalUi::MessageBox(const std::string& text, int style, const std::string& title) {
    std::string line = title.empty() ? text : title + ": " + text;
    messages_.push_back(line);
    std::cerr << "nimbrel: " << line << '\n';
    switch (style & 0xFF) {  // flags such as the default button change no answer
    case kStyleQuestionYesNo: return kAnswerNo;
    case kStyleInfoOkCancel:
    case kStyleInfoRetryCancel: return kAnswerCancel;
    default: return kAnswerOk;
    }
}

void TerminalUi::ShowWaitWindow(const std::optional<std::string>& text) {
    // Polling loops may show the same text again and again; only a changed text gets a new line.
    if (!text || *text == lastWait_) return;
    lastWait_ = *text;
    std::cerr << *text << '\n';
}

void TerminalUi::DoEvents() { CheckInterrupted(); }
bool TerminalUi::StopRequested() const { return Interrupted(); }

InterruptibleDialogClock::InterruptibleDialogClock() { SetDialogClock(this); }
InterruptibleDialogClock::~InterruptibleDialogClock() { SetDialogClock(nullptr); }

void InterruptibleDialogClock::Wait(int seconds) { SleepInterruptible(seconds * 1000); }

int InterruptibleDialogClock::SecondsSinceMidnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace nimbrel::cli

// The only way the plain layers reach the user. Each program installs a Qt
// implementation; tests install a scripted responder.
#pragma once

#include <optional>
#include <string>

namespace nimbrel {

// Message-box styles used by the programs (icon + buttons).
enum MessageStyle : int {
    kStyleOkOnly = 0,
    kStyleStop = 16,          // stop icon, OK
    kStyleQuestionYesNo = 36, // question icon, Yes / No
    kStyleExclamation = 48,   // exclamation icon, OK
    kStyleInformation = 64,   // information icon, OK
    kStyleInfoOkCancel = 65,  // information icon, OK / Cancel
    kStyleInfoRetryCancel = 69,
    // Added to a style: the second button (No, Cancel) is the default, so
    // that Enter on a destructive question harms nothing.
    kStyleDefaultButton2 = 256,
    // A destructive Yes / No question: No is the default.
    kStyleQuestionYesNoSafe = kStyleQuestionYesNo | kStyleDefaultButton2,
};

// Answers of a message box.
enum MessageAnswer : int {
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerAbort = 3,
    kAnswerRetry = 4,
    kAnswerIgnore = 5,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

// How far a long action has come, for the sign of life its window gives.
struct ActionProgress {
    std::string caption;   // what is being done (the window's title)
    long done = 0;         // rows so far
    long total = -1;       // -1 while not known
    bool stoppable = false;
    double seconds = 0;    // since the action began
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Modal; returns one of MessageAnswer.
    virtual int MessageBox(const std::string& text, int style, const std::string& title) = 0;
    // Modal text entry; nullopt when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                                const std::string& initial) = 0;
    // The program's status line (only the administrator shows one).
    virtual void ShowStatus(const std::string& text) = 0;
    // The waiting window: shown with a text, or hidden when the text is nullopt.
    virtual void ShowWaitWindow(const std::optional<std::string>& text) = 0;
    // Let pending window messages (paints, timers, clicks) run.
    virtual void DoEvents() = 0;
    // Long scans ask between requests whether the user asked them to stop
    // (the command line's Ctrl-C); they end early and the caller reports it.
    virtual bool StopRequested() const { return false; }
    // Busy state: hourglass pointer and mouse capture on or off.
    virtual void SetBusy(bool busy) = 0;
    // Between two requests of a long action: let the windows repaint and, once
    // it has run a second, show its progress (with Cancel when it may stop
    // half-way). True when the user asked it to stop.
    virtual bool ActionPulse(const ActionProgress&) { return false; }
    // The action is over: its progress goes away.
    virtual void ActionEnded() {}
};

// The installed interface; a silent default (every box answers OK / Cancel)
// until a program or a test installs its own.
UserInterface& Ui();
// Installs ui (not owned); nullptr restores the silent default.
void SetUserInterface(UserInterface* ui);

}  // namespace nimbrel

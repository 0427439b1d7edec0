// The plain layers' messages and waiting texts, shown as lines on stderr.
// Nothing here asks a question: boxes with choices take the safe answer
// (Cancel, No); a layer that needs a real choice is driven by the verbs.
#pragma once

#include <string>
#include <vector>

#include "common/ui.h"
#include "netmgt/dialog_screens.h"

namespace nimbrel::cli {

class TerminalUi : public UserInterface {
public:
    TerminalUi();   // installs itself
    ~TerminalUi() override;

    int MessageBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void ShowStatus(const std::string&) override {}
    void ShowWaitWindow(const std::optional<std::string>& text) override;
    void DoEvents() override;
    bool StopRequested() const override;
    void SetBusy(bool) override {}

    // Messages the layers showed during the call, for the JSON document.
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
    std::string lastWait_;
};

// The pause between dialog polls, cut short by Ctrl-C.
class InterruptibleDialogClock : public DialogClock {
public:
    InterruptibleDialogClock();
    ~InterruptibleDialogClock() override;
    void Wait(int seconds) override;
    int SecondsSinceMidnight() override;
};

}  // namespace nimbrel::cli

// Test stand-in for the user: records every box shown and answers from a
// queue the test fills. A box with no queued answer fails the test.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/ui.h"

namespace nimbrel::testing {

struct ShownBox {
    std::string text;
    int style;  // icon and buttons, without kStyleDefaultSecond
    std::string title;
    int defaultAnswer = 0;  // what Enter would answer
};

class ScriptedUi : public UserInterface {
public:
    ScriptedUi();   // installs itself
    ~ScriptedUi() override;  // restores the silent default

    void QueueAnswer(int answer) { answers_.push_back(answer); }
    void QueueInput(std::optional<std::string> input) { inputs_.push_back(std::move(input)); }

    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    const std::vector<std::string>& StatusLines() const { return status_; }
    const std::vector<std::optional<std::string>>& WaitTexts() const { return waits_; }
    int DoEventsCalls() const { return doEvents_; }
    bool Busy() const { return busy_; }
    int BusyChanges() const { return busyChanges_; }

    int MessageBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& initial) override;
    void ShowStatus(const std::string& text) override { status_.push_back(text); }
    void ShowWaitWindow(const std::optional<std::string>& text) override { waits_.push_back(text); }
    void DoEvents() override { ++doEvents_; }
    void SetBusy(bool busy) override { busy_ = busy; ++busyChanges_; }

private:
    std::deque<int> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<ShownBox> boxes_;
    std::vector<std::string> status_;
    std::vector<std::optional<std::string>> waits_;
    int doEvents_ = 0;
    bool busy_ = false;
    int busyChanges_ = 0;
};

}  // namespace nimbrel::testing

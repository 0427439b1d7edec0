// The user, scripted for QtTest: records every box and answers from a queue.
// A box with no answer queued is recorded as unexpected and answered Cancel;
// the tests check that list in cleanup().
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/ui.h"

namespace nimbrel::testing {

struct Box {
    std::string text;
    int style;
    std::string title;
};

class QtScriptedUi : public UserInterface {
public:
    QtScriptedUi() { SetUserInterface(this); }
    ~QtScriptedUi() override { SetUserInterface(nullptr); }

    void QueueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<std::string>& Unexpected() const { return unexpected_; }
    void Reset() {
        answers_.clear();
        boxes_.clear();
        unexpected_.clear();
    }

    int MessageBox(const std::string& text, int style, const std::string& title) override {
        boxes_.push_back({text, style, title});
        if (answers_.empty()) {
            unexpected_.push_back(text);
            return kAnswerCancel;
        }
        int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string&, const std::string&) override {
        unexpected_.push_back(prompt);
        return std::nullopt;
    }
    void ShowStatus(const std::string&) override {}
    void ShowWaitWindow(const std::optional<std::string>&) override {}
    void DoEvents() override {}
    void SetBusy(bool) override {}

private:
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    std::vector<std::string> unexpected_;
};

}  // namespace nimbrel::testing

// The user, scripted for QtTest: records every box and answers from a queue.
// A box with no answer queued is recorded as unexpected and answered Cancel;
// the tests check that list in cleanup().
#pragma once

#include <deque>
#include <functional>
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

    // whileOpen runs while the box is on the screen, before the answer is
    // given: the place to let the timer and the servers move under it.
    void QueueAnswer(int answer, std::function<void()> whileOpen = {}) {
        answers_.push_back({answer, std::move(whileOpen)});
    }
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
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        if (a.whileOpen) a.whileOpen();
        return a.answer;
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
    struct Answer {
        int answer;
        std::function<void()> whileOpen;
    };
    std::deque<Answer> answers_;
    std::vector<Box> boxes_;
    std::vector<std::string> unexpected_;
};

}  // namespace nimbrel::testing

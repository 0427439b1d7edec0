// The user, scripted for QtTest: records every box and answers from a queue.
// A box with no answer queued is recorded as unexpected and answered Cancel;
// the tests check that list in cleanup().
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ui.h"

namespace nimbrel::testing {

struct Box {
    std::string text;
    int style;  // icon and buttons, without kStyleDefaultSecond
    std::string title;
    int defaultAnswer = 0;  // what Enter would answer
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
    // Runs while the next box is open, before it is answered: the world may
    // move under a question (a server that changes, answers or vanishes).
    void WhileNextBoxIsOpen(std::function<void(const Box&)> hook) { hooks_.push_back(std::move(hook)); }
    const std::vector<std::optional<std::string>>& WaitTexts() const { return waits_; }
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<std::string>& Unexpected() const { return unexpected_; }
    void Reset() {
        answers_.clear();
        boxes_.clear();
        unexpected_.clear();
        hooks_.clear();
        waits_.clear();
    }

    int MessageBox(const std::string& text, int style, const std::string& title) override {
        boxes_.push_back({text, StyleWithoutDefault(style), title, DefaultAnswer(style)});
        if (!hooks_.empty()) {
            auto hook = std::move(hooks_.front());
            hooks_.pop_front();
            hook(boxes_.back());
        }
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
    void ShowWaitWindow(const std::optional<std::string>& text) override { waits_.push_back(text); }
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
    std::deque<std::function<void(const Box&)>> hooks_;
    std::vector<std::optional<std::string>> waits_;
};

}  // namespace nimbrel::testing

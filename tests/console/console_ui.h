// The user of the console, scripted for QtTest: every box is recorded and
// answered from a queue; an answer may carry a hook that runs while its box
// is open (the world moves on under a question). A box or input box with
// nothing queued is recorded as unexpected; tests check that in cleanup().
// DoEvents runs the Qt event loop and then the test's yield hook, so a test
// can change the simulator in the middle of a long fill.
#pragma once

#include <QApplication>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ui.h"

namespace nimbrel::testing {

struct ConsoleBox {
    std::string text;
    int style;
    std::string title;
};

class ConsoleUi : public UserInterface {
public:
    ConsoleUi() { SetUserInterface(this); }
    ~ConsoleUi() override { SetUserInterface(nullptr); }

    void Answer(int answer, std::function<void()> whileOpen = {}) { answers_.push_back({answer, std::move(whileOpen)}); }
    void Input(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }
    std::function<void()> onDoEvents;

    const std::vector<ConsoleBox>& Boxes() const { return boxes_; }
    const std::vector<std::string>& Unexpected() const { return unexpected_; }
    const std::vector<std::string>& Prompts() const { return prompts_; }
    int BusyDepth() const { return busy_; }
    void Reset() {
        answers_.clear();
        inputs_.clear();
        boxes_.clear();
        unexpected_.clear();
        prompts_.clear();
        onDoEvents = nullptr;
    }

    int MessageBox(const std::string& text, int style, const std::string& title) override {
        boxes_.push_back({text, style, title});
        if (answers_.empty()) {
            unexpected_.push_back(text);
            return kAnswerCancel;
        }
        auto a = std::move(answers_.front());
        answers_.pop_front();
        if (a.whileOpen) a.whileOpen();
        return a.answer;
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string&, const std::string&) override {
        prompts_.push_back(prompt);
        if (inputs_.empty()) {
            unexpected_.push_back(prompt);
            return std::nullopt;
        }
        auto v = inputs_.front();
        inputs_.pop_front();
        return v;
    }
    void ShowStatus(const std::string&) override {}
    void ShowWaitWindow(const std::optional<std::string>&) override {}
    void DoEvents() override {
        QApplication::processEvents();
        if (onDoEvents) {
            auto hook = onDoEvents;  // a hook may clear itself
            hook();
        }
    }
    void SetBusy(bool busy) override { busy_ += busy ? 1 : -1; }

private:
    struct Queued {
        int answer;
        std::function<void()> whileOpen;
    };
    std::deque<Queued> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<ConsoleBox> boxes_;
    std::vector<std::string> unexpected_;
    std::vector<std::string> prompts_;
    int busy_ = 0;
};

}  // namespace nimbrel::testing

/*
 * Answers message and input boxes from queues in first-in, first-out order, recording each box
 * before its answer is looked up, so an unexpected one is recorded too.
 */
#include "tests/support/scripted_ui.h"

#include <gtest/gtest.h>

namespace nimbrel::testing {

ScriptedUi::ScriptedUi() { SetUserInterface(this); }
ScriptedUi::~ScriptedUi() { SetUserInterface(nullptr); }

int ScriptedUi::MessageBox(const std::string& text, int style, const std::string& title) {
    boxes_.push_back({text, StyleWithoutDefault(style), title, DefaultAnswer(style)});
    if (answers_.empty()) {
        // ADD_FAILURE does not stop the test, so the caller still needs an answer and gets Cancel.
        ADD_FAILURE() << "unexpected message box: [" << title << "] " << text;
        return kAnswerCancel;
    }
    int a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedUi::InputBox(const std::string& prompt, const std::string& title,
                                                const std::string&) {
    // An input box has no style; -1 marks it among the recorded boxes.
    boxes_.push_back({prompt, -1, title});
    if (inputs_.empty()) {
        ADD_FAILURE() << "unexpected input box: [" << title << "] " << prompt;
        return std::nullopt;
    }
    auto v = inputs_.front();
    inputs_.pop_front();
    return v;
}

}  // namespace nimbrel::testing

/*
 * Keeps the pointer to the installed user interface and supplies a silent one that answers without
 * showing anything, so that callers of Ui() work before a program has installed its windows.
 */
#include "common/ui.h"

namespace nimbrel {
namespace {

// Until a program installs its windows, boxes answer as if closed at once.
class SilentUi : public UserInterface {
public:
    int MessageBox(const std::string&, int style, const std::string&) override {
        // The low four bits hold the button set: 36 gives 4 and answers No, 48 gives 0 and answers
        // OK, 65 gives 1 and answers Cancel.
        return (style & 0x0F) == 4 ? kAnswerNo : ((style & 0x0F) == 0 ? kAnswerOk : kAnswerCancel);
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void ShowStatus(const std::string&) override {}
    void ShowWaitWindow(const std::optional<std::string>&) override {}
    void DoEvents() override {}
    void SetBusy(bool) override {}
};

SilentUi g_silent;
// Never null, since SetUserInterface turns nullptr into g_silent; Ui() relies on this and
// dereferences without a check.
UserInterface* g_ui = &g_silent;

}  // namespace

int DefaultAnswer(int style) {
    const bool second = (style & kStyleDefaultSecond) != 0;
    switch (style & 0x0F) {
        case 1: return second ? kAnswerCancel : kAnswerOk;
        case 2: return second ? kAnswerRetry : kAnswerAbort;
        case 3: return second ? kAnswerNo : kAnswerYes;
        case 4: return second ? kAnswerNo : kAnswerYes;
        case 5: return second ? kAnswerCancel : kAnswerRetry;
        default: return kAnswerOk;
    }
}

UserInterface& Ui() { return *g_ui; }
void SetUserInterface(UserInterface* ui) { g_ui = ui ? ui : &g_silent; }

}  // namespace nimbrel

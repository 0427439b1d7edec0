// The Qt face of the UI interface, and the window helpers that need widgets.
#pragma once

#include <QPointer>
#include <QWidget>

#include "common/qt/action_progress.h"
#include "common/ui.h"

class QLabel;

namespace nimbrel {

class QtUserInterface : public UserInterface {
public:
    // status: the label that ShowStatus writes to (the administrator's), or nullptr.
    explicit QtUserInterface(QLabel* status = nullptr);
    ~QtUserInterface() override;

    void SetStatusLabel(QLabel* status);

    int MessageBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& initial) override;
    void ShowStatus(const std::string& text) override;
    void ShowWaitWindow(const std::optional<std::string>& text) override;
    void DoEvents() override;
    void SetBusy(bool busy) override;
    bool ActionPulse(const ActionProgress& progress) override { return pulse_.Pulse(progress); }
    void ActionEnded() override { pulse_.End(); }

private:
    QtActionPulse pulse_;
    QPointer<QLabel> status_;
    QPointer<QWidget> wait_;
    QPointer<QWidget> captured_;
};

// Moves the window to the middle of its screen, keeping its size.
void CenterForm(QWidget* window);
// Gives the window and every control in it the system's interface font face,
// keeping sizes and styles.
void ApplyDisplayFont(QWidget* window);
// Sets a caption from the text bank only when the text is not empty.
void ApplyCaption(QWidget* widget, int textId);

// Qt's own texts (line-edit menus, dialogs we do not word ourselves) follow
// the chosen bank: its translation is installed under the Japanese bank and
// removed under the English one. Returns whether a translation is installed.
bool FollowTextBankInQt();

}  // namespace nimbrel

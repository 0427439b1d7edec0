// The Qt side of a long action (common/long_action.h): window messages run
// between its requests; after a second a small window shows how far it has
// come, with Cancel when the action may stop half-way. While that window is
// up it is the only one that takes input, so no second action can start;
// before it appears, input waits and only paints, timers and posted events run.
#pragma once

#include <QDialog>
#include <QPointer>

#include "common/ui.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nimbrel {

// frmProgress: what is being done, rows so far or a bar, Cancel.
class ActionProgressForm : public QDialog {
    Q_OBJECT

public:
    explicit ActionProgressForm(QWidget* parent = nullptr);
    void Show(const ActionProgress& progress);
    bool StopAsked() const { return stopAsked_; }

    QLabel* lblProgress = nullptr;
    QProgressBar* barProgress = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    // Escape and the close box mean Cancel, when there is one.
    void reject() override;

private:
    bool stopAsked_ = false;
};

class QtActionPulse {
public:
    ~QtActionPulse();
    bool Pulse(const ActionProgress& progress);
    void End();
    ActionProgressForm* Window() const { return window_; }

private:
    QPointer<ActionProgressForm> window_;
    QObject* closeGuard_ = nullptr;
};

}  // namespace nimbrel

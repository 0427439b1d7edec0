#include "common/qt/action_progress.h"

#include <QApplication>

#include <algorithm>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/qt_ui.h"
#include "common/texts.h"

namespace nimbrel {

namespace {

constexpr int kTextCancel = 257;
constexpr int kTextSoFar = 282;
constexpr double kShowAfterSeconds = 1.0;

// While an action runs, no window but the progress window closes: the
// action's window must outlive the requests it is making.
class CloseGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !watched->isWidgetType()) return false;
        if (qobject_cast<ActionProgressForm*>(watched)) return false;
        event->ignore();
        return true;
    }
};

}  // namespace

ActionProgressForm::ActionProgressForm(QWidget* parent) : QDialog(parent) {
    setObjectName("frmProgress");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName("lblProgress");
    barProgress = new QProgressBar(this);
    barProgress->setObjectName("barProgress");
    barProgress->hide();
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    ApplyCaption(cmdCancel, kTextCancel);
    layout->addWidget(lblProgress);
    layout->addWidget(barProgress);
    layout->addWidget(cmdCancel, 0, Qt::AlignHCenter);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        stopAsked_ = true;
        cmdCancel->setEnabled(false);
    });
    setMinimumWidth(300);
}

void ActionProgressForm::Show(const ActionProgress& progress) {
    if (!progress.caption.empty()) setWindowTitle(QString::fromStdString(progress.caption));
    cmdCancel->setVisible(progress.stoppable);
    if (progress.total > 0) {
        barProgress->setRange(0, static_cast<int>(progress.total));
        barProgress->setValue(static_cast<int>(std::min(progress.done, progress.total)));
        barProgress->show();
    } else {
        barProgress->hide();
    }
    lblProgress->setText(QString::fromStdString(LoadText(kTextSoFar, {{"|1", std::to_string(progress.done)}})));
    if (!isVisible()) {
        adjustSize();
        show();
        CenterForm(this);
    }
}

void ActionProgressForm::reject() {
    if (cmdCancel->isVisible() && cmdCancel->isEnabled()) cmdCancel->click();
}

QtActionPulse::~QtActionPulse() { End(); }

bool QtActionPulse::Pulse(const ActionProgress& progress) {
    if (!closeGuard_) closeGuard_ = new CloseGuard;
    if (progress.seconds >= kShowAfterSeconds) {
        if (!window_) {
            QWidget* owner = QApplication::activeWindow();
            window_ = new ActionProgressForm(owner);
            if (owner) window_->setWindowTitle(owner->windowTitle());
            // The busy state's mouse capture would keep Cancel from being clicked.
            if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        }
        window_->Show(progress);
    }
    // Until the progress window holds the input, clicks and keys wait for the action's end.
    // Only here, where the action's own code is not running, is a close refused
    // (a box the action shows itself still closes).
    qApp->installEventFilter(closeGuard_);
    QApplication::processEvents(window_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    qApp->removeEventFilter(closeGuard_);
    return window_ && window_->StopAsked();
}

void QtActionPulse::End() {
    delete window_;
    delete closeGuard_;
    closeGuard_ = nullptr;
}

}  // namespace nimbrel

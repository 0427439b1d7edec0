// The window of the program that opened the console (the administrator's
// main window, in another process). A window of one process cannot own a
// window of another on this desktop; where the platform knows foreign
// windows (X11) the console's prompts that have no window of their own to
// sit on are made transient for the caller's window, and every prompt and
// the console window are raised and activated when they show, so that none
// opens behind the caller.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <string>

namespace nimbrel::console {

class CallerWindow : public QObject {
public:
    // Watches the windows of the application from now on.
    CallerWindow();
    ~CallerWindow() override;

    // The caller's native window id as decimal text (QWidget::winId); text
    // that is not a number is refused with false and forgets the window.
    bool SetWindowId(const std::string& id);
    const std::string& WindowId() const { return id_; }
    // The caller's window: one of this process with that id, else a foreign
    // window where the platform offers them; null when neither.
    QWindow* Window() const { return window_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string id_;
    QPointer<QWindow> window_;
    std::unique_ptr<QWindow> foreign_;
};

}  // namespace nimbrel::console

#include "console/caller_window.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace nimbrel::console {

namespace {

QWindow* WindowOfThisProcess(WId id) {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == id) return w;
    return nullptr;
}

// A prompt: a dialog, as message boxes, input boxes and the wait window are.
bool IsPrompt(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Dialog || type == Qt::Sheet;
}

}  // namespace

CallerWindow::CallerWindow() { qApp->installEventFilter(this); }

CallerWindow::~CallerWindow() {
    if (qApp) qApp->removeEventFilter(this);
}

bool CallerWindow::SetWindowId(const std::string& id) {
    window_ = nullptr;
    foreign_.reset();
    id_.clear();
    bool ok = false;
    const qulonglong value = QString::fromStdString(id).toULongLong(&ok);
    if (!ok || value == 0) return false;
    id_ = id;
    const WId wid = static_cast<WId>(value);
    if (QWindow* own = WindowOfThisProcess(wid)) {
        window_ = own;
    } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Other platforms have no foreign windows (fromWinId would only warn).
        foreign_.reset(QWindow::fromWinId(wid));
        window_ = foreign_.get();
    }
    return true;
}

bool CallerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && !IsPrompt(*widget)) return false;  // tool tips, menus, popups
    // Shown before the platform maps the window: the hint is there at the map.
    if (IsPrompt(*widget) && !widget->parentWidget() && window_ && widget->windowHandle() &&
        !widget->windowHandle()->transientParent())
        widget->windowHandle()->setTransientParent(window_.data());
    QPointer<QWidget> shown(widget);
    QTimer::singleShot(0, widget, [shown] {
        if (!shown || !shown->isVisible()) return;
        shown->raise();
        shown->activateWindow();
    });
    return false;
}

}  // namespace nimbrel::console

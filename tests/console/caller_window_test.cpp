// The console's prompts go over the window of the program that opened it.
// Offscreen the caller's window is a plain window of this process (as
// Quillon's is to the console: no widget of ours to be parented to); on X11
// the same id names a foreign window.
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <string>

#include "common/qt/qt_ui.h"
#include "console/caller_window.h"

using namespace nimbrel;

namespace {

// What a prompt looked like while it was open.
struct Seen {
    bool found = false;
    QWindow* transientParent = nullptr;
    bool active = false;
};

// Waits inside the prompt's own loop for a top-level dialog, notes its state
// once it had a chance to come up, then closes it.
void WatchPrompt(Seen& seen) {
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [&seen, poll, tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog && ++*tries < 200) return;
        if (dialog && !dialog->isActiveWindow() && ++*tries < 200) return;
        poll->stop();
        poll->deleteLater();
        if (!dialog) return;
        seen.found = true;
        seen.transientParent = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
        seen.active = dialog->isActiveWindow();
        if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    });
    poll->start(20);
}

}  // namespace

class CallerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void promptsGoOverTheCallersWindow_data() {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("message box") << "message";
        QTest::newRow("input box") << "input";
    }
    void promptsGoOverTheCallersWindow() {
        QFETCH(QString, prompt);
        QWindow caller;
        caller.resize(300, 200);
        caller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caller));
        console::CallerWindow link;
        QVERIFY(link.SetWindowId(std::to_string(caller.winId())));
        QCOMPARE(link.Window(), &caller);
        caller.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &caller);

        QtUserInterface ui;
        Seen seen;
        WatchPrompt(seen);
        if (prompt == "message") ui.MessageBox("The console asks", 4, "Corvane");
        else ui.InputBox("Please enter a new user name:", "Corvane", "");
        QVERIFY(seen.found);
        QCOMPARE(seen.transientParent, &caller);
        QVERIFY(seen.active);
    }

    // The wait window shows while the console loads, before its own window.
    void waitWindowGoesOverTheCallersWindow() {
        QWindow caller;
        caller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caller));
        console::CallerWindow link;
        QVERIFY(link.SetWindowId(std::to_string(caller.winId())));
        QtUserInterface ui;
        ui.ShowWaitWindow(std::string("Please wait"));
        QWidget* wait = QApplication::activeWindow();
        QTRY_VERIFY((wait = QApplication::activeWindow()) != nullptr);
        QVERIFY(wait->windowHandle());
        QCOMPARE(wait->windowHandle()->transientParent(), &caller);
        ui.ShowWaitWindow(std::nullopt);
    }

    // Ids that name no window are refused and leave no window behind.
    void unusableIdsAreRefused() {
        console::CallerWindow link;
        for (const char* id : {"", "abc", "0", "-3", "12x"}) {
            QVERIFY2(!link.SetWindowId(id), id);
            QCOMPARE(link.Window(), nullptr);
            QCOMPARE(link.WindowId(), std::string());
        }
        // A number of no window here: kept (the console passes it on), no window offscreen.
        QVERIFY(link.SetWindowId("4242"));
        QCOMPARE(link.WindowId(), std::string("4242"));
        QCOMPARE(link.Window(), nullptr);
    }
};

QTEST_MAIN(CallerWindowTest)
#include "caller_window_test.moc"

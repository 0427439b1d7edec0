// The user windows on a slow link (the simulated server's fault delay on
// every access, in process): the event loop keeps running while a list fills,
// Cancel keeps the rows read so far and leaves the channel in step, and an
// action past its bound ends with one message.
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "admin/accounts/user_info.h"
#include "admin/accounts/user_list.h"
#include "admin/core/global.h"
#include "admin/modal.h"
#include "admin/texts_table.h"
#include "common/long_action.h"
#include "common/qt/action_progress.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "tests/admin/accounts_world.h"
#include "tests/ipsetter/qt_scripted_ui.h"

using namespace nimbrel;
using namespace nimbrel::admin;
using nimbrel::testing::AccountsWorld;

namespace {

constexpr int kExtraUsers = 40;
constexpr int kAllUsers = kExtraUsers + 5;  // and SUPERVISOR, ADMIN, JOE, ANN, JO
constexpr int kSlowLinkMs = 20;

// The scripted user with the real progress window and event loop under the actions.
class SlowLinkUi : public nimbrel::testing::QtScriptedUi {
public:
    bool ActionPulse(const ActionProgress& progress) override { return pulse.Pulse(progress); }
    void ActionEnded() override { pulse.End(); }
    QtActionPulse pulse;
};

// Paints are counted: a window that cannot repaint shows none.
class PaintProbe : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

bool HasBoxStartingWith(const nimbrel::testing::QtScriptedUi& ui, const std::string& start) {
    return std::any_of(ui.Boxes().begin(), ui.Boxes().end(),
                       [&](const nimbrel::testing::Box& b) { return b.text.rfind(start, 0) == 0; });
}

}  // namespace

class ResponsiveTest : public QObject {
    Q_OBJECT

private:
    AccountsWorld world;
    SlowLinkUi ui;

    void SlowLink(int ms) {
        sim::Faults f = world.engine->GetFaults();
        f.delayMs = ms;
        world.engine->SetFaults(f);
    }

private slots:
    void initTestCase() {
        ClearTextTablesForTests();
        InstallTextTable(QuillonTexts());
    }
    void init() {
        ResetTraceForTests();
        world.Start();
        // More users than the server of the other tests, as the engine would hold them.
        sim::ServerSpec spec = testing::AccountsSpec();
        for (int i = 1; i <= kExtraUsers; ++i) {
            sim::DbObject o;
            o.name = "USER" + std::to_string(100 + i);
            o.type = sim::kObjectUser;
            spec.objects.push_back(o);
        }
        std::int16_t s = 1;
        NetMgt_ServerProtocolDisable(s);
        world.log.reset();
        world.channel.reset();  // its sessions are on the engine replaced here
        world.engine = std::make_unique<sim::ServerEngine>(spec, world.clock);
        QVERIFY(world.LoginAs("SUPERVISOR"));
        ServerStructure[1].UserName = "SUPERVISOR";
        IsSupervisor = -1;
        UserListReadsHomeDirectories = true;
        ui.Reset();
    }
    void cleanup() {
        SetActionBoundForTests(0);
        SetModalDriverForTests(nullptr);
        world.Stop();
        UserListReadsHomeDirectories = false;
        QVERIFY(!ActionRunning());
        QVERIFY(TraceStack().empty());
    }

    // A timer and a paint run while the list fills: both are seen before the
    // fill's last request, and the list still ends complete.
    void eventsRunWhileTheListFills() {
        SlowLink(kSlowLinkMs);
        PaintProbe probe;
        probe.resize(50, 50);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        std::int64_t readsAtTick = -1, readsAtPaint = -1;
        int paintsAtTick = 0;
        QTimer::singleShot(150, [&] {
            readsAtTick = world.channel->Reads();
            paintsAtTick = probe.paints;
            probe.update();
            QTimer::singleShot(150, [&] {
                if (probe.paints > paintsAtTick) readsAtPaint = world.channel->Reads();
            });
        });
        UserListForm list;
        const std::int64_t readsAtEnd = world.channel->Reads();
        QCOMPARE(list.List()->count(), kAllUsers);
        QVERIFY2(readsAtTick > 0 && readsAtTick < readsAtEnd, "the timer did not run while the list filled");
        QVERIFY2(readsAtPaint > 0 && readsAtPaint < readsAtEnd, "the window did not repaint while the list filled");
        QVERIFY(ui.Unexpected().empty());
    }

    // Escape on the progress window (a key the user presses) or Cancel stops
    // the fill: the names found so far are shown (home directories not read
    // yet stay blank), and the next requests on the channel get their own
    // answers.
    void cancelKeepsTheRowsSoFar_data() {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("whileScanning");
        QTest::newRow("Escape while scanning") << 1300 << true << true;
        QTest::newRow("Cancel while reading home directories") << 2900 << false << false;
    }
    void cancelKeepsTheRowsSoFar() {
        QFETCH(int, afterMs);
        QFETCH(bool, byKey);
        QFETCH(bool, whileScanning);
        SlowLink(kSlowLinkMs);
        bool pressed = false;
        QTimer::singleShot(afterMs, [&] {
            ActionProgressForm* progress = ui.pulse.Window();
            if (!progress || !progress->isVisible() || !progress->cmdCancel->isVisible()) return;
            if (byKey) QTest::keyClick(progress, Qt::Key_Escape);
            else QTest::mouseClick(progress->cmdCancel, Qt::LeftButton);
            pressed = true;
        });
        UserListForm list;
        QVERIFY2(pressed, "no progress window with Cancel was up");
        const int kept = list.List()->count();
        QCOMPARE(static_cast<int>(UserCount), kept);
        int homesRead = 0;
        for (int i = 1; i <= UserCount; ++i) homesRead += UserList[i].HomeDirectory.size() == kHomeDirectoryCharacters;
        if (whileScanning) {
            QVERIFY2(kept > 0 && kept < kAllUsers, qPrintable(QString::number(kept)));
            QCOMPARE(homesRead, 0);
        } else {
            QCOMPARE(kept, kAllUsers);
            QVERIFY2(homesRead > 0 && homesRead < kAllUsers, qPrintable(QString::number(homesRead)));
        }
        QVERIFY(!HasBoxStartingWith(ui, LoadText(1847)));  // "no user" is not said of a stopped list
        SlowLink(0);
        NetMgt_GetUserList(SelectedServer);
        QCOMPARE(static_cast<int>(UserCount), kAllUsers);
        QVERIFY(ui.Unexpected().empty());
    }

    // Past its bound a list keeps what it read and says so once; a window
    // that must be read whole (the user's information) ends with one error.
    void anActionEndsAtItsBound_data() {
        QTest::addColumn<bool>("userInfo");
        QTest::newRow("user list") << false;
        QTest::newRow("user information") << true;
    }
    void anActionEndsAtItsBound() {
        QFETCH(bool, userInfo);
        UserListForm list;
        QCOMPARE(list.List()->count(), kAllUsers);
        SlowLink(50);
        SetActionBoundForTests(1000);
        int shown = 0;
        SetModalDriverForTests([&](QDialog& dialog) {
            ++shown;
            dialog.reject();
        });
        if (userInfo) {
            list.List()->setCurrentRow(list.List()->count() - 1);
            list.List()->item(list.List()->count() - 1)->setSelected(true);
            list.c3dEdit_Click();
            QCOMPARE(shown, 0);  // the window never opened half-read
            QCOMPARE(ui.Boxes().size(), std::size_t{1});
            QCOMPARE(ui.Boxes().front().text.find(ActionOverdueText()) != std::string::npos, true);
            ui.Reset();
        } else {
            ui.QueueAnswer(kAnswerOk);
            list.FormEnabled();
            QCOMPARE(ui.Boxes().size(), std::size_t{1});
            const int kept = list.List()->count();
            QVERIFY(kept > 0 && kept < kAllUsers);
            QCOMPARE(ui.Boxes().front().text,
                     LoadText(281, {{"|1", "1"}, {"|2", std::to_string(kept)}}));
        }
        QVERIFY(ui.Unexpected().empty());
    }
};

QTEST_MAIN(ResponsiveTest)
#include "responsive_test.moc"

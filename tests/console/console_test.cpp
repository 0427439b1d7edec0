// frmRemoteConsole in this process against nimbrel-server on loopback (frozen
// clock, default scenario): load paths, the states the server records, the
// timer's refresh rules, the information labels, the users list, reboot and
// bad input. Boxes are answered by ConsoleUi; timer ticks are "clicked".
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QScreen>
#include <QtTest>

#include <map>

#include "common/texts.h"
#include "console/console_grid.h"
#include "console/remote_console_form.h"
#include "console/texts_table.h"
#include "console/user_columns.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"
#include "tests/console/console_fixture.h"

using namespace nimbrel;
using namespace nimbrel::testing;
using console::RemoteConsoleForm;

namespace {

// A missing label gives a text that names it, so a comparison fails with a readable message
// instead of a crash on a null pointer. Where the caller uses toInt, that text counts as 0.
QString Label(RemoteConsoleForm* form, const char* name) {
    QLabel* l = form->InfoLabel(name);
    return l ? l->text() : QString("<no %1>").arg(name);
}

// "connection=N state=S" lines of the console states of a server.
QStringList States(ConsoleWorld& world, const std::string& server) {
    // The lines keep the order of the daemon's answer, and the tests take the newest state from
    // the end of the list.
    QStringList out;
    for (const auto& line : world.ControlLines("console-states " + server)) out << QString::fromStdString(line);
    return out;
}

// Counts every connection the server holds, those of the scenario as well as the console's own.
// Tests therefore compare against an earlier count or the grid, not against a fixed number.
int SessionCount(ConsoleWorld& world, const std::string& server) {
    return static_cast<int>(world.ControlLines("sessions " + server).size());
}

// Counts the transfers a window makes.
class Counting : public ChannelBackend {
public:
    // Keeps only a reference, so the wrapped backend must outlive this object.
    explicit Counting(ChannelBackend& inner) : inner_(inner) {}
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t h, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        // Counted before the call is passed on, so a transfer that fails counts too. Open, Flush
        // and Close are not counted.
        ++transfers;
        return inner_.ReadAt(h, offset, out, error);
    }
    std::int64_t WriteAt(std::int32_t h, std::uint32_t offset, std::span<const std::uint8_t> data, int& error) override {
        ++transfers;
        return inner_.WriteAt(h, offset, data, error);
    }
    void Flush(std::int32_t h) override { inner_.Flush(h); }
    int Close(std::int32_t h) override { return inner_.Close(h); }
    int transfers = 0;

private:
    ChannelBackend& inner_;
};

}  // namespace

// One daemon and one scripted user interface serve the whole run, while each test opens its own
// console. What a test changes on the server stays there for the next one, so tests disconnect the
// users they added, and cleanup() undoes the rest: the console, this process's connection, the
// address source and the faults on AURORA.
class ConsoleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleWorld> world;
    // Answers must be queued before the call that shows the box, because the load and the click
    // handlers run to their end before the test goes on.
    std::unique_ptr<ConsoleUi> ui;
    // Stays set after a console has ended itself, so a test can still read how many ends it asked
    // for.
    std::unique_ptr<OpenConsole> open;

    // Returns null when the console ended itself during the load. On a second call within a test
    // the new console is built before the old object is released, since the assignment comes last,
    // so close the first one beforehand.
    RemoteConsoleForm* Start(const std::string& server = "AURORA", const std::string& user = "SUPERVISOR",
                             const std::string& password = "NIMBREL") {
        open = StartConsole(server, kProtocolSmb, user, password);
        return open->Form();
    }

    // Calls the timer's handler directly, so no test has to wait for real time. A tick stands for
    // 10 seconds of the refresh rate: 18 ticks make the default 180.
    void Tick(RemoteConsoleForm* form, int times = 1) {
        for (int i = 0; i < times; ++i) form->TimerRemoteConsole_Timer();
    }

private slots:
    void initTestCase() {
        world = std::make_unique<ConsoleWorld>();
        // A failure here makes Qt Test skip the test functions, so none of them runs without a
        // daemon.
        QVERIFY2(world->Server().Running(), "nimbrel-server did not start");
        ui = std::make_unique<ConsoleUi>();
    }

    void cleanupTestCase() {
        ui.reset();
        world.reset();
    }

    // Starts from an empty script of answers and the first text bank, even when the test before
    // stopped halfway through.
    void init() {
        ui->Reset();
        SetTextBankOffsetForTests(0);
    }

    void cleanup() {
        // Goes first, because a waiting watcher may hold references to locals of the test that has
        // just ended.
        StopDialogWatchers();
        // A console that is still open is ended properly before its object is released. After a
        // failed check in a test this is the only place where that happens.
        if (open && open->object) open->object->ConsoleTerminate();
        open.reset();
        for (const auto& text : ui->Unexpected()) qWarning("unexpected box: %s", text.c_str());
        // Copied before the reset, because the list is compared only at the very end.
        const auto unexpected = ui->Unexpected();
        // Each test starts without a connection of this process (whatever that says).
        if (ServerStructure.size() > 1 && ServerStructure[1].Status != 0) DisconnectServer(1, -1);
        ui->Reset();
        ConsoleWorld::UseLoopbackAddress();
        // A test that turned reading off on AURORA relies on this line to turn it on again.
        world->Control("fault AURORA clear");
        // Must stay last: QCOMPARE returns from the function when it fails, and the steps above
        // would be skipped for the next test.
        QCOMPARE(unexpected, std::vector<std::string>{});
    }

    // ---- Load ----

    void loadPaths_data() {
        // "inputs" holds what is typed into the prompts, "okBoxes" how many message boxes are
        // answered with OK. A "lastText" of 0 means that the wording of the last box is not
        // checked.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<int>("okBoxes");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("lastText");
        QTest::addColumn<int>("bank");
        QTest::newRow("the connection succeeds") << "SUPERVISOR" << "NIMBREL" << QStringList{} << 0 << true << 0 << 0;
        QTest::newRow("the input box's user is tried")
            << "NOBODY" << "NIMBREL" << QStringList{"supervisor"} << 1 << true << 0 << 0;
        QTest::newRow("the input box's user is tried, Japanese bank")
            << "NOBODY" << "NIMBREL" << QStringList{"supervisor"} << 1 << true << 0 << int(kJapaneseBankOffset);
        // Two boxes, one for each refused name: first NOBODY, then nobody2 from the prompt.
        QTest::newRow("both connections fail")
            << "NOBODY" << "NIMBREL" << QStringList{"nobody2"} << 2 << false << 0 << 0;
        // The name and password are accepted here, so no prompt appears. The load stops at the
        // missing rights with text 1600.
        QTest::newRow("no supervisor rights") << "MARY" << "MARY" << QStringList{} << 1 << false << 1600 << 0;
    }

    void loadPaths() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, inputs);
        QFETCH(int, okBoxes);
        QFETCH(bool, loaded);
        QFETCH(int, lastText);
        QFETCH(int, bank);
        // The bank must be chosen before the console starts, since the prompt is worded during the
        // load. It is set back below, before LoadText supplies the texts to compare with.
        SetTextBankOffsetForTests(bank);
        for (const QString& input : inputs) ui->Input(input.toStdString());
        for (int i = 0; i < okBoxes; ++i) ui->Answer(kAnswerOk);
        const int sessionsBefore = SessionCount(*world, "AURORA");
        RemoteConsoleForm* form = Start("AURORA", user.toStdString(), password.toStdString());
        QCOMPARE(open->ended, loaded ? 0 : 1);
        QCOMPARE(form != nullptr, loaded);
        QCOMPARE(static_cast<int>(ui->Boxes().size()), okBoxes);
        // Prompts and boxes are counted apart, so a load that asks once too often fails even if
        // the console opens.
        QCOMPARE(static_cast<int>(ui->Prompts().size()), static_cast<int>(inputs.size()));
        const std::string prompt = bank ? "このサーバのユーザとして登録されていません。\n新しいユーザ名を入力してください:"
                                        : "You are not defined as a user of this server.\nPlease enter a new user name:";
        SetTextBankOffsetForTests(0);
        if (!inputs.isEmpty()) QCOMPARE(ui->Prompts().front(), prompt);
        if (lastText) {
            QCOMPARE(ui->Boxes().back().text, LoadText(lastText));
            QCOMPARE(ui->Boxes().back().style, static_cast<int>(kStyleStop));
        }
        if (loaded) {
            QVERIFY(form->isVisible());
            QVERIFY(form->ConsoleReady);
            QVERIFY(form->TimerRemoteConsole->isActive());
            // The prompt was answered in small letters, yet the connection holds the name in
            // capitals.
            QCOMPARE(ServerStructure[1].UserName, std::string("SUPERVISOR"));
            // Exactly one more connection, also on the path where the first name was refused: the
            // failed try must leave none behind.
            QCOMPARE(SessionCount(*world, "AURORA"), sessionsBefore + 1);
            QVERIFY(form->UserConnectionID > 0);
            const QString id = QString::number(form->UserConnectionID);
            // Only the last two states are compared, because earlier tests have left theirs in the
            // same list. Both must carry this console's connection number, 0 first and then 3.
            QCOMPARE(States(*world, "AURORA").mid(States(*world, "AURORA").size() - 2),
                     (QStringList{"connection=" + id + " state=0", "connection=" + id + " state=3"}));
            // Only Refresh, Reboot and Close on the first tab.
            for (auto* b : {form->c3dRename, form->c3dMount, form->c3dDismount, form->c3dReplace, form->c3dScan,
                            form->c3dMirror, form->c3dDiagnostics, form->c3dSendMessage, form->c3dDisconnect})
                QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
            QVERIFY(!form->c3dRefresh->isHidden() && !form->c3dReboot->isHidden() && !form->c3dClose->isHidden());
        }
    }

    void protocolFileAlreadyOpenReusesTheConnectionAndCloseAnnouncesState1() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        const int id = form->UserConnectionID;
        // Taken while the first console is open. The same count after the second start shows that
        // no new connection was made.
        const int sessions = SessionCount(*world, "AURORA");
        form->c3dClose_Click();
        QCOMPARE(open->ended, 1);
        QCOMPARE(States(*world, "AURORA").back(), QString("connection=%1 state=1").arg(id));
        // The process keeps its connection: the next console opens the protocol file at once.
        form = Start();
        QVERIFY(form);
        // The same number shows that the connection was taken over from the process rather than
        // looked up or made again.
        QCOMPARE(form->UserConnectionID, id);
        QCOMPARE(SessionCount(*world, "AURORA"), sessions);
        QCOMPARE(States(*world, "AURORA").back(), QString("connection=%1 state=3").arg(id));
    }

    void serverInformationUnreadableAtLoadEndsTheConsoleWithOneError() {
        // The server stops answering reads just before the information is read.
        ConsoleWorld::addressSource = [this] {
            // The load asks for the workstation's address after connecting and before it reads the
            // server information, which makes this callback the right moment to break reading. The
            // empty address it returns causes the first of the two boxes.
            world->Control("fault AURORA read on");
            return std::string();
        };
        ui->Answer(kAnswerOk);  // no address: the connection is not found
        ui->Answer(kAnswerOk);  // the read error
        RemoteConsoleForm* form = Start();
        QVERIFY(!form);
        QCOMPARE(open->ended, 1);
        QCOMPARE(ui->Boxes().size(), std::size_t{2});
        // Box 0 is about the connection that was not found, so the read error is box 1.
        QCOMPARE(ui->Boxes()[1].title, LoadText(271));
        QVERIFY(ui->Boxes()[1].text.find("get server information") != std::string::npos);
    }

    void captionsCarryNameVersionAndJukebox() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Server AURORA   Version 4.10c Jukebox"));
        QCOMPARE(form->tabRemoteConsole->tabText(1), QString("&Users List"));
        QCOMPARE(form->c3dDisconnect->text(), QString("&Disconnect"));
        QCOMPARE(QString::fromStdString(console::VersionText(4100)), QString("4.10"));
        // The last digit becomes a letter counted from a, and 0 adds none: 4101 gives 4.10a, 4100
        // plain 4.10.
        QCOMPARE(QString::fromStdString(console::VersionText(4101)), QString("4.10a"));
        QCOMPARE(QString::fromStdString(console::VersionText(4000)), QString("4.00"));
    }

    // One definition per text and bank: a second one with other wording
    // would make the text depend on the order of the table (1851 did).
    void everyTextOfTheTableIsDefinedOnce() {
        std::map<int, std::string> seen;
        QStringList twice;
        // emplace keeps the first entry and reports false for a later one with the same number, so
        // a repeat is listed even if its wording is identical.
        for (const TextEntry& entry : console::CorvaneTexts())
            if (!seen.emplace(entry.id, entry.text).second) twice << QString::number(entry.id);
        QCOMPARE(twice, QStringList{});
    }

    // ---- Timer ----

    void automaticRefreshAtTheFirstTickThenEvery18() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        QCOMPARE(form->ServerRefreshRate, 180);
        // The scenario has users of its own, so the checks are relative to this count.
        const int connected = Label(form, "lblConnectedUsers").toInt();
        world->Control("connect AURORA PAT 127.0.50.1 netware");
        // The first tick refreshes whatever time has passed, so PAT shows at once.
        Tick(form);
        QCOMPARE(Label(form, "lblConnectedUsers").toInt(), connected + 1);
        world->Control("connect AURORA LEE 127.0.50.2 microsoft");
        // 17 ticks are 170 of the 180 seconds, so LEE must not show yet. The next tick reaches 180
        // and refreshes.
        Tick(form, 17);
        QCOMPARE(Label(form, "lblConnectedUsers").toInt(), connected + 1);
        Tick(form);
        QCOMPARE(Label(form, "lblConnectedUsers").toInt(), connected + 2);
        QVERIFY(form->c3dRefresh->isEnabled());
        QVERIFY(form->ConsoleReady);
        // A line starts with "number=", which is 7 characters long, and the number runs to the
        // first blank. In "number=12 user=PAT" the blank is at 9, so 9 - 7 = 2 characters are
        // taken: 12.
        for (const auto& line : world->ControlLines("sessions AURORA"))
            if (line.find("user=PAT") != std::string::npos || line.find("user=LEE") != std::string::npos)
                world->Control("disconnect AURORA " + line.substr(7, line.find(' ') - 7));
    }

    void markedUserRowsAreLeftAloneByTheAutomaticRefresh() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        // Rows() counts the header too, so it is one more than the number of users listed.
        const int rows = form->GridUsers->Rows();
        form->GridUsers->SetRow(1);
        form->GridUsers_KeyUp(Qt::Key_Space);
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{1});
        world->Control("connect AURORA PAT 127.0.50.1 netware");
        Tick(form);  // due at once
        QCOMPARE(form->GridUsers->Rows(), rows);
        QVERIFY(form->GridUsers->IsMarked(1));
        // With the header included, the old row count equals the number of users after PAT joined:
        // 5 users make 6 rows, and 6 are now connected.
        QCOMPARE(Label(form, "lblConnectedUsers").toInt(), rows);  // the information did follow
        form->GridUsers_KeyUp(Qt::Key_Space);
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{0});
        // The refresh that skipped the list still started a new interval, so 18 more ticks are
        // needed before the list is filled again.
        Tick(form, 18);
        QCOMPARE(form->GridUsers->Rows(), rows + 1);
        world->Control("disconnect AURORA " + std::to_string(ConnectionNumberOfRow(form, "PAT")));
    }

    // Call this only for a user who is in the grid: RowOfUser gives 0 when there is none, and data
    // rows start at 1.
    static int ConnectionNumberOfRow(RemoteConsoleForm* form, const std::string& user) {
        const int row = RowOfUser(form->GridUsers, user);
        return console::ConnectionNumberOfCell(form->GridUsers->Text(row, 1));
    }

    void ticksNeverOverlapAndEventCounterIsFollowed() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        int inner = 0;
        // Keeps -1 if the inner tick never ran, so the check for 0 below can't pass by accident.
        std::int32_t secondsSeen = -1;
        // The list gives way to events while it fills, and this hook runs at those points. Only
        // the first one fires a tick, whose effect is measured by how far it moved the seconds.
        ui->onDoEvents = [&] {
            // A tick that fires while the users list refills does nothing.
            if (inner++ == 0) {
                const std::int32_t before = form->SecondsSinceRefresh;
                form->TimerRemoteConsole_Timer();
                secondsSeen = form->SecondsSinceRefresh - before;
            }
        };
        Tick(form);
        // The hook refers to locals of this test, so it is removed before they go out of scope.
        ui->onDoEvents = nullptr;
        QVERIFY(inner > 0);
        QCOMPARE(secondsSeen, 0);
        QVERIFY(form->ConsoleReady);
        // After the refresh the form must have caught up with the server's event count.
        QCOMPARE(form->LastEventCount, NetMgtGetServerEventCount(1));
    }

    // ---- Server information labels ----

    void informationLabels_data() {
        QTest::addColumn<int>("upTime");
        QTest::addColumn<int>("cacheSize");
        QTest::addColumn<int>("cacheReads");
        QTest::addColumn<int>("cacheHits");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("protocols");
        QTest::addColumn<QString>("tcpip");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("visible");
        // The protocols are bits: 1 for NetWare, 2 for Microsoft, 3 for both.
        const int v = 4100, ms = 2, nw = 1;
        QTest::newRow("up time 0") << 0 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblServerUpTime" << "0 Minutes" << true;
        // 61 minutes are one hour and one minute, both in the singular. Days are left out as long
        // as there are none.
        QTest::newRow("up 61 minutes") << 61 * 60000 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblServerUpTime"
                                       << "1 Hour   1 Minute" << true;
        // Once there is a day, hours and minutes are shown even when they are 0.
        QTest::newRow("up one day") << 1440 * 60000 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblServerUpTime"
                                    << "1 Day   0 Hours   0 Minutes" << true;
        // 2 days, 3 hours and 1 minute are 2880 + 180 + 1 = 3061 minutes, or 183,660,000
        // milliseconds, which still fits an int.
        QTest::newRow("up 2d 3h 1m") << (2 * 1440 + 3 * 60 + 1) * 60000 << 0 << 0 << 0 << v << ms << "1.2.3.4"
                                     << "lblServerUpTime" << "2 Days   3 Hours   1 Minute" << true;
        // With no reads there is nothing to divide by, so the label shows 0 (0%) and ignores the
        // 77 hits.
        QTest::newRow("no reads") << 0 << 0 << 0 << 77 << v << ms << "1.2.3.4" << "lblCacheHits" << "0 (0%)" << true;
        QTest::newRow("hit ratio") << 0 << 0 << 100 << 57 << v << ms << "1.2.3.4" << "lblCacheHits" << "57 (57%)" << true;
        // Whole kilobytes, rounded down: 1023 / 1024 gives 0.
        QTest::newRow("cache 1023 bytes") << 0 << 1023 << 0 << 0 << v << ms << "1.2.3.4" << "lblCacheSize" << "0 KB" << true;
        // At version 4000 the label takes the general name, without the blanks around it. At 4100
        // it takes the Microsoft name, as a row below shows.
        QTest::newRow("4000 name") << 0 << 0 << 0 << 0 << 4000 << ms << "1.2.3.4" << "lblSmbName" << "OLDBOX" << true;
        QTest::newRow("4000 domain") << 0 << 0 << 0 << 0 << 4000 << ms << "1.2.3.4" << "lblDomain" << "Not Available" << true;
        QTest::newRow("4000 web") << 0 << 0 << 0 << 0 << 4000 << ms << "1.2.3.4" << "lblWebLoaded" << "Not Available" << true;
        QTest::newRow("4100 web") << 0 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblWebLoaded" << "Not Loaded" << true;
        QTest::newRow("4100 names") << 0 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblSmbName" << "NEWBOX-MS" << true;
        // An address made only of blanks counts as none. The address label then says so, while
        // mask and router are hidden.
        QTest::newRow("no tcpip address") << 0 << 0 << 0 << 0 << v << ms << "  " << "lblTcpipAddress" << "Not Loaded" << true;
        QTest::newRow("no tcpip mask") << 0 << 0 << 0 << 0 << v << ms << "" << "lblIPMask" << "000.000.000.000" << false;
        QTest::newRow("no tcpip router") << 0 << 0 << 0 << 0 << v << ms << "" << "lblRouterAddress" << "000.000.000.000" << false;
        QTest::newRow("tcpip no mask") << 0 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblIPMask" << "Not Available" << true;
        QTest::newRow("netware off") << 0 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblNetwareLoaded" << "Not Loaded" << true;
        // With the protocol off, its name label is hidden. The row above expects the label that
        // says "Not Loaded" to stay visible.
        QTest::newRow("netware off name") << 0 << 0 << 0 << 0 << v << ms << "1.2.3.4" << "lblNcpName" << "" << false;
        QTest::newRow("netware on") << 0 << 0 << 0 << 0 << v << nw << "1.2.3.4" << "lblNcpName" << "NEWBOX-NW" << true;
        QTest::newRow("no security server") << 0 << 0 << 0 << 0 << v << nw << "1.2.3.4" << "lblNcpSecurityServerName"
                                            << "Not Available" << true;
        QTest::newRow("no ipx") << 0 << 0 << 0 << 0 << v << nw << "1.2.3.4" << "lblIPXAddress" << "Not Loaded" << true;
    }

    void informationLabels() {
        QFETCH(int, upTime);
        QFETCH(int, cacheSize);
        QFETCH(int, cacheReads);
        QFETCH(int, cacheHits);
        QFETCH(int, version);
        QFETCH(int, protocols);
        QFETCH(QString, tcpip);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QFETCH(bool, visible);
        // The form stands alone here, with no server behind it: ShowServerInformation works from
        // the record it is given.
        RemoteConsoleForm form;
        // isVisible() is false for a child of a window that isn't shown, so the form must be shown
        // before the labels are checked.
        form.show();
        ServerInformation info;
        info.Name = " OLDBOX ";
        info.NetWareName = "NEWBOX-NW";
        info.MicrosoftName = "NEWBOX-MS";
        info.Domain = "CAMPUS";
        info.TCPIPAddress = tcpip.toStdString();
        info.UpTime = upTime;
        info.CacheSize = cacheSize;
        info.CacheReads = cacheReads;
        info.CacheHits = cacheHits;
        info.Version = static_cast<std::int16_t>(version);
        info.Protocols = static_cast<std::int16_t>(protocols);
        form.ShowServerInformation(info);
        QLabel* l = form.InfoLabel(label.toLatin1().constData());
        QVERIFY(l);
        // The text of a hidden label is not compared, so "expected" counts only in the rows where
        // "visible" is true.
        if (visible) QCOMPARE(l->text(), expected);
        QCOMPARE(l->isVisible(), visible);
    }

    void hiddenLabelsStayHiddenWhenTheProtocolComesUp() {
        RemoteConsoleForm form;
        form.show();
        ServerInformation info;
        info.Version = 4100;
        // This first pass, without an address, hides the mask and disables its caption. The second
        // pass below supplies everything and must not bring them back, though the address and the
        // "Loaded" text do follow.
        form.ShowServerInformation(info);
        info.TCPIPAddress = "10.1.1.1";
        info.Mask = "255.0.0.0";
        info.Protocols = 3;
        form.ShowServerInformation(info);
        QCOMPARE(form.InfoLabel("lblTcpipAddress")->text(), QString("10.1.1.1"));
        QVERIFY(!form.InfoLabel("lblIPMask")->isVisible());
        QVERIFY(!form.InfoLabel("lblMaskCaption")->isEnabled());
        QVERIFY(!form.InfoLabel("lblSmbNameCaption")->isEnabled());
        QCOMPARE(form.InfoLabel("lblMicrosoftLoaded")->text(), QString("Loaded"));
    }

    // ---- Users list ----

    void usersListShowsEveryConnectionAndMarksTheOwnOne() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        QVERIFY(!form->c3dSendMessage->isHidden() && !form->c3dDisconnect->isHidden());
        QVERIFY(form->c3dRename->isHidden());
        auto* grid = form->GridUsers;
        // Minus one for the header row.
        QCOMPARE(grid->Rows() - 1, SessionCount(*world, "AURORA"));
        QCOMPARE(grid->Header(1), std::string("Conn"));
        // The console's own connection is marked by a star after its number, as in "7 *". Data
        // rows start at 1, so 0 still means not found.
        int own = 0;
        for (int r = 1; r < grid->Rows(); ++r)
            if (grid->Text(r, 1) == std::to_string(form->UserConnectionID) + " *") own = r;
        QVERIFY(own > 0);
        const int mary = RowOfUser(grid, "MARY");
        QVERIFY(mary > 0);
        QCOMPARE(grid->Text(mary, 1), std::string("2"));
        QCOMPARE(grid->Text(mary, 3), std::string("NW"));
        QCOMPARE(grid->Text(mary, 4), std::string("User"));
        QCOMPARE(grid->Text(mary, 6), std::string("Jan 5,2026  08:12:40"));
        QCOMPARE(grid->Text(own, 4), std::string("Super"));
        QCOMPARE(grid->Text(own, 3), std::string("MS"));
        // Disconnect on the own row alone is refused.
        grid->SetRow(own);
        // One OK and no question: the own row is refused with text 1601 before anything is asked.
        ui->Answer(kAnswerOk);
        form->c3dDisconnect_Click();
        QCOMPARE(ui->Boxes().back().text, LoadText(1601));
        QCOMPARE(ui->Boxes().back().style, static_cast<int>(kStyleInformation));
    }

    void markedRowsAreDisconnectedOneQuestionEach() {
        world->Control("connect AURORA PAT 127.0.50.1 netware");
        world->Control("connect AURORA LEE 127.0.50.2 microsoft");
        world->Control("connect AURORA KIM 127.0.50.3 microsoft");
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        auto* grid = form->GridUsers;
        // Finds the console's own row by the star in the connection column.
        const int own = [&] {
            for (int r = 1; r < grid->Rows(); ++r)
                if (grid->Text(r, 1).find('*') != std::string::npos) return r;
            return 0;
        }();
        // The own row is marked along with the others on purpose. It counts as marked, but no
        // question is asked about it.
        for (int r : {own, RowOfUser(grid, "PAT"), RowOfUser(grid, "LEE"), RowOfUser(grid, "KIM")}) {
            QVERIFY(r > 0);
            grid->SetRow(r);
            form->GridUsers_KeyUp(Qt::Key_Space);
        }
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{4});
        const int sessions = SessionCount(*world, "AURORA");
        // Read from the grid now, because the callback below runs in the middle of the
        // disconnecting, when the list may no longer show LEE.
        const std::string lee = std::to_string(ConnectionNumberOfRow(form, "LEE"));
        ui->Answer(kAnswerYes);  // PAT
        // LEE leaves by itself while its question is open; the request reads no
        // answer, so the console goes on as if it had been its doing.
        ui->Answer(kAnswerYes, [&] { world->Control("disconnect AURORA " + lee); });
        ui->Answer(kAnswerNo);  // KIM stays
        form->c3dDisconnect_Click();
        // Four rows are marked but only three questions come, as the own row is passed over.
        QCOMPARE(ui->Boxes().size(), std::size_t{3});
        QCOMPARE(ui->Boxes()[0].title, std::string("Are You Sure"));
        // No is the default (Enter disconnects nobody), and the question says what ends.
        QCOMPARE(ui->Boxes()[0].style, static_cast<int>(kStyleQuestionYesNo | kStyleDefaultSecond));
        QCOMPARE(ui->Boxes()[2].text, LoadText(1602, {{"|1", "KIM"}}) + "\n" +
                                          LoadText(1705, {{"|1", std::to_string(ConnectionNumberOfRow(form, "KIM"))}}));
        // PAT was disconnected and LEE left alone, so two are gone. KIM was answered with No and
        // stays.
        QCOMPARE(SessionCount(*world, "AURORA"), sessions - 2);
        // The marks are cleared for everyone, also for KIM, who was not disconnected.
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{0});
        QVERIFY(RowOfUser(grid, "KIM") > 0);
        QCOMPARE(RowOfUser(grid, "PAT"), 0);
        QVERIFY(ConsoleIdleAfter());
        world->Control("disconnect AURORA " + std::to_string(ConnectionNumberOfRow(form, "KIM")));
    }

    static bool ConsoleIdleAfter();

    void messageGoesToEveryMarkedRowCutTo80() {
        world->Control("connect AURORA PAT 127.0.50.1 netware");
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        auto* grid = form->GridUsers;
        // The numbers are read before sending, since the messages are looked up by connection
        // number.
        const int mary = ConnectionNumberOfRow(form, "MARY"), pat = ConnectionNumberOfRow(form, "PAT");
        for (const char* user : {"MARY", "PAT"}) {
            grid->SetRow(RowOfUser(grid, user));
            form->GridUsers_KeyUp(Qt::Key_Space);
        }
        // 81 characters: "Hello" and 76 times x. The limit is 80, so the held message must end one
        // x earlier.
        const QString text = QString(81, 'x').replace(0, 5, "Hello");
        // Set up before the click, because the dialog is modal and c3dSendMessage_Click doesn't
        // return until it is closed.
        WhenDialogShows("frmSendMessageInputBox", [text](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("TextMessage");
            QTest::keyClicks(edit, text);
            dialog->findChild<QPushButton*>("cmdOK")->click();
        });
        form->c3dSendMessage_Click();
        const std::string sent = text.left(80).toStdString();
        for (int n : {mary, pat}) {
            const auto lines = world->ControlLines("messages AURORA " + std::to_string(n));
            QVERIFY2(!lines.empty(), "no message held");
            QCOMPARE(lines.back(), sent);
        }
        // Sending clears the marks, so the second part of the test acts on the current row alone.
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{0});
        QVERIFY(!grid->IsMarked(RowOfUser(grid, "MARY")));
        // Cancel sends nothing.
        grid->SetRow(RowOfUser(grid, "PAT"));
        WhenDialogShows("frmSendMessageInputBox",
                        [](QWidget* dialog) { dialog->findChild<QPushButton*>("cmdCancel")->click(); });
        form->c3dSendMessage_Click();
        // Still only the one message from before, so the cancelled dialog sent nothing.
        QCOMPARE(world->ControlLines("messages AURORA " + std::to_string(pat)).size(), std::size_t{1});
        world->Control("disconnect AURORA " + std::to_string(pat));
    }

    void enterOpensTheUsersVolumesAndEscapeClosesThem() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        auto* grid = form->GridUsers;
        grid->SetRow(RowOfUser(grid, "MARY"));
        QString title;
        QStringList volumes;
        // Capturing locals by reference works because GridUsers_KeyUp returns only after the popup
        // has closed.
        WhenDialogShows("frmUsersVolumes", [&](QWidget* popup) {
            title = popup->windowTitle();
            auto* g = popup->findChild<console::ConsoleGrid*>("GridUsersVolumes");
            for (int r = 1; r < g->Rows(); ++r) volumes << QString::fromStdString(g->Text(r, 1));
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        form->GridUsers_KeyUp(Qt::Key_Return);
        QCOMPARE(title, QString("Volumes of user 'MARY'"));
        QCOMPARE(volumes.size(), 2);
        QVERIFY(volumes.join(',').contains("SYS"));
        QVERIFY(volumes.join(',').contains("REFLIB"));
        // Escape must really end the popup, or the console would stay blocked behind it.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void clicksMarkOnlyInTheMarkColumnOfADataRow() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        auto* grid = form->GridUsers;
        QWidget* area = grid->viewport();
        // The view counts data rows from 0 and the grid from 1, so the height of view row 0 is
        // that of grid row 1.
        const int rowH = grid->rowHeight(0);
        // Takes a column and a height inside the viewport, and clicks in the middle of that
        // column.
        auto click = [&](int column, int y) {
            const int x = grid->columnViewportPosition(column) + grid->columnWidth(column) / 2;
            QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(x, y));
        };
        click(0, rowH / 2);  // mark column, first row
        QVERIFY(grid->IsMarked(1));
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{1});
        // One and a half row heights down is the middle of the second data row, hence Row() is 2.
        click(3, rowH + rowH / 2);  // a data column highlights, never marks
        QVERIFY(!grid->IsMarked(2));
        QCOMPARE(grid->Row(), 2);
        // Model row 1 is grid row 2. The highlight covers the data columns and leaves out the mark
        // column, which the next line checks.
        QVERIFY(grid->selectionModel()->isSelected(grid->model()->index(1, 5)));
        QVERIFY(!grid->selectionModel()->isSelected(grid->model()->index(1, 0)));
        // Well below the last row. The click must neither mark a row nor clear the mark already
        // set.
        click(0, grid->Rows() * rowH + 3 * rowH);  // the empty area below the rows
        QCOMPARE(grid->MarkedCount(), 1);
        click(0, rowH / 2);  // unmark
        QCOMPARE(form->NumberOfSelectedUsers, std::int16_t{0});
        QVERIFY(form->c3dDisconnect->isEnabled());  // a current row is enough
    }

    // The scan asks for numbers 1 up and stops at the last connection in use.
    void usersFillStopsAtTheLastConnectionInUse() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        int highest = 0;
        // The highest number, not the count of connections: gaps left by users who went away are
        // asked for as well.
        for (const auto& line : world->ControlLines("sessions AURORA"))
            highest = std::max(highest, std::stoi(line.substr(7, line.find(' ') - 7)));
        // Wraps the backend in use, so the refresh still talks to the server while its transfers
        // are counted.
        Counting counting(Channel());
        SetChannelBackend(&counting);
        form->RefreshUsersList();
        // Taken out again before "counting" goes out of scope, or later transfers would use a
        // destroyed object.
        SetChannelBackend(nullptr);
        // Each number costs two transfers, so a highest number of 7 makes 14.
        QCOMPARE(counting.transfers, 2 * highest);
        // Without this the test would prove nothing: if the highest number were the server's
        // maximum, a scan of all numbers would cost just as much.
        QVERIFY(highest < LastServerInformation.MaxUsers);
    }

    void popupGoesBelowTheRowOrAboveWhenThereIsNoRoom() {
        console::ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        grid.SetColumnCount(3);
        grid.resize(400, 200);
        for (int i = 0; i < 5; ++i) grid.AddRow();
        QWidget popup;
        console::ConsoleGrid inner("GridInner", console::MarkColumn::No, &popup);
        inner.SetColumnCount(2);
        for (int i = 0; i < 4; ++i) inner.AddRow();
        popup.resize(300, 150);
        inner.setGeometry(0, 0, 300, 150);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        grid.move(screen.left() + 10, screen.top() + 10);
        grid.show();
        // Two pixels past the first row's height lies just inside the second row, which becomes
        // the row the popup is placed by.
        grid.HandleMouseUp(Qt::LeftButton, grid.rowHeight(0) + 2);  // the second row
        int gridHeight = 0;
        QRect g = grid.PopupGeometry(&popup, &inner, &gridHeight);
        // The second data row is view row 1. The popup starts one pixel below its lower edge.
        const int rowBottom = grid.viewport()->mapToGlobal(QPoint(0, grid.rowViewportPosition(1))).y() + grid.rowHeight(1) + 1;
        QCOMPARE(g.top(), rowBottom);
        QVERIFY(gridHeight > 0);
        QVERIFY(std::abs(g.center().x() - screen.center().x()) <= popup.frameGeometry().width() / 2 + 2);
        // Only about 120 pixels are left below the grid's top edge, too few for a popup 150 high,
        // so it has to go above the row.
        grid.move(screen.left() + 10, screen.bottom() - 120);
        grid.HandleMouseUp(Qt::LeftButton, grid.rowHeight(0) + 2);
        g = grid.PopupGeometry(&popup, &inner, &gridHeight);
        const int rowTop = grid.viewport()->mapToGlobal(QPoint(0, grid.rowViewportPosition(1))).y();
        QVERIFY(g.bottom() < rowTop);
    }

    // A popup opened from a scrolled grid goes next to the row that was
    // clicked or entered, not next to the row of that number from the top.
    void popupOfAScrolledGridGoesNextToTheChosenRow_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<int>("row");
        QTest::newRow("double-click") << false << 24;
        QTest::newRow("Enter") << true << 24;
        QTest::newRow("double-click, last row") << false << 40;
        QTest::newRow("Enter, last row") << true << 40;
    }

    void popupOfAScrolledGridGoesNextToTheChosenRow() {
        QFETCH(bool, byEnter);
        QFETCH(int, row);
        console::ConsoleGrid grid("GridTest", console::MarkColumn::Yes, nullptr);
        grid.SetColumnCount(3);
        // Room for about 8 of the 40 rows, so the grid has to scroll to reach the row under test.
        grid.resize(400, 8 * grid.verticalHeader()->defaultSectionSize());
        for (int i = 1; i <= 40; ++i) grid.SetText(grid.AddRow(), 1, "row " + std::to_string(i));
        QWidget popup;
        console::ConsoleGrid inner("GridInner", console::MarkColumn::No, &popup);
        inner.SetColumnCount(2);
        inner.AddRow();
        popup.resize(300, 80);
        inner.setGeometry(0, 0, 300, 80);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        grid.move(screen.left() + 10, screen.top() + 10);
        grid.show();
        grid.scrollTo(grid.model()->index(row - 1, 1), QAbstractItemView::PositionAtCenter);
        // With the grid at the top, the row's number and its place on screen would agree, and a
        // mix-up of the two would go unnoticed.
        QVERIFY(grid.rowAt(0) > 0);  // really scrolled
        // The last row can't be centred, so its place is read from the view rather than worked
        // out.
        const int top = grid.rowViewportPosition(row - 1);
        QVERIFY(top >= 0 && top < grid.viewport()->height());
        if (byEnter) {
            // By keyboard no mouse position is involved: the popup has to find the current row's
            // place in the scrolled view.
            grid.SetRow(row);
            grid.HandleKeyUp(Qt::Key_Return);
        } else {
            grid.HandleMouseUp(Qt::LeftButton, top + 2);
        }
        int gridHeight = 0;
        const QRect g = grid.PopupGeometry(&popup, &inner, &gridHeight);
        const int rowBottom = grid.viewport()->mapToGlobal(QPoint(0, top)).y() + grid.rowHeight(row - 1) + 1;
        QCOMPARE(g.top(), rowBottom);
    }

    // ---- Reboot ----

    void rebootRefusesWithoutConnectionAndWithOthersConnected() {
        // ANNA makes sure that somebody else is connected, which is the reason for the refusal in
        // the second half.
        world->Control("connect BOREAS ANNA 127.0.50.9 microsoft");
        RemoteConsoleForm* form = Start("BOREAS");
        QVERIFY(form);
        const std::int32_t id = form->UserConnectionID;
        // Makes the console believe it has no connection. With the empty address below it can't
        // find it again either, so the reboot is refused before the question.
        form->UserConnectionID = 0;
        ConsoleWorld::addressSource = [] { return std::string(); };
        ui->Answer(kAnswerOk);  // not found
        ui->Answer(kAnswerOk);  // 1612, before any question
        form->c3dReboot_Click();
        QCOMPARE(ui->Boxes().size(), std::size_t{2});
        QCOMPARE(ui->Boxes().back().text, LoadText(1612));
        ConsoleWorld::UseLoopbackAddress();
        ui->Answer(kAnswerYes);
        ui->Answer(kAnswerOk);
        // Counted just before the click, because the question must name this number.
        const int connected = SessionCount(*world, "BOREAS");
        form->c3dReboot_Click();
        // With the address back, the console has found its own connection again, under the same
        // number as before.
        QCOMPARE(form->UserConnectionID, id);
        // No is the default, and the question says how many are connected.
        QCOMPARE(ui->Boxes()[2].style, static_cast<int>(kStyleQuestionYesNo | kStyleDefaultSecond));
        // Boxes 0 and 1 belong to the first click, so the question of the second click is box 2.
        QCOMPARE(ui->Boxes()[2].text, LoadText(1613, {{"|1", "BOREAS"}}) + "\n" +
                                          LoadText(1704, {{"|1", std::to_string(connected)}}));
        QCOMPARE(ui->Boxes().back().text, LoadText(1614));
        QVERIFY(form->isVisible());
        QCOMPARE(open->ended, 0);
    }

    void rebootGoesAheadOnceTheOthersLeftWhileAsked() {
        RemoteConsoleForm* form = Start("BOREAS");
        QVERIFY(form);
        const std::int32_t id = form->UserConnectionID;
        // The other workstations leave while the question is open.
        ui->Answer(kAnswerYes, [&] {
            // Runs while the question is open. Everyone but the console is disconnected, so the
            // check for others must be made after the answer to let the reboot go ahead.
            for (const auto& line : world->ControlLines("sessions BOREAS")) {
                const std::string number = line.substr(7, line.find(' ') - 7);
                if (number != std::to_string(id)) world->Control("disconnect BOREAS " + number);
            }
        });
        ui->Answer(kAnswerOk);  // 1615
        form->c3dReboot_Click();
        QCOMPARE(ui->Boxes().back().text, LoadText(1615));
        QCOMPARE(open->ended, 1);
        QVERIFY(!open->Form());
        // A reboot announces state 2 as the last one, where a plain close announces 1.
        QCOMPARE(States(*world, "BOREAS").back(), QString("connection=%1 state=2").arg(id));
        QVERIFY(QString::fromStdString(world->Control("servers")).contains("BOREAS version=4000 names=BOREAS state=rebooting"));
        // The daemon's clock is frozen and moves only when told to, so it is stepped on here,
        // after the state "rebooting" has been checked.
        world->Control("clock step 10000");
    }

    // ---- Bad input ----

    void garbageRecordsAreShownWithoutHarm() {
        world->Control("connect AURORA \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 ~~~~ netware");
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        // The odd record must appear as a row like the others: it is not dropped and doesn't end
        // the list early.
        QCOMPARE(form->GridUsers->Rows() - 1, SessionCount(*world, "AURORA"));
        for (const auto& line : world->ControlLines("sessions AURORA"))
            if (line.find("address=~~~~") != std::string::npos)
                world->Control("disconnect AURORA " + line.substr(7, line.find(' ') - 7));
    }

    void serverVanishingMidRefreshIsReportedOnceAndTheConsoleStillCloses() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        int yields = 0;
        ui->onDoEvents = [&] {
            // The second yield lies in the middle of the refresh, after some of the work has been
            // done.
            if (++yields == 2) world->Control("fault AURORA vanish");
        };
        ui->Answer(kAnswerOk);
        form->c3dRefresh_Click();
        ui->onDoEvents = nullptr;
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        QCOMPARE(ui->Boxes()[0].title, LoadText(271));
        // A refresh that breaks off must still enable its button and end the busy state, or the
        // console would stay locked.
        QVERIFY(form->c3dRefresh->isEnabled());
        QCOMPARE(ui->BusyDepth(), 0);
        form->c3dClose_Click();
        QCOMPARE(open->ended, 1);
        // The simulator is shared, so AURORA has to be back for the next test.
        world->Control("fault AURORA return");
    }

    // The users list fills at load while the server leaves: said once, the
    // load goes on, and the outage is not reported again by the refreshes.
    void serverLeavingWhileTheUsersFillAtLoadLetsTheLoadGoOn() {
        int yields = 0;
        ui->onDoEvents = [&] {
            if (++yields == 2) world->Control("fault AURORA vanish");
        };
        // A single answer is queued for the whole test, so a second report would count as an
        // unexpected box.
        ui->Answer(kAnswerOk);
        RemoteConsoleForm* form = Start();
        ui->onDoEvents = nullptr;
        QVERIFY(form);
        QCOMPARE(open->ended, 0);
        QVERIFY(form->ConsoleReady && form->TimerRemoteConsole->isActive());
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        QCOMPARE(ui->Boxes()[0].title, LoadText(271));
        for (int i = 0; i < 2; ++i) {
            // Setting the seconds to the full rate makes the next tick due, without going through
            // 18 of them.
            form->SecondsSinceRefresh = form->ServerRefreshRate;
            Tick(form);
        }
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        world->Control("fault AURORA return");
        world->Control("connect AURORA PAT 127.0.50.1 netware");
        form->SecondsSinceRefresh = form->ServerRefreshRate;
        Tick(form);
        // After the outage the label must match the server again, with PAT included.
        QCOMPARE(Label(form, "lblConnectedUsers").toInt(), SessionCount(*world, "AURORA"));
        form->c3dClose_Click();
        for (const auto& line : world->ControlLines("sessions AURORA"))
            if (line.find("user=PAT") != std::string::npos)
                world->Control("disconnect AURORA " + line.substr(7, line.find(' ') - 7));
    }

    // The simulator stops and comes back: one report for the whole outage,
    // then the protocol file is opened anew and the refreshes follow the
    // server again.
    void aRestartedServerIsReportedOnceAndFollowedAgain() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        // Uses up the refresh that comes with the first tick, so the later ones depend on the
        // seconds alone.
        Tick(form);
        world->StopServer();
        ui->Answer(kAnswerOk);
        // Three refreshes are due during the outage, but only the first may report it.
        for (int i = 0; i < 3; ++i) {
            form->SecondsSinceRefresh = form->ServerRefreshRate;
            Tick(form);
        }
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        world->RestartServer();
        QVERIFY(world->Server().Running());
        // Two rounds, because the first could succeed on the reconnection alone. The second shows
        // that the refreshes keep following the server.
        for (const char* user : {"PAT", "LEE"}) {
            world->Control(std::string("connect AURORA ") + user + " 127.0.50.1 netware");
            form->SecondsSinceRefresh = form->ServerRefreshRate;
            Tick(form);
            QCOMPARE(Label(form, "lblConnectedUsers").toInt(), SessionCount(*world, "AURORA"));
        }
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        // The connection made anew is the console's own from now on.
        const std::string own = "number=" + std::to_string(form->UserConnectionID) + " user=SUPERVISOR ";
        const auto sessions = world->ControlLines("sessions AURORA");
        // rfind with position 0 tests whether the line begins with "own". The blank at the end of
        // "own" keeps a longer user name from matching.
        QVERIFY(std::any_of(sessions.begin(), sessions.end(),
                            [&](const std::string& line) { return line.rfind(own, 0) == 0; }));
        form->c3dClose_Click();
        QCOMPARE(open->ended, 1);
    }

    void protocolFileThatStartsFailingGivesOneErrorPerRefresh() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        // Without this tick the refresh due at the start would fall into the part where reading
        // fails.
        Tick(form);  // the first refresh, before the failure
        world->Control("fault AURORA read on");
        ui->Answer(kAnswerOk);
        form->SecondsSinceRefresh = form->ServerRefreshRate;
        Tick(form);
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        // Five ticks are 50 of the 180 seconds, so no refresh is due.
        Tick(form, 5);  // not due again: nothing is read, nothing shown
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        // Due again while it still fails: nothing more is shown, and trying the
        // protocol file anew leaves no extra connections behind.
        const int sessionsOut = SessionCount(*world, "AURORA");
        for (int i = 0; i < 3; ++i) {
            form->SecondsSinceRefresh = form->ServerRefreshRate;
            Tick(form);
        }
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        // Each due refresh tries the protocol file again, and three tries must leave the number of
        // connections as it was.
        QCOMPARE(SessionCount(*world, "AURORA"), sessionsOut);
        QVERIFY(form->ConsoleReady);
        // Reading still fails at this point, and the console must close all the same.
        form->c3dClose_Click();
        QCOMPARE(open->ended, 1);
    }

};

#include "console/console_state.h"
// Defined down here because the header that declares ConsoleIdle is included only after the class.
bool ConsoleTest::ConsoleIdleAfter() { return console::ConsoleIdle; }

// Supplies main() with the QApplication that the widgets need. The tests run one after another in
// this process, in the order in which the class declares them.
QTEST_MAIN(ConsoleTest)
#include "console_test.moc"

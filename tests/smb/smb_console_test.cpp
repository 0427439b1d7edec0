// Corvane's console in this process over the smb network client, against
// real smbd processes in front of nimbrel-server: it logs in, finds its own
// connection and fills its information, users and volumes; a non-supervisor
// is refused; an smbd killed under the open console gives one error within
// the bound, and Refresh reaches the restarted one.
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "common/texts.h"
#include "console/console_grid.h"
#include "console/remote_console_form.h"
#include "console/texts_table.h"
#include "console/volume_columns.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"
#include "network/workstation_connection.h"
#include "platform/network_client.h"
#include "tests/console/console_fixture.h"
#include "tests/console/console_ui.h"
#include "tests/smb/smb_server.h"

using namespace nimbrel;
using namespace nimbrel::testing;
using console::RemoteConsoleForm;

namespace {

constexpr int kTimeoutMs = 5000;

// Takes the number out of the simulator's answer: "OK 4 connections" gives 4, and an answer of
// another form gives -1, which no real count equals. The answer is kept in a local because the
// match points into it.
int SessionCount(SmbServer& server, const std::string& name) {
    const std::string answer = server.Sessions(name);
    std::smatch m;
    return std::regex_search(answer, m, std::regex("OK (\\d+) connections")) ? std::stoi(m[1]) : -1;
}

bool VolumeListed(console::ConsoleGrid* grid, const std::string& name) {
    // Row 0 is passed over, just as the users test takes one off Rows() before it compares.
    for (int r = 1; r < grid->Rows(); ++r)
        if (grid->Text(r, 1 + console::kVolumeColumnName) == name) return true;
    return false;
}

}  // namespace

// Qt Test calls the private slots by itself: initTestCase once, then init and cleanup around each
// test, and cleanupTestCase at the end. The server and ui are shared by the tests, while each test
// opens its own console.
class SmbConsoleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SmbServer> server;
    std::unique_ptr<ConsoleUi> ui;
    std::unique_ptr<OpenConsole> open;
    QTemporaryDir config;

    // Keeps the opened console in open, where the tests read how often it ended and cleanup finds
    // it. The form is null when the login is refused, so callers check it first.
    RemoteConsoleForm* Start(const std::string& user = "SUPERVISOR", const std::string& password = kSupervisorPassword) {
        open = StartConsole("AURORA", kProtocolSmb, user, password);
        return open->Form();
    }

private slots:
    void initTestCase() {
        // Skipping here skips the tests of the whole class, not just this function.
        if (std::string why = SmbUnavailableReason(); !why.empty()) QSKIP(why.c_str());
        server = std::make_unique<SmbServer>();
        QVERIFY2(server->Running(), server->Folder().Read("daemon.log").c_str());
        ::setenv("NIMBREL_CONFIG_DIR", config.path().toUtf8().constData(), 1);
        ::setenv("NIMBREL_NETWORK_CLIENT", "smb", 1);
        ::setenv("NIMBREL_SMB_SERVERS", server->ServersSetting().c_str(), 1);
        ::setenv("NIMBREL_SMB_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str(), 1);
        ::setenv("NIMBREL_NWCALLS", "/nonexistent/libnimbrel_nwcalls.so", 1);
        platform::SetNetworkClient(nullptr);
        InstallTextTable(console::CorvaneTexts());
        // The servers see this workstation at 127.0.0.1, as its SMB sessions come from there.
        SetWorkstationAddressSource([] { return std::string("127.0.0.1"); });
        ui = std::make_unique<ConsoleUi>();
    }

    void cleanupTestCase() {
        // Taken down in the reverse of the order in which initTestCase built them.
        ui.reset();
        SetWorkstationAddressSource(nullptr);
        server.reset();
    }

    void init() { ui->Reset(); }

    // Runs after a failed test too, and a failed QVERIFY leaves its test at once, so every step
    // first checks what is still there: an open console, a connected server 1, a killed smbd.
    void cleanup() {
        if (open && open->object) open->object->ConsoleTerminate();
        open.reset();
        if (ServerStructure.size() > 1 && ServerStructure[1].Status != 0) DisconnectServer(1, -1);
        // A test that stops between KillSmbd and StartSmbd would otherwise leave the next one
        // without AURORA; an empty endpoint is taken as the sign of that.
        if (server && server->Endpoint("AURORA").empty()) server->StartSmbd("AURORA");
        // Copied before Reset and compared last, because a failing QCOMPARE returns and would skip
        // whatever followed it.
        const auto unexpected = ui->Unexpected();
        ui->Reset();
        QCOMPARE(unexpected, std::vector<std::string>{});
    }

    void opensAndFillsItsTabsAsItsOwnConnection() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        QVERIFY(form->ConsoleReady);
        // The console found the connection of its own SMB session.
        QVERIFY(form->UserConnectionID > 0);
        QVERIFY2(std::regex_search(server->Sessions("AURORA"),
                                   std::regex("number=" + std::to_string(form->UserConnectionID) +
                                              " user=SUPERVISOR address=127\\.0\\.0\\.1 type=microsoft")),
                 server->Sessions("AURORA").c_str());
        QCOMPARE(form->InfoLabel("lblConnectedUsers")->text().toInt(), SessionCount(*server, "AURORA"));
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabUsers);
        // The heading row is taken off, so 5 rows stand for 4 connections.
        QCOMPARE(form->GridUsers->Rows() - 1, SessionCount(*server, "AURORA"));
        form->tabRemoteConsole->setCurrentIndex(RemoteConsoleForm::kTabVolumes);
        for (const char* volume : {"SYS", "DATA", "ALLDISCS"}) QVERIFY2(VolumeListed(form->GridVolumes, volume), volume);
        form->c3dClose_Click();
        QCOMPARE(open->ended, 1);
    }

    void aNonSupervisorIsRefused() {
        // The answer is set before Start, since the refusal's box comes up while Start is still
        // running.
        ui->Answer(kAnswerOk);
        RemoteConsoleForm* form = Start("MARY", kMaryPassword);
        QVERIFY(!form);
        QCOMPARE(open->ended, 1);
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        QCOMPARE(ui->Boxes()[0].text, LoadText(1600));
    }

    void aKilledSmbdGivesOneErrorAndRefreshReachesItsSuccessor() {
        RemoteConsoleForm* form = Start();
        QVERIFY(form);
        server->KillSmbd("AURORA");
        // One answer for the one box the refresh may raise.
        ui->Answer(kAnswerOk);
        const auto start = std::chrono::steady_clock::now();
        form->c3dRefresh_Click();
        // With kTimeoutMs at 5000 this allows 2 * 5000 + 3000 = 13000 ms for the whole refresh.
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2 * kTimeoutMs + 3000));
        QCOMPARE(ui->Boxes().size(), std::size_t{1});
        QCOMPARE(ui->Boxes()[0].title, LoadText(271));
        // The failed refresh must leave the form usable, with its button enabled and no busy state
        // left over, because the same button is clicked again below.
        QVERIFY(form->c3dRefresh->isEnabled());
        QCOMPARE(ui->BusyDepth(), 0);

        QVERIFY(server->StartSmbd("AURORA"));
        // Changes the list of connections on the server, so the label has to follow a new state
        // after the restart. Each poll below clicks Refresh first and only then compares the label
        // with a fresh count.
        server->Simulator().Control("connect AURORA PAT 127.0.50.1 netware");
        // The killed smbd's sessions leave the simulator only when it notices
        // the files closed, which under load can take tens of seconds.
        QTRY_VERIFY_WITH_TIMEOUT((form->c3dRefresh_Click(), form->InfoLabel("lblConnectedUsers")->text().toInt() ==
                                                                SessionCount(*server, "AURORA")),
                                 60000);
        QCOMPARE(ui->Boxes().size(), std::size_t{1});  // no new error
        form->c3dClose_Click();
        QCOMPARE(open->ended, 1);
    }
};

// The class is defined in this source file, so the code moc generates for it is included below,
// after the definition it depends on.
QTEST_MAIN(SmbConsoleTest)
#include "smb_console_test.moc"

// Quillon's main window and dialogs against nimbrel-server's default
// scenario (FUSE shares, provider socket, NetWare library) on a private
// session bus. Dialogs are played through the modal driver, boxes through
// the scripted user.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "admin/admin_state.h"
#include "admin/console_link.h"
#include "admin/help_window.h"
#include "admin/network_setup_dialog.h"
#include "admin/instance_lock.h"
#include "admin/login_dialog.h"
#include "admin/modal.h"
#include "admin/password_dialog.h"
#include "admin/server_form.h"
#include "admin/server_type_text.h"
#include "admin/texts_table.h"
#include "common/codepage.h"
#include "common/qt/list_tools.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"
#include "platform/automation.h"
#include "platform/network_client.h"
#include "platform/nwcalls.h"
#include "platform/qt/dbus_automation.h"
#include "tests/admin/fake_console.h"
#include "tests/ipsetter/qt_scripted_ui.h"
#include "tests/network/system_daemon.h"
#include "tests/support/bus_probe.h"
#include "tests/support/free_port.h"
#include "tests/support/private_bus.h"

using namespace nimbrel;
using admin::ServerForm;

namespace {

// Puts environment variables back as they were.
class EnvironmentAtScopeExit {
public:
    explicit EnvironmentAtScopeExit(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    ~EnvironmentAtScopeExit() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

int RowOf(const std::string& name) {
    for (std::int16_t i = 1; i <= ServerCount; ++i)
        if (ServerStructure[static_cast<std::size_t>(i)].ServerName == name) return i;
    return 0;
}

// One row per bank, for a test that must hold in both.
void AddBankRows() {
    QTest::addColumn<int>("bank");
    QTest::newRow("English") << 0;
    QTest::newRow("Japanese") << int(kJapaneseBankOffset);
}

// The user at the login dialog: types and presses OK (or Cancel).
void LoginAs(const QString& user, const QString& password, bool ok = true) {
    admin::SetModalDriverForTests([=](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("txtUserName")->setText(user);
        dialog.findChild<QLineEdit*>("txtPassword")->setText(password);
        dialog.findChild<QPushButton*>(ok ? "c3dOk" : "c3dCancel")->click();
    });
}

// The configured network client, noting at each connection asked for
// whether the settings file still holds the saved list; the first one can
// be refused (a login that fails).
class WatchingClient : public platform::NetworkClient {
public:
    WatchingClient(std::string iniPath, bool refuseFirst)
        : inner_(platform::MakeSimNetworkClient(platform::ReadNetworkConfiguration())),
          iniPath_(std::move(iniPath)),
          refuseFirst_(refuseFirst) {}
    std::vector<bool> savedListSeen;  // one per connection asked for

    std::uint32_t AddConnection(const std::string& remote, const std::string& user,
                                const std::string& password) override {
        std::ifstream in(iniPath_);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        savedListSeen.push_back(text.find("MAVREN Servers Status") != std::string::npos);
        if (refuseFirst_ && savedListSeen.size() == 1) return 86;  // wrong password
        return inner_->AddConnection(remote, user, password);
    }
    std::uint32_t CancelConnection(const std::string& remote, bool updateProfile, bool force) override {
        return inner_->CancelConnection(remote, updateProfile, force);
    }
    std::uint32_t GetConnection(const std::string& local, std::size_t capacity, std::string& remote,
                                std::size_t& needed) override {
        return inner_->GetConnection(local, capacity, remote, needed);
    }
    std::uint32_t GetUser(const std::string& name, std::size_t capacity, std::string& user) override {
        return inner_->GetUser(name, capacity, user);
    }
    std::uint32_t OpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const platform::NetResource* parent, platform::EnumHandle& handle) override {
        return inner_->OpenEnum(scope, type, usage, parent, handle);
    }
    std::uint32_t EnumResource(platform::EnumHandle handle, std::int32_t count, std::size_t bufferSize,
                               std::vector<platform::NetResource>& entries) override {
        return inner_->EnumResource(handle, count, bufferSize, entries);
    }
    std::uint32_t CloseEnum(platform::EnumHandle handle) override { return inner_->CloseEnum(handle); }
    std::uint32_t GetLastError(std::uint32_t& code, std::string& description, std::string& provider) override {
        return inner_->GetLastError(code, description, provider);
    }

private:
    std::unique_ptr<platform::NetworkClient> inner_;
    std::string iniPath_;
    bool refuseFirst_;
};

}  // namespace

class AdminTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<testing::Daemon> daemon_;
    std::unique_ptr<testing::QtScriptedUi> ui_;
    std::unique_ptr<ServerForm> form_;
    std::unique_ptr<platform::DBusAutomationFactory> automation_;
    std::string config_;

    void WriteIni(const std::string& text) {
        std::ofstream(config_ + "/mavren.ini") << text;
    }

    // A fresh start of the program with the given [Init] lines.
    void Start(const std::string& init = "", const std::string& folder = "") {
        WriteIni("[Init]\r\n" + init);
        form_ = std::make_unique<ServerForm>();
        if (!folder.empty()) form_->SetProgramFolder(folder);
        form_->resize(505, 349);
        form_->show();
        QVERIFY(form_->Form_Load());
        form_->Form_Activate();
    }

    void Login(const std::string& server, const QString& user, const QString& password) {
        const int row = RowOf(server);
        QVERIFY2(row > 0, server.c_str());
        LoginAs(user, password);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
    }

    // Opens the login, options, password and network dialogs in turn, each
    // checked while shown and then cancelled.
    void EachDialog(const std::function<void(QWidget&)>& check) {
        admin::SetModalDriverForTests([&](QDialog& d) {
            QTest::qWait(10);
            check(d);
            d.reject();
        });
        admin::LoginPassword = "BOREAS";
        admin::NetMgt_Login(static_cast<std::int16_t>(RowOf("AURORA")));
        form_->c3dOptions_Click();
        admin::ShowPasswordDialog(form_.get());
        admin::AskNetworkSetup(form_.get());
    }

    void ExpectBoxes(std::initializer_list<int> ids) {
        std::vector<std::string> want;
        for (int id : ids) want.push_back(LoadText(id));
        std::vector<std::string> got;
        for (const auto& b : ui_->Boxes()) got.push_back(b.text.substr(0, want.empty() ? 0 : b.text.size()));
        QCOMPARE(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) QVERIFY2(got[i].rfind(want[i].substr(0, 12), 0) == 0, got[i].c_str());
    }

    // A first start that searches the network with the provider, or the
    // NetWare library and the bindery object, taken away; everything is put
    // back after. How many times the program ended, -1 when it did not load.
    int StartSearching(bool providerThere, bool netWareThere) {
        const std::string socket = getenv("NIMBREL_PROVIDER_SOCKET");
        const std::string root = dir_.path().toStdString();
        if (!providerThere) setenv("NIMBREL_PROVIDER_SOCKET", (root + "/no-such-provider.sock").c_str(), 1);
        if (!netWareThere) {
            setenv("NIMBREL_NWCALLS", (root + "/no-such-library.so").c_str(), 1);
            platform::UnloadNWCallsForTests();
            platform::SetAutomationFactory(nullptr);
        }
        platform::SetNetworkClient(nullptr);
        WriteIni("[Init]\r\n");
        for (int i = 0; i < 4; ++i) ui_->QueueAnswer(kAnswerOk);
        form_ = std::make_unique<ServerForm>();
        QSignalSpy ended(form_.get(), &ServerForm::programEnded);
        const bool loaded = form_->Form_Load();
        if (loaded) form_->Form_Activate();
        setenv("NIMBREL_PROVIDER_SOCKET", socket.c_str(), 1);
        if (!netWareThere) {
            setenv("NIMBREL_NWCALLS", NIMBREL_TEST_NWCALLS, 1);
            platform::UnloadNWCallsForTests();
            platform::SetAutomationFactory(automation_.get());
        }
        platform::SetNetworkClient(nullptr);
        return loaded ? int(ended.count()) : -1;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const std::string root = dir_.path().toStdString();
        config_ = root + "/config";
        std::filesystem::create_directories(config_);
        // Datagrams on a port of our own: the console finds its connection to
        // a Microsoft-network server through the address echo.
        const std::string port = std::to_string(testing::FreeUdpPort());
        daemon_ = std::make_unique<testing::Daemon>(root + "/daemon", std::vector<std::string>{"--udp-port", port});
        setenv("NIMBREL_DATAGRAM_PORT", port.c_str(), 1);
        setenv("NIMBREL_BROADCAST_ADDRESS", "127.255.255.255", 1);
        QVERIFY(daemon_->Running());
        setenv("NIMBREL_CONFIG_DIR", config_.c_str(), 1);
        setenv("NIMBREL_PROVIDER_SOCKET", daemon_->ProviderSocket().c_str(), 1);
        setenv("NIMBREL_SHARES_ROOT", daemon_->SharesRoot().c_str(), 1);
        setenv("NIMBREL_NWCALLS", NIMBREL_TEST_NWCALLS, 1);
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        InstallTextTable(admin::QuillonTexts());
        ProgramIdentity id;
        id.exeName = "Quillon";
        id.programFolder = root;
        SetProgramIdentity(id);
        automation_ = std::make_unique<platform::DBusAutomationFactory>(QDBusConnection::sessionBus(), 20000);
        platform::SetAutomationFactory(automation_.get());
    }

    void init() {
        ui_ = std::make_unique<testing::QtScriptedUi>();
        admin::ResetAdminStateForTests();
        ResetServerTableForTests();
    }

    void cleanup() {
        admin::SetModalDriverForTests(nullptr);
        if (form_) {
            // Leave no login behind for the next test.
            AllowToDisconnect = kTrue;
            for (std::int16_t i = 1; i <= ServerCount; ++i) {
                auto& r = ServerStructure[static_cast<std::size_t>(i)];
                r.Protected = 0;
                if (r.Status == kTrue || r.Status == 2) {
                    try { NetMgtDisconnect(i, r.ServerName, r.ConnectionHandle, kTrue); } catch (...) {}
                }
            }
            form_->Form_Unload();
            form_.reset();
        }
        QVERIFY2(ui_->Unexpected().empty(), ui_->Unexpected().empty() ? "" : ui_->Unexpected().front().c_str());
        ui_.reset();
    }

    void startupSettings_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("False") << "False" << 0;
        QTest::newRow("false any case") << "fALSE" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("True") << "True" << -1;
        QTest::newRow("not a Boolean") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void startupSettings() {
        QFETCH(QString, value);
        QFETCH(int, expected);
        const std::string v = value.toStdString();
        Start("ServerAllowToDisconnect=" + v + "\r\nAutoSearchServers=" + v + "\r\n");
        QCOMPARE(int(AllowToDisconnect), expected);
        // The first activation may have turned the search on (nothing saved yet); the setting is what Form_Load read.
        QVERIFY(ServerCount > 0);
    }

    void secondInstanceEndsAtOnce() {
        admin::InstanceLock first("QuillonTest");
        QVERIFY(first.Held());
        admin::InstanceLock second("QuillonTest");
        QVERIFY(!second.Held());
    }

    void searchListsTheServers() {
        Start();
        QVERIFY(RowOf("AURORA") > 0 || RowOf("AURORA_NW") > 0);
        QVERIFY(RowOf("BOREAS") > 0);
        for (std::int16_t i = 1; i <= ServerCount; ++i) {
            QCOMPARE(form_->StatusPictureMember(i), 0);
            QCOMPARE(form_->CellText(i, 1).toStdString(), ServerStructure[static_cast<std::size_t>(i)].ServerName);
        }
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
        // Few servers: padded to the visible rows, no vertical bar.
        QVERIFY(form_->GridRowCount() >= ServerCount + 1);
        QCOMPARE(form_->findChild<QTableWidget*>("grdServerList")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void loginResults() {
        Start();
        // Wrong password: the network client refuses it (reported), the row stays not connected.
        ui_->QueueAnswer(kAnswerOk);
        Login("BOREAS", "anna", "wrong");
        QCOMPARE(ui_->Boxes().size(), std::size_t(1));
        QVERIFY2(ui_->Boxes().back().text.find("password") != std::string::npos, ui_->Boxes().back().text.c_str());
        QCOMPARE(form_->StatusPictureMember(RowOf("BOREAS")), 0);
        QCOMPARE(form_->CellText(RowOf("BOREAS"), 2), QString());
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
        // Lower case is sent in capitals: ANNA / ANNA logs in.
        Login("BOREAS", "anna", "anna");
        QCOMPARE(admin::LastResult, std::int16_t(0));
        const int row = RowOf("BOREAS");
        QCOMPARE(form_->StatusPictureMember(row), 1);
        QCOMPARE(form_->CellText(row, 2), QString("ANNA"));
        QVERIFY2(form_->CellText(row, 3).startsWith("Nimbrel  v4.00"), qPrintable(form_->CellText(row, 3)));
        QCOMPARE(admin::SelectedServer, std::int16_t(row));
        QVERIFY(form_->findChild<QToolButton*>("c3dConsole(1)")->isVisibleTo(form_.get()));
        // Old server: 60 with text 269, nothing logged in.
        if (RowOf("DORADO") > 0) {
            // The network layer may also report that dropping the old server failed.
            ui_->QueueAnswer(kAnswerOk);
            ui_->QueueAnswer(kAnswerOk);
            const std::size_t before = ui_->Boxes().size();
            Login("DORADO", "SUPERVISOR", "NIMBREL");
            QCOMPARE(admin::LastResult, std::int16_t(60));
            bool told = false;
            for (std::size_t i = before; i < ui_->Boxes().size(); ++i) told = told || ui_->Boxes()[i].text == LoadText(269);
            QVERIFY(told);
            QCOMPARE(form_->StatusPictureMember(RowOf("DORADO")), 0);
        }
        // Cancelled login: nothing sent, selection cleared.
        LoginAs("SUPERVISOR", "NIMBREL", false);
        form_->SetCurrentCell(RowOf("AURORA"), 0);
        form_->grdServerList_Click();
        QCOMPARE(form_->StatusPictureMember(RowOf("AURORA")), 0);
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
    }

    void clicksOutsideTheStatusCell() {
        Start();
        const int row = RowOf("BOREAS");
        admin::SetModalDriverForTests([](QDialog&) { QFAIL("no login expected"); });
        form_->SetCurrentCell(row, 2);
        form_->grdServerList_Click();
        QCOMPARE(form_->StatusPictureMember(row), 0);
        // A double click anywhere in the row logs in.
        LoginAs("ANNA", "ANNA");
        form_->SetCurrentCell(row, 2);
        form_->grdServerList_DblClick();
        QCOMPARE(form_->StatusPictureMember(row), 1);
    }

    void serverVanishesBeforeLogin() {
        Start();
        const int row = RowOf("AURORA");
        // While the login dialog is open the server goes away.
        admin::SetModalDriverForTests([this](QDialog& dialog) {
            daemon_->Control("fault AURORA vanish");
            dialog.findChild<QLineEdit*>("txtUserName")->setText("SUPERVISOR");
            dialog.findChild<QLineEdit*>("txtPassword")->setText("NIMBREL");
            dialog.findChild<QPushButton*>("c3dOk")->click();
        });
        ui_->QueueAnswer(kAnswerOk);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
        daemon_->Control("fault AURORA clear");
        QVERIFY(!ui_->Boxes().empty());
        QVERIFY(ServerStructure[static_cast<std::size_t>(row)].Status != kTrue);
        QCOMPARE(form_->StatusPictureMember(row), 0);
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
    }

    void disconnect() {
        Start("ServerAllowToDisconnect=True\r\n");
        Login("BOREAS", "ANNA", "ANNA");
        const int row = RowOf("BOREAS");
        // Asked and declined: stays.
        ui_->QueueAnswer(kAnswerNo);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
        QCOMPARE(ui_->Boxes().back().text, LoadText(1297, {{"|1", "BOREAS"}}));
        QCOMPARE(form_->StatusPictureMember(row), 1);
        // Refused for a protected server, without a question.
        ServerStructure[static_cast<std::size_t>(row)].Protected = kTrue;
        ui_->QueueAnswer(kAnswerOk);
        form_->grdServerList_Click();
        QCOMPARE(ui_->Boxes().back().text, LoadText(1296));
        ServerStructure[static_cast<std::size_t>(row)].Protected = 0;
        // Refused by the setting: asked, and still logged in.
        AllowToDisconnect = kFalse;
        ui_->QueueAnswer(kAnswerYes);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
        QCOMPARE(ServerStructure[static_cast<std::size_t>(row)].Status, kTrue);
        AllowToDisconnect = kTrue;
        // Confirmed: disconnected.
        ui_->QueueAnswer(kAnswerYes);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
        QCOMPARE(admin::LastResult, std::int16_t(0));
        QCOMPARE(form_->StatusPictureMember(row), 0);
        QCOMPARE(form_->CellText(row, 2), QString());
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
    }

    void savedListReadOnceThenDeleted() {
        WriteIni("[MAVREN Servers Status]\r\nServerListLength=4\r\nServer1=BOREAS,2,0 ,,\r\nServer2=broken line\r\n"
                 "Server3=CALYX,1,-1,SUPERVISOR,NIMBREL\r\nServer4=\r\n");
        form_ = std::make_unique<ServerForm>();
        form_->show();
        QVERIFY(form_->Form_Load());
        form_->Form_Activate();
        QCOMPARE(ServerCount, std::int16_t(2));
        QCOMPARE(ServerStructure[1].ServerName, std::string("BOREAS"));
        QCOMPARE(ServerStructure[2].ServerName, std::string("CALYX"));
        QCOMPARE(ServerStructure[2].Status, kTrue);
        QCOMPARE(ServerStructure[2].Protected, kTrue);
        QCOMPARE(form_->StatusPictureMember(2), 1);
        QCOMPARE(ReadSettingInt("MAVREN Servers Status", "ServerListLength", 0, "mavren.ini"), 0);
    }

    void savedListWithABadProtocolRestoresNothing() {
        WriteIni("[MAVREN Servers Status]\r\nServerListLength=2\r\nServer1=BOREAS,2,0,,\r\nServer2=CALYX,7,0,,\r\n");
        form_ = std::make_unique<ServerForm>();
        QVERIFY(form_->Form_Load());
        form_->Form_Activate();
        QCOMPARE(ServerCount, std::int16_t(0));
        QVERIFY(ui_->Boxes().empty());
    }

    // The saved passwords leave the settings file before the first saved
    // login is tried: a program ended during a slow restore leaves none,
    // and a login that fails changes nothing about that.
    void savedPasswordsGoneBeforeTheFirstLogin_data() {
        QTest::addColumn<bool>("firstRefused");
        QTest::newRow("logins succeed") << false;
        QTest::newRow("first login fails") << true;
    }
    void savedPasswordsGoneBeforeTheFirstLogin() {
        QFETCH(bool, firstRefused);
        WriteIni("[MAVREN Servers Status]\r\nServerListLength=2\r\nServer1=CALYX,1,-1,SUPERVISOR,NIMBREL\r\n"
                 "Server2=BOREAS,2,-1,ANNA,ANNA\r\n");
        WatchingClient client(config_ + "/mavren.ini", firstRefused);
        platform::SetNetworkClient(&client);
        form_ = std::make_unique<ServerForm>();
        const bool loaded = form_->Form_Load();
        if (loaded) form_->Form_Activate();
        platform::SetNetworkClient(nullptr);
        QVERIFY(loaded);
        QVERIFY(!client.savedListSeen.empty());
        QVERIFY(std::none_of(client.savedListSeen.begin(), client.savedListSeen.end(), [](bool seen) { return seen; }));
        QCOMPARE(ServerCount, std::int16_t(2));
        QCOMPARE(form_->StatusPictureMember(1), firstRefused ? 0 : 1);
        QCOMPARE(form_->StatusPictureMember(2), 1);
    }

    // A server found too old only once connected: the row is not logged in,
    // its picture says what is true, and the toolbar does not act on it.
    // Where no disconnect is allowed the connection stays (third state).
    void oldServerFoundAfterConnecting_data() {
        QTest::addColumn<QString>("allow");
        QTest::addColumn<int>("status");
        QTest::newRow("connection dropped") << "True" << 0;
        QTest::newRow("disconnect disallowed") << "False" << 2;
    }
    void oldServerFoundAfterConnecting() {
        QFETCH(QString, allow);
        QFETCH(int, status);
        Start("ServerAllowToDisconnect=" + allow.toStdString() + "\r\n");
        const int row = RowOf("DORADO");
        QVERIFY(row > 0);
        ui_->QueueAnswer(kAnswerOk);
        Login("DORADO", "SUPERVISOR", "NIMBREL");
        QCOMPARE(admin::LastResult, std::int16_t(60));
        QCOMPARE(ui_->Boxes().back().text, LoadText(269));
        const auto& record = ServerStructure[static_cast<std::size_t>(row)];
        QCOMPARE(int(record.Status), status);
        QCOMPARE(form_->StatusPictureMember(row), status);
        QCOMPARE(form_->CellText(row, 2), status == 2 ? QString("SUPERVISOR") : QString());
        QCOMPARE(record.ProtocolHandle, std::int16_t(0));
        const std::string sessions = daemon_->Control("sessions DORADO");
        QCOMPARE(sessions.find("user=SUPERVISOR") != std::string::npos, status == 2);
        // Selecting the row afterwards does not make it the selected server.
        form_->SetCurrentCell(row, 1);
        form_->grdServerList_SelChange();
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
        QVERIFY(!form_->findChild<QToolButton*>("c3dConsole(1)")->isVisibleTo(form_.get()));
        QVERIFY(!form_->findChild<QToolButton*>("c3dUser(1)")->isVisibleTo(form_.get()));
    }

    void refreshKeepsLoggedInServers() {
        Start();
        Login("BOREAS", "ANNA", "ANNA");
        const std::int16_t handle = ServerStructure[static_cast<std::size_t>(RowOf("BOREAS"))].ProtocolHandle;
        admin::SetModalDriverForTests([](QDialog& dialog) { dialog.findChild<QPushButton*>("cmdRefresh")->click(); });
        form_->c3dOptions_Click();
        const int row = RowOf("BOREAS");
        QVERIFY(row > 0);
        QCOMPARE(ServerStructure[static_cast<std::size_t>(row)].Status, kTrue);
        QCOMPARE(ServerStructure[static_cast<std::size_t>(row)].ProtocolHandle, handle);
        QCOMPARE(form_->StatusPictureMember(row), 1);
        // The Yes/No choice is stored too (No: nothing was set before).
        QCOMPARE(ReadSettingText("Init", "AutoSearchServers", "", "mavren.ini"), std::string("0"));
    }

    void optionsCancelLeavesSearchOff() {
        Start("AutoSearchServers=-1\r\n");
        admin::SetModalDriverForTests([](QDialog& dialog) {
            dialog.findChild<QRadioButton*>("optNo")->setChecked(true);
            dialog.findChild<QPushButton*>("cmdCancel")->click();
        });
        form_->c3dOptions_Click();
        QCOMPARE(admin::SearchServers, std::int16_t(0));
        QCOMPARE(ReadSettingText("Init", "AutoSearchServers", "", "mavren.ini"), std::string("-1"));
    }

    void passwordChange() {
        Start();
        Login("AURORA", "SUPERVISOR", "NIMBREL");
        QVERIFY(admin::SelectedServer > 0);
        admin::EditObjectName = "JOHN";
        // Mismatch: message, the dialog stays open, nothing sent.
        ui_->QueueAnswer(kAnswerOk);
        admin::LastResult = 77;
        admin::SetModalDriverForTests([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("txtNewPassword")->setText("one");
            dialog.findChild<QLineEdit*>("txtRetype")->setText("two");
            dialog.findChild<QPushButton*>("c3dOk")->click();
            QVERIFY(dialog.isVisible());
            // Enter in the retype field with equal entries changes it.
            dialog.findChild<QLineEdit*>("txtRetype")->setText("one");
            QTest::keyClick(dialog.findChild<QLineEdit*>("txtRetype"), Qt::Key_Return);
        });
        admin::ShowPasswordDialog(form_.get());
        QCOMPARE(ui_->Boxes().size(), std::size_t(1));
        QCOMPARE(ui_->Boxes().back().text, LoadText(1366));
        QCOMPARE(admin::LastResult, std::int16_t(0));
        // The server now takes only the new password, in capitals.
        const int row = RowOf("AURORA");
        ui_->QueueAnswer(kAnswerYes);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
        QCOMPARE(form_->StatusPictureMember(row), 0);
        ui_->QueueAnswer(kAnswerOk);
        Login("AURORA", "JOHN", "JOHN");
        QVERIFY2(ui_->Boxes().back().text.find("password") != std::string::npos, ui_->Boxes().back().text.c_str());
        QCOMPARE(form_->StatusPictureMember(row), 0);
        Login("AURORA", "JOHN", "one");
        QCOMPARE(admin::LastResult, std::int16_t(0));
    }

    // The login dialog upper-cases a name as the user window does when it
    // creates one (the code page's rule), or the user could never log in.
    void loginNameUpperCasedAsCreated_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("accent") << 0 << QString::fromUtf8("josé") << QString::fromUtf8("JOSÉ");
        QTest::newRow("micro sign has no capital in CP1252") << 0 << QString::fromUtf8("µser") << QString::fromUtf8("µSER");
        QTest::newRow("CP932 double-byte letters stay") << int(kJapaneseBankOffset) << QString::fromUtf8("ｊｏｅ")
                                                        << QString::fromUtf8("ｊｏｅ");
    }
    void loginNameUpperCasedAsCreated() {
        QFETCH(int, bank);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Start();
        SetTextBankOffsetForTests(bank);
        LoginAs(typed, "pw");
        const std::int16_t confirmed = admin::NetMgt_Login(static_cast<std::int16_t>(RowOf("BOREAS")));
        const std::string created = WireUpperCase(typed.toStdString());
        SetTextBankOffsetForTests(0);
        QCOMPARE(confirmed, kTrue);
        QCOMPARE(QString::fromStdString(admin::LoginUserName), stored);
        QCOMPARE(QString::fromStdString(created), stored);
    }

    void passwordChangeRefusedIsShown() {
        Start();
        Login("AURORA", "MARY", "MARY");
        QVERIFY(admin::SelectedServer > 0);
        admin::EditObjectName = "MARY";
        // A user changing her own password without the old one is refused.
        ui_->QueueAnswer(kAnswerOk);
        admin::SetModalDriverForTests([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("txtNewPassword")->setText("new");
            dialog.findChild<QLineEdit*>("txtRetype")->setText("new");
            dialog.findChild<QPushButton*>("c3dOk")->click();
        });
        admin::ShowPasswordDialog(form_.get());
        QCOMPARE(admin::LastResult, std::int16_t(222));
        QCOMPARE(ui_->Boxes().back().text, LoadText(1367, {{"|1", "MARY"}, {"|2", "222"}}));
    }

    void nonAsciiPasswords_data() {
        QTest::addColumn<int>("bank");
        QTest::newRow("CP1252") << 0;
        QTest::newRow("CP932") << int(kJapaneseBankOffset);
    }
    void nonAsciiPasswords() {
        QFETCH(int, bank);
        Start();
        SetTextBankOffsetForTests(bank);
        // A login with characters the server never had: refused, nothing half logged in.
        ui_->QueueAnswer(kAnswerOk);
        Login("AURORA", "MARY", QString::fromUtf8("été"));
        const int row = RowOf("AURORA");
        QCOMPARE(form_->StatusPictureMember(row), 0);
        QCOMPARE(ServerStructure[static_cast<std::size_t>(row)].ProtocolHandle, std::int16_t(0));
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
        // A new password that could never be typed back is refused before anything is sent.
        Login("AURORA", "SUPERVISOR", "NIMBREL");
        admin::EditObjectName = "MARY";
        admin::LastResult = 77;
        ui_->QueueAnswer(kAnswerOk);
        admin::SetModalDriverForTests([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("txtNewPassword")->setText(QString::fromUtf8("パスワード"));
            dialog.findChild<QLineEdit*>("txtRetype")->setText(QString::fromUtf8("パスワード"));
            dialog.findChild<QPushButton*>("c3dOk")->click();
            QVERIFY(dialog.isVisible());
            dialog.reject();
        });
        admin::ShowPasswordDialog(form_.get());
        const std::string refused = LoadText(1368);
        SetTextBankOffsetForTests(0);
        QCOMPARE(admin::LastResult, std::int16_t(77));
        QCOMPARE(ui_->Boxes().back().text, refused);
        // MARY still logs in with her old password.
        ui_->QueueAnswer(kAnswerYes);
        form_->SetCurrentCell(row, 0);
        form_->grdServerList_Click();
        Login("AURORA", "MARY", "MARY");
        QCOMPARE(form_->StatusPictureMember(row), 1);
    }

    // Connected but no protocol file (66): not half logged in, and the
    // connection is dropped only where any disconnect may be.
    void protocolFileFailsAfterConnecting_data() {
        QTest::addColumn<QString>("allow");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("dropped") << "True" << false << true;
        QTest::newRow("disconnect disallowed") << "False" << false << false;
        QTest::newRow("protected server") << "True" << true << false;
    }
    void protocolFileFailsAfterConnecting() {
        QFETCH(QString, allow);
        QFETCH(bool, isProtected);
        QFETCH(bool, dropped);
        Start("ServerAllowToDisconnect=" + allow.toStdString() + "\r\n");
        const int row = RowOf("BOREAS");
        ServerStructure[static_cast<std::size_t>(row)].Protected = isProtected ? kTrue : 0;
        daemon_->Control("fault BOREAS read on");
        ui_->QueueAnswer(kAnswerOk);
        Login("BOREAS", "ANNA", "ANNA");
        daemon_->Control("fault BOREAS clear");
        QCOMPARE(admin::LastResult, std::int16_t(66));
        QCOMPARE(ui_->Boxes().back().text, LoadText(1295));
        QCOMPARE(form_->StatusPictureMember(row), dropped ? 0 : 2);
        QVERIFY(ServerStructure[static_cast<std::size_t>(row)].Status != kTrue);
        QCOMPARE(admin::SelectedServer, std::int16_t(0));
        const std::string sessions = daemon_->Control("sessions BOREAS");
        QCOMPARE(sessions.find("user=ANNA") == std::string::npos, dropped);
    }

    void moreServersThanFit() {
        Start();
        auto* grid = form_->findChild<QTableWidget*>("grdServerList");
        form_->resize(505, 120);  // below the minimum: held at toolbar, two rows and the labels
        QTest::qWait(20);
        QVERIFY(form_->height() >= form_->minimumHeight());
        QVERIFY(form_->VisibleRows() >= 2);
        QVERIFY(ServerCount + 1 > form_->VisibleRows());
        QCOMPARE(form_->GridRowCount(), ServerCount + 1);
        QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        form_->resize(505, 700);
        QTest::qWait(20);
        QCOMPARE(form_->GridRowCount(), form_->VisibleRows());
        QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Clicking below the last server goes to its status cell and does nothing else.
        admin::SetModalDriverForTests([](QDialog&) { QFAIL("no login expected"); });
        form_->SetCurrentCell(ServerCount + 1, 2);
        form_->grdServerList_Click();
        QCOMPARE(form_->CurrentRow(), int(ServerCount));
        QCOMPARE(form_->CurrentColumn(), 0);
    }

    void noNetworkConfigured() {
        const std::string socket = getenv("NIMBREL_PROVIDER_SOCKET");
        unsetenv("NIMBREL_PROVIDER_SOCKET");
        unsetenv("NIMBREL_SHARES_ROOT");
        WriteIni("[Init]\r\n");
        ui_->QueueAnswer(kAnswerOk);
        // The network settings are asked for first; cancelled, the start ends as before.
        QString asked;
        admin::SetModalDriverForTests([&asked](QDialog& dialog) {
            asked = dialog.objectName();
            dialog.findChild<QPushButton*>("cmdCancel")->click();
        });
        form_ = std::make_unique<ServerForm>();
        const bool loaded = form_->Form_Load();
        setenv("NIMBREL_PROVIDER_SOCKET", socket.c_str(), 1);
        setenv("NIMBREL_SHARES_ROOT", daemon_->SharesRoot().c_str(), 1);
        QCOMPARE(asked, QString("frmNetworkSetup"));
        QVERIFY(!loaded);
        QCOMPARE(ui_->Boxes().size(), std::size_t(1));
        QVERIFY(ui_->Boxes().back().text.rfind(LoadText(1842), 0) == 0);
        QCOMPARE(ui_->Boxes().back().style, int(kStyleStop));
        form_.reset();
    }

    void providerGone() {
        // The search finds nothing: the program says so and ends.
        QCOMPARE(StartSearching(false, true), 1);
        QCOMPARE(ServerCount, std::int16_t(0));
        QCOMPARE(ui_->Boxes().back().text, LoadText(1291, {{"|1", "Quillon"}}));
        QCOMPARE(ui_->Boxes().back().style, int(kStyleStop));
        form_.reset();
    }

    // No NetWare library and no bindery object: the NetWare half of the
    // search fails. The servers found over Microsoft networking are shown;
    // with none found either, text 1291 ends the program.
    void searchWithoutNetWare_data() {
        QTest::addColumn<bool>("providerThere");
        QTest::newRow("Microsoft servers kept") << true;
        QTest::newRow("nothing found") << false;
    }
    void searchWithoutNetWare() {
        QFETCH(bool, providerThere);
        const int ended = StartSearching(providerThere, false);
        if (providerThere) {
            QVERIFY(RowOf("BOREAS") > 0);
            QVERIFY(RowOf("AURORA") > 0);
            for (std::int16_t i = 1; i <= ServerCount; ++i)
                QCOMPARE(ServerStructure[static_cast<std::size_t>(i)].Protocol, std::int16_t(kProtocolSmb));
            QCOMPARE(form_->CellText(RowOf("BOREAS"), 1), QString("BOREAS"));
            QCOMPARE(ended, 0);
            QVERIFY(ui_->Boxes().empty());
        } else {
            QCOMPARE(ServerCount, std::int16_t(0));
            QCOMPARE(ended, 1);
            QCOMPARE(ui_->Boxes().back().text, LoadText(1291, {{"|1", "Quillon"}}));
            form_.reset();
        }
    }

    // Handlers and start-up procedures leave their trace entries in the log.
    void handlersAreTraced() {
        SetLogFlag(kTrue);
        Start();
        LoginAs("ANNA", "ANNA", false);
        form_->SetCurrentCell(RowOf("BOREAS"), 2);
        form_->grdServerList_DblClick();
        form_->c3dHelp_Click();
        form_->Form_Unload();
        SetLogFlag(kFalse);
        std::ifstream in(dir_.path().toStdString() + "/Quillon.Log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* entry : {"NetWareCalls / LoadNetworkModule", "frmServer / grdServerList_DblClick",
                                  "frmServer / c3dHelp_Click", "frmServer / Form_Unload"})
            QVERIFY2(log.find(entry) != std::string::npos, entry);
    }

    void console() {
        testing::FakeConsoleClass fake;
        QVERIFY(fake.Register());
        Start();
        // No selection: nothing.
        form_->c3dConsole_Click();
        QVERIFY(fake.Instances().empty());
        Login("BOREAS", "ANNA", "ANNA");
        form_->c3dConsole_Click();
        QCOMPARE(fake.Instances().size(), std::size_t(1));
        const auto first = fake.Instances().front();
        QCOMPARE(first->calls.at(0), "LogFile " + std::to_string(LogFlag()));
        // The window the console's prompts go over, before the start that may prompt.
        QCOMPARE(first->calls.at(1), "CallerWindow " + std::to_string(form_->winId()));
        QCOMPARE(first->calls.at(2), std::string("ConsoleStart BOREAS 2 ANNA ANNA"));
        QCOMPARE(first->calls.at(3), std::string("CallingObject object"));
        QVERIFY(form_->Console().IsOpen());
        // Again for the same server: nothing new.
        form_->c3dConsole_Click();
        QCOMPARE(fake.Instances().size(), std::size_t(1));
        // Another server: the open one is terminated first.
        Login("AURORA", "SUPERVISOR", "NIMBREL");
        form_->c3dConsole_Click();
        QCOMPARE(fake.Instances().size(), std::size_t(2));
        QVERIFY(first->terminated);
        // The console's own close clears RemoteConsole.
        fake.UserClosesLast();
        QTRY_VERIFY(!form_->Console().IsOpen());
        // Disconnecting the console's server terminates it first.
        form_->c3dConsole_Click();
        QCOMPARE(fake.Instances().size(), std::size_t(3));
        ui_->QueueAnswer(kAnswerYes);
        form_->SetCurrentCell(RowOf("AURORA"), 0);
        form_->grdServerList_Click();
        QVERIFY(fake.Instances().back()->terminated);
        QVERIFY(!form_->Console().IsOpen());
    }


    // The calling object Quillon hands the console answers calls of the
    // wrong shape with an error and goes on serving.
    void callingObjectRefusesWrongShapes() {
        testing::FakeConsoleClass fake;
        QVERIFY(fake.Register());
        Start();
        Login("BOREAS", "ANNA", "ANNA");
        form_->c3dConsole_Click();
        QCOMPARE(fake.Instances().size(), std::size_t(1));
        const platform::AutomationObjectRef calling = fake.Instances().front()->calling;
        QVERIFY(!calling.path.empty());
        // From a connection of its own, as another process would send them.
        QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
        for (const testing::MalformedCall& bad : testing::MalformedObjectCalls(
                 QString::fromStdString(calling.busName), QString::fromStdString(calling.path))) {
            const QDBusMessage reply = stranger.call(bad.message, QDBus::BlockWithGui, 10000);
            QVERIFY2(reply.errorName() == "org.nimbrel.Automation.Error", qPrintable(bad.what));
        }
        QDBusConnection::disconnectFromBus("stranger");
        QVERIFY(form_->Console().IsOpen());
        fake.UserClosesLast();
        QTRY_VERIFY(!form_->Console().IsOpen());
    }

#ifdef NIMBREL_TEST_QUILLON_DIR
    // The real console: not running, so the class cannot be created (429);
    // it is started from Quillon's folder and opened for the selected server
    // over the bus; terminating it ends its process.
    void realConsoleStartedOn429() {
        auto* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(!bus->isServiceRegistered(admin::kConsoleProgId).value());
        Start("", NIMBREL_TEST_QUILLON_DIR);
        Login("AURORA", "SUPERVISOR", "NIMBREL");
        QVERIFY(admin::SelectedServer > 0);
        form_->c3dConsole_Click();
        QVERIFY(form_->Console().IsOpen());
        QCOMPARE(form_->Console().ServerName(), std::string("AURORA"));
        form_->Console().Terminate();
        QVERIFY(!form_->Console().IsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(admin::kConsoleProgId).value(), 20000);
    }

    // The administrator ends while the console still loads from a slow
    // server: its ConsoleTerminate reaches the console inside the load. The
    // console stops loading, answers ConsoleStart and ends; no error shows.
    void exitDuringASlowConsoleStart() {
        const QString program = NIMBREL_TEST_QUILLON_DIR "/Corvane";
        // A console of an earlier test still ending would be taken for ours.
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessOfProgram(QDBusConnection::sessionBus(), program) == 0, 20000);
        Start("", NIMBREL_TEST_QUILLON_DIR);
        Login("AURORA", "SUPERVISOR", "NIMBREL");
        // Slow enough that the load waits on every request, quick enough for
        // the whole load to fit in the test's call timeout.
        QCOMPARE(QString::fromStdString(daemon_->Control("fault AURORA delay 1000")).left(2), QString("OK"));
        pid_t corvane = 0;
        bool closed = false;
        QElapsedTimer sinceStarted;
        // The console's load takes many seconds from here: end two seconds in.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!corvane) {
                corvane = testing::ProcessOfProgram(QDBusConnection::sessionBus(), program);
                if (corvane) sinceStarted.start();
                return;
            }
            if (closed || sinceStarted.elapsed() < 2000) return;
            closed = true;
            form_->close();
        });
        watch.start(100);
        const std::size_t boxes = ui_->Boxes().size();
        form_->c3dConsole_Click();
        watch.stop();
        daemon_->Control("fault AURORA clear");
        QVERIFY(closed);
        QVERIFY(corvane > 0);
        testing::KillAtScopeExit reaper(corvane);
        QVERIFY2(ui_->Boxes().size() == boxes, ui_->Boxes().empty() ? "" : ui_->Boxes().back().text.c_str());
        QVERIFY(!form_->Console().IsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(corvane), 20000);
    }
#endif

#ifdef NIMBREL_TEST_QUILLON_DIR
    // Quillon with a settings folder of its own (named directly or through
    // XDG_CONFIG_HOME, set after the bus started) opens a console the bus
    // activates: the console writes its log where that folder's settings say.
    void consoleReadsTheCallersSettingsFolder_data() {
        QTest::addColumn<QString>("variable");
        QTest::newRow("NIMBREL_CONFIG_DIR") << "NIMBREL_CONFIG_DIR";
        QTest::newRow("XDG_CONFIG_HOME") << "XDG_CONFIG_HOME";
    }
    void consoleReadsTheCallersSettingsFolder() {
        QFETCH(QString, variable);
        testing::PrivateBus bus(NIMBREL_TEST_BUS_CONFIG);
        QVERIFY(bus.Running());
        QTemporaryDir home;
        const QString folder = variable == "XDG_CONFIG_HOME" ? home.path() + "/nimbrel" : home.path();
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home.path() + "/logs"));
        std::ofstream(folder.toStdString() + "/mavren.ini") << "[Init]\r\nLogFilesPath=" << home.path().toStdString()
                                                           << "/logs\r\n";
        EnvironmentAtScopeExit restore({"NIMBREL_CONFIG_DIR", "XDG_CONFIG_HOME"});
        ::unsetenv("NIMBREL_CONFIG_DIR");
        ::setenv(variable.toUtf8().constData(), home.path().toUtf8().constData(), 1);

        platform::DBusAutomationFactory factory(bus.Connection(), 60000);
        platform::SetAutomationFactory(&factory);
        // Put back however the test ends: the next tests use the session bus.
        const std::unique_ptr<void, std::function<void(void*)>> restoreFactory(
            this, [this](void*) { platform::SetAutomationFactory(automation_.get()); });
        platform::DBusAutomationServer exports(bus.Connection());
        {
            admin::ConsoleLink link(NIMBREL_TEST_QUILLON_DIR, nullptr, [&](std::shared_ptr<platform::AutomationObject> o) {
                return exports.ExportObject(std::move(o));
            });
            link.Open("AURORA", 2, "SUPERVISOR", "NIMBREL", 0);
            QCOMPARE(link.ServerName(), std::string("AURORA"));
            const pid_t corvane = testing::ProcessOfProgram(bus.Connection(), NIMBREL_TEST_QUILLON_DIR "/Corvane");
            testing::KillAtScopeExit reaper(corvane);
            QString log;
            for (const QFileInfo& file : QDir(home.path() + "/logs").entryInfoList(QDir::Files)) {
                QFile f(file.filePath());
                if (f.open(QIODevice::ReadOnly)) log += QString::fromUtf8(f.readAll());
            }
            QVERIFY2(log.contains("Corvane log file"), qPrintable(log));
            link.Terminate();
            QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(corvane), 20000);
        }
    }

    // The console stops answering, or vanishes, while Quillon waits for its
    // ConsoleStart: Quillon comes back within its bound and says so in the
    // bank's words, never with the bus's own text.
    void consoleThatStopsAnsweringOrVanishes_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("text");
        QTest::newRow("stops answering") << int(SIGSTOP) << 1471;
        QTest::newRow("vanishes") << int(SIGKILL) << 1472;
    }
    void consoleThatStopsAnsweringOrVanishes() {
        QFETCH(int, signal);
        QFETCH(int, text);
        const QString program = NIMBREL_TEST_QUILLON_DIR "/Corvane";
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessOfProgram(QDBusConnection::sessionBus(), program) == 0, 20000);
        Start("ConsoleStartTimeout=8\r\nConsoleCallTimeout=2\r\n", NIMBREL_TEST_QUILLON_DIR);
        Login("AURORA", "SUPERVISOR", "NIMBREL");
        // The states the console announces to the server: the first comes
        // from inside ConsoleStart's load.
        const auto states = [this] { return QString::fromStdString(daemon_->Control("console-states AURORA")).count("state="); };
        const auto before = states();
        QCOMPARE(QString::fromStdString(daemon_->Control("fault AURORA delay 300")).left(2), QString("OK"));
        pid_t corvane = 0;
        bool struck = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (struck) return;
            if (!corvane) corvane = testing::ProcessOfProgram(QDBusConnection::sessionBus(), program);
            if (corvane && states() > before) struck = ::kill(corvane, signal) == 0;
        });
        watch.start(100);
        const std::size_t boxes = ui_->Boxes().size();
        ui_->QueueAnswer(kAnswerOk);
        form_->c3dConsole_Click();
        watch.stop();
        daemon_->Control("fault AURORA clear");
        testing::KillAtScopeExit reaper(corvane);
        QVERIFY(struck);
        QVERIFY(!form_->Console().IsOpen());
        QCOMPARE(ui_->Boxes().size(), boxes + 1);
        const std::string shown = ui_->Boxes().back().text;
        QVERIFY2(shown.find(LoadText(text, {{"|1", "AURORA"}, {"|2", "8"}})) != std::string::npos, shown.c_str());
        QVERIFY2(shown.find("org.freedesktop") == std::string::npos, shown.c_str());
        ::kill(corvane, SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(testing::ProcessEnded(corvane), 20000);
    }
#endif

    void consoleStartsTheProgramOn429() {
        testing::FakeConsoleClass fake;
        std::string started;
        admin::ConsoleLink link("/opt/quillon", [&](const std::string& path) {
            started = path;
            return fake.Register();
        }, [](std::shared_ptr<platform::AutomationObject>) { return platform::AutomationObjectRef{}; });
        link.Open("BOREAS", 2, "ANNA", "ANNA", 0);
        QCOMPARE(started, std::string("/opt/quillon/Corvane"));
        QCOMPARE(fake.Instances().size(), std::size_t(1));
        QVERIFY(link.IsOpen());
        link.Terminate();
        QVERIFY(!link.IsOpen());
    }

    // The toolbar's keys are set after the captions: a bank whose captions
    // differ from the first ones keeps them.
    void shortcutsSurviveCaptions_data() {
        AddBankRows();
    }
    void shortcutsSurviveCaptions() {
        QFETCH(int, bank);
        Start();
        SetTextBankOffsetForTests(bank);
        form_->LoadServerCaptions();
        SetTextBankOffsetForTests(0);
        const std::pair<const char*, const char*> keys[] = {{"c3dConsole(1)", "Alt+C"}, {"c3dUser(1)", "Alt+U"},
                                                            {"c3dGroup(1)", "Alt+G"},    {"c3dOptions", "Alt+O"},
                                                            {"c3dHelp", "F1"},           {"c3dExit", "Alt+X"}};
        for (const auto& [name, key] : keys)
            QVERIFY2(form_->findChild<QToolButton*>(name)->shortcut() == QKeySequence(key), name);
    }

    // Disconnecting is asked with No as the default, and says that the
    // server's console goes too, in both banks.
    void disconnectQuestionDefaultsToNo_data() {
        AddBankRows();
    }
    void disconnectQuestionDefaultsToNo() {
        QFETCH(int, bank);
        testing::FakeConsoleClass fake;
        QVERIFY(fake.Register());
        Start();
        Login("BOREAS", "ANNA", "ANNA");
        form_->c3dConsole_Click();
        QVERIFY(form_->Console().IsOpen());
        SetTextBankOffsetForTests(bank);
        const std::string expected = LoadText(1297, {{"|1", "BOREAS"}}) + "\n\n" + LoadText(1438);
        ui_->QueueAnswer(kAnswerNo);
        form_->SetCurrentCell(RowOf("BOREAS"), 0);
        form_->grdServerList_Click();
        SetTextBankOffsetForTests(0);
        QCOMPARE(ui_->Boxes().back().style, int(kStyleQuestionYesNo));
        QCOMPARE(ui_->Boxes().back().defaultAnswer, int(kAnswerNo));
        QCOMPARE(ui_->Boxes().back().text, expected);
        QCOMPARE(form_->StatusPictureMember(RowOf("BOREAS")), 1);
        QVERIFY(form_->Console().IsOpen());
    }

    // The Enter that confirmed the login dialog, held down, repeats on the
    // grid below: it must not ask to disconnect the row just logged in.
    void enterThatClosedTheLoginStaysThere() {
        Start();
        auto* grid = form_->findChild<QTableWidget*>("grdServerList");
        const int row = RowOf("BOREAS");
        form_->SetCurrentCell(row, 0);
        int dialogs = 0;
        admin::SetModalDriverForTests([&dialogs](QDialog& dialog) {
            ++dialogs;
            dialog.findChild<QLineEdit*>("txtUserName")->setText("ANNA");
            dialog.findChild<QLineEdit*>("txtPassword")->setText("ANNA");
            QTest::keyClick(dialog.findChild<QLineEdit*>("txtPassword"), Qt::Key_Return);
        });
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(dialogs, 1);
        QCOMPARE(form_->StatusPictureMember(row), 1);
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
        QApplication::sendEvent(grid, &repeated);
        QVERIFY(ui_->Boxes().empty());
        QCOMPARE(form_->StatusPictureMember(row), 1);
    }

    // The login dialog is kept between logins: each one still starts as a
    // new dialog would, with nothing typed before, the proposed user name,
    // this server in the title and the bank's captions of the moment.
    void loginDialogStartsAfreshEachTime() {
        Start();
        struct Seen {
            QString title, userLabel, passwordLabel, ok, cancel, user, password;
            bool passwordFocused = false;
        };
        Seen seen;
        QString proposed;
        auto look = [&](const QString& typedUser, bool confirm) {
            admin::SetModalDriverForTests([&, typedUser, confirm](QDialog& d) {
                proposed = QString::fromStdString(admin::LoginUserName);
                seen = {d.windowTitle(),
                        d.findChild<QLabel*>("lblUserName")->text(),
                        d.findChild<QLabel*>("lblPassword")->text(),
                        d.findChild<QPushButton*>("c3dOk")->text(),
                        d.findChild<QPushButton*>("c3dCancel")->text(),
                        d.findChild<QLineEdit*>("txtUserName")->text(),
                        d.findChild<QLineEdit*>("txtPassword")->text(),
                        d.focusWidget() == d.findChild<QLineEdit*>("txtPassword")};
                d.findChild<QLineEdit*>("txtUserName")->setText(typedUser);
                d.findChild<QLineEdit*>("txtPassword")->setText(confirm ? "NIMBREL" : "typed before");
                d.findChild<QPushButton*>(confirm ? "c3dOk" : "c3dCancel")->click();
            });
        };
        auto expectFresh = [&](const std::string& server) {
            QCOMPARE(seen.title, QString::fromStdString(LoadText(1361, {{"|1", server}})));
            QCOMPARE(seen.userLabel, QString::fromStdString(LoadText(1347)));
            QCOMPARE(seen.passwordLabel, QString::fromStdString(LoadText(1362)));
            QCOMPARE(seen.ok, QString::fromStdString(LoadText(256)));
            QCOMPARE(seen.cancel, QString::fromStdString(LoadText(257)));
            QCOMPARE(seen.user, proposed);
            QCOMPARE(seen.password, QString());
            QVERIFY(seen.passwordFocused);
        };
        const struct {
            const char* server;
            int bank;
            bool confirm;
        } logins[] = {{"BOREAS", 0, false}, {"AURORA", kJapaneseBankOffset, false}, {"AURORA", kJapaneseBankOffset, true},
                      {"BOREAS", 0, false}};
        for (const auto& login : logins) {
            SetTextBankOffsetForTests(login.bank);
            look(login.confirm ? "SUPERVISOR" : "SOMEONE ELSE", login.confirm);
            form_->SetCurrentCell(RowOf(login.server), 0);
            form_->grdServerList_Click();
            expectFresh(login.server);
            // Between logins no password waits in the kept dialog.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* box = qobject_cast<QLineEdit*>(w); box && box->objectName() == "txtPassword")
                    QCOMPARE(box->text(), QString());
            SetTextBankOffsetForTests(0);
        }
        QCOMPARE(form_->StatusPictureMember(RowOf("AURORA")), 1);
        QCOMPARE(form_->StatusPictureMember(RowOf("BOREAS")), 0);
    }

    // A refresh under a small, scrolled grid: a server above the chosen one
    // leaves the network; the chosen server stays chosen, current and in
    // view, the same server stays at the top, and the counts follow.
    void refreshKeepsThePlaceByName() {
        Start();
        auto* grid = form_->findChild<QTableWidget*>("grdServerList");
        form_->resize(505, 120);
        QTest::qWait(20);
        const std::string chosen = RowOf("CALYX") > RowOf("BOREAS") ? "CALYX" : "BOREAS";
        QVERIFY(RowOf(chosen) > 1);
        if (chosen == "CALYX") Login(chosen, "SUPERVISOR", "NIMBREL");
        else Login(chosen, "ANNA", "ANNA");
        const std::string gone = ServerStructure[1].ServerName;
        // Scrolled so that the chosen server is the top row.
        grid->verticalScrollBar()->setValue(RowOf(chosen) - 1);
        QCOMPARE(grid->rowAt(0), RowOf(chosen) - 1);
        const QString top = form_->CellText(grid->rowAt(0) + 1, 1);
        QVERIFY(top.toStdString() != gone);
        daemon_->Control("fault " + gone.substr(0, gone.find("_NW")) + " vanish");
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        const QTime refreshedAt = QTime::currentTime();
        QTest::keyClick(form_.get(), Qt::Key_F5);
        daemon_->Control("fault " + gone.substr(0, gone.find("_NW")) + " clear");
        QCOMPARE(RowOf(gone), 0);
        const int row = RowOf(chosen);
        QVERIFY(row > 0);
        QCOMPARE(admin::SelectedServer, std::int16_t(row));
        QCOMPARE(form_->CurrentRow(), row);
        QCOMPARE(form_->CellText(grid->rowAt(0) + 1, 1), top);
        QVERIFY(grid->visualRect(grid->model()->index(row - 1, 1)).intersects(grid->viewport()->rect()));
        const auto counts = [](const QTime& at) {
            return LoadText(1433, {{"|1", std::to_string(ServerCount)}, {"|2", "1"},
                                   {"|3", QLocale().toString(at, QLocale::ShortFormat).toStdString()}});
        };
        const std::string shown = form_->CountsLabel()->text().toStdString();
        QVERIFY2(shown == counts(refreshedAt) || shown == counts(QTime::currentTime()), shown.c_str());
    }

    // The state pictures are heard, filtered, copied and exported as text;
    // every control of the window and its dialogs has a name.
    void statesAndControlsSpeak_data() {
        AddBankRows();
    }
    void statesAndControlsSpeak() {
        QFETCH(int, bank);
        Start();
        Login("BOREAS", "ANNA", "ANNA");
        SetTextBankOffsetForTests(bank);
        form_->LoadServerCaptions();
        const QString loggedIn = QString::fromStdString(LoadText(1431));
        const QString notConnected = QString::fromStdString(LoadText(1430));
        auto* grid = form_->findChild<QTableWidget*>("grdServerList");
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->cellAt(RowOf("BOREAS") - 1, 0)->text(QAccessible::Name), loggedIn);
        QCOMPARE(table->cellAt(RowOf("AURORA") - 1, 0)->text(QAccessible::Name), notConnected);
        auto* tools = qt::ListTools::Of(grid);
        QVERIFY(tools);
        tools->SetFilter("BOREAS");
        const TextRows rows = tools->VisibleRows(false);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(rows[1][0]), loggedIn);
        QCOMPARE(rows[1][1], std::string("BOREAS"));
        const QString csv = dir_.path() + "/servers.csv";
        QVERIFY(tools->ExportTo(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(loggedIn + ",BOREAS,ANNA"));
        // The context menu starts with the row's own action: on a logged-in row, the disconnect question.
        QCOMPARE(tools->MenuActions().front()->objectName(), QString("actLogInOrOut"));
        form_->SetCurrentCell(RowOf("BOREAS"), 2);
        ui_->QueueAnswer(kAnswerNo);
        tools->MenuActions().front()->trigger();
        QCOMPARE(ui_->Boxes().back().text, LoadText(1297, {{"|1", "BOREAS"}}));
        tools->SetFilter("");
        // Every control a user reaches has a name for the screen reader.
        const auto named = [](QWidget& window) {
            for (QWidget* w : window.findChildren<QWidget*>()) {
                // Qt's own parts of a control (scroll bars, viewports) speak through it.
                if (!w->isVisibleTo(&window) || w->focusPolicy() == Qt::NoFocus || qobject_cast<QScrollBar*>(w) ||
                    w->objectName().startsWith("qt_"))
                    continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(window.objectName() + "/" + w->objectName()));
            }
        };
        named(*form_);
        EachDialog(named);
        SetTextBankOffsetForTests(0);
    }

    // Captions fit their controls in both banks, the grid takes the room,
    // and the window's size comes back at the next start.
    void layoutFitsAndIsRemembered_data() {
        AddBankRows();
    }
    void layoutFitsAndIsRemembered() {
        QFETCH(int, bank);
        Start();
        SetTextBankOffsetForTests(bank);
        form_->LoadServerCaptions();
        form_->InitServerListGrid();
        form_->resize(800, 520);
        QTest::qWait(20);
        const auto fits = [](QWidget& window) {
            for (QWidget* w : window.findChildren<QWidget*>()) {
                if (!w->isVisibleTo(&window)) continue;
                QString text;
                if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
                else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) text = l->text();
                else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
                text.remove('&');
                if (text.isEmpty()) continue;
                const int need = w->fontMetrics().horizontalAdvance(text);
                QVERIFY2(need <= w->contentsRect().width(),
                         qPrintable(w->objectName() + ": " + text + " needs " + QString::number(need) + ", has " +
                                    QString::number(w->contentsRect().width())));
            }
        };
        fits(*form_);
        auto* grid = form_->findChild<QTableWidget*>("grdServerList");
        QVERIFY(grid->width() >= 800 - 4);
        for (int c = 1; c < 4; ++c) {
            const QString heading = grid->horizontalHeaderItem(c)->text();
            QVERIFY2(grid->fontMetrics().horizontalAdvance(heading) < grid->columnWidth(c), qPrintable(heading));
        }
        EachDialog(fits);
        SetTextBankOffsetForTests(0);
        form_->hide();
        ServerForm again;
        // Kept on the screen: a small screen (scale 2) gets what fits on it.
        QCOMPARE(again.size(), QSize(800, 520).boundedTo(again.screen()->availableGeometry().size()));
    }

    void helpClosesOnEscapeAndCtrlW_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }
    void helpClosesOnEscapeAndCtrlW() {
        QFETCH(QKeySequence, key);
        Start();
        form_->c3dHelp_Click();
        QPointer<QWidget> help = form_->findChild<QWidget*>("frmHelp");
        QVERIFY(help && help->isVisible());
        help->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(help));
        QTest::keySequence(help.data(), key);
        QTRY_VERIFY(!help || !help->isVisible());
    }

    // The keyboard starts on the first server of a new list.
    void focusStartsOnTheFirstRow() {
        Start();
        QCOMPARE(form_->CurrentRow(), 1);
        QCOMPARE(form_->focusWidget(), form_->findChild<QWidget*>("grdServerList"));
    }

    // With NIMBREL_SCREENSHOT_DIR set: the main window with servers in each
    // state, the login and options dialogs, in both banks.
    void screenshots() {
        const QString out = qEnvironmentVariable("NIMBREL_SCREENSHOT_DIR");
        if (out.isEmpty()) QSKIP("NIMBREL_SCREENSHOT_DIR not set");
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        for (int bank : {0, kJapaneseBankOffset}) {
            SetTextBankOffsetForTests(bank);
            const QString tag = (bank ? "ja-" : "en-") + scale + "x-";
            Start();
            SetTextBankOffsetForTests(bank);
            form_->LoadServerCaptions();
            form_->InitServerListGrid();
            Login("BOREAS", "ANNA", "ANNA");
            Login("AURORA", "SUPERVISOR", "NIMBREL");
            ServerStructure[static_cast<std::size_t>(RowOf("BOREAS"))].Status = 2;
            form_->DisplayServerInfo(static_cast<std::int16_t>(RowOf("BOREAS")));
            form_->MarkServerGrid(static_cast<std::int16_t>(RowOf("AURORA")));
            QTest::qWait(50);
            QVERIFY(form_->grab().save(out + "/" + tag + "main.png"));
            admin::SetModalDriverForTests([&](QDialog& d) {
                d.findChild<QLineEdit*>("txtPassword")->setText("secret");
                QTest::qWait(50);
                d.grab().save(out + "/" + tag + "login.png");
                d.reject();
            });
            form_->SetCurrentCell(RowOf("DORADO") > 0 ? RowOf("DORADO") : 1, 0);
            form_->grdServerList_Click();
            admin::SetModalDriverForTests([&](QDialog& d) {
                QTest::qWait(50);
                d.grab().save(out + "/" + tag + "options.png");
                d.reject();
            });
            form_->c3dOptions_Click();
            admin::SelectedServer = static_cast<std::int16_t>(RowOf("AURORA"));
            admin::EditObjectName = "JOHN";
            admin::SetModalDriverForTests([&](QDialog& d) {
                QTest::qWait(50);
                d.grab().save(out + "/" + tag + "password.png");
                d.reject();
            });
            admin::ShowPasswordDialog(form_.get());
            {
                admin::NetworkSetupDialog setup;
                setup.show();
                QTest::qWait(50);
                setup.grab().save(out + "/" + tag + "network.png");
            }
#ifdef NIMBREL_TEST_QUILLON_DIR
            admin::ShowHelp(NIMBREL_TEST_QUILLON_DIR, form_.get());
#else
            admin::ShowHelp(form_->ProgramFolder(), form_.get());
#endif
            if (auto* help = form_->findChild<QWidget*>("frmHelp")) {
                QTest::qWait(100);
                help->grab().save(out + "/" + tag + "help.png");
                help->close();
            }
            ServerStructure[static_cast<std::size_t>(RowOf("BOREAS"))].Status = kTrue;
            cleanup();
            init();
        }
        SetTextBankOffsetForTests(0);
    }

    void serverTypeText_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("4.10c ncp smb") << 4103 << 3 << "4.10c|  ncp, smb";
        QTest::newRow("4.00 smb") << 4000 << 2 << "4.00|  smb";
        QTest::newRow("4.10e no rounding") << 4105 << 1 << "4.10e|  ncp";
        QTest::newRow("all three") << 4100 << 19 << "4.10|  ncp, smb, web";
    }
    void serverTypeText() {
        QFETCH(int, version);
        QFETCH(int, flags);
        QFETCH(QString, expected);
        const QStringList parts = expected.split('|');
        QCOMPARE(QString::fromStdString(admin::VersionText(static_cast<std::int16_t>(version))), parts[0]);
        QCOMPARE(QString::fromStdString(admin::ProtocolListText(static_cast<std::int16_t>(flags))), parts[1]);
    }
};

QTEST_MAIN(AdminTest)
#include "admin_test.moc"

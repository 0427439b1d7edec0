// Quillon's first run without network settings: the setup dialog asks for
// them, checks them and writes them, and Quillon goes on with that network.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "admin/admin_state.h"
#include "admin/modal.h"
#include "admin/network_setup_dialog.h"
#include "admin/server_form.h"
#include "admin/texts_table.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/server_table.h"
#include "platform/network_client.h"

using namespace nimbrel;
using namespace nimbrel::admin;

namespace {

// Records the boxes a run shows; every box is answered OK.
class BoxLog : public UserInterface {
public:
    // Installing itself here means a BoxLog has to be declared before the form under test, so that
    // it is destroyed after it. The destructor sets nullptr, not the interface that was there
    // before, so two of these cannot be nested.
    BoxLog() { SetUserInterface(this); }
    ~BoxLog() override { SetUserInterface(nullptr); }
    int MessageBox(const std::string& text, int, const std::string&) override {
        boxes.push_back(text);
        return kAnswerOk;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void ShowStatus(const std::string&) override {}
    void ShowWaitWindow(const std::optional<std::string>&) override {}
    void DoEvents() override {}
    void SetBusy(bool) override {}
    std::vector<std::string> boxes;
};

// Fields are found by object name, and the client by its item data rather than the text shown. The
// client comes first because a change of client can replace the broadcast address; set earlier,
// the row's own address could be lost.
void Fill(QDialog& d, const QString& client, const QString& socket, const QString& root, const QString& port,
          const QString& broadcast) {
    auto* combo = d.findChild<QComboBox*>("cboClient");
    combo->setCurrentIndex(combo->findData(client));
    d.findChild<QLineEdit*>("txtProviderSocket")->setText(socket);
    d.findChild<QLineEdit*>("txtSharesRoot")->setText(root);
    d.findChild<QLineEdit*>("txtPort")->setText(port);
    d.findChild<QLineEdit*>("txtBroadcast")->setText(broadcast);
}

}  // namespace

// One temporary folder serves the whole run. initTestCase points the environment at it once; init
// then runs before each test function and each data row, so a row never sees the file or the
// network client left by the one before.
class NetworkSetupTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Set in initTestCase, once the folder is known. Tests take the absence of this file as proof
    // that nothing was written.
    std::string ini_;

    // A missing file gives an empty string, not an error, so a comparison with the expected text
    // fails visibly.
    std::string Ini() const {
        std::ifstream in(ini_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Values inherited from the shell that starts the test would make the result depend on the
        // machine, so each run begins with these unset.
        for (const char* v : {"NIMBREL_NETWORK_CLIENT", "NIMBREL_PROVIDER_SOCKET", "NIMBREL_SHARES_ROOT",
                              "NIMBREL_DATAGRAM_PORT", "NIMBREL_BROADCAST_ADDRESS", "NIMBREL_DEMO"})
            unsetenv(v);
        // No NetWare library: the first run of a workstation without one.
        setenv("NIMBREL_NWCALLS", (dir_.path().toStdString() + "/no-such-library.so").c_str(), 1);
        // The last argument 1 replaces a value that is already set; with 0 an inherited folder
        // would stay in force and the test could touch a real configuration.
        setenv("NIMBREL_CONFIG_DIR", dir_.path().toUtf8().constData(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.path().toUtf8().constData(), 1);
        ini_ = dir_.path().toStdString() + "/mavren.ini";
        InstallTextTable(QuillonTexts());
        ProgramIdentity id;
        id.exeName = "Quillon";
        id.programFolder = dir_.path().toStdString();
        SetProgramIdentity(id);
    }

    void init() {
        // The result is ignored because the file often does not exist yet, as before the first
        // test.
        std::remove(ini_.c_str());
        platform::SetNetworkClient(nullptr);
        ResetAdminStateForTests();
        ResetServerTableForTests();
    }
    // Drivers may hold references to locals of the test that set them, so none may stay for the
    // next one. cleanup also runs when a failed check has left the test early.
    void cleanup() { SetModalDriverForTests(nullptr); }

    // The chosen network is written where every program reads it, and the
    // same start goes on with it instead of ending.
    void firstRunWritesTheChosenNetwork_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("socket");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("broadcast");
        QTest::addColumn<QString>("expected");
        // The expected text is compared as a whole, so the order of sections and keys, the blank
        // line between sections and the final line break all count.
        QTest::newRow("sim") << "sim" << "/run/user/1/p.sock" << "/srv/shares" << "5100" << "127.255.255.255"
                             << "[Network]\nClient=sim\nProviderSocket=/run/user/1/p.sock\nSharesRoot=/srv/shares\n\n"
                                "[Datagram]\nPort=5100\nBroadcastAddress=127.255.255.255\n";
        // A socket path typed before switching away from sim is not kept.
        QTest::newRow("mounts") << "mounts" << "/run/user/1/p.sock" << "/mnt/nimbrel" << "6100" << "127.0.255.255"
                                << "[Network]\nClient=mounts\nSharesRoot=/mnt/nimbrel\n\n"
                                   "[Datagram]\nPort=6100\nBroadcastAddress=127.0.255.255\n";
    }
    void firstRunWritesTheChosenNetwork() {
        QFETCH(QString, client);
        QFETCH(QString, socket);
        QFETCH(QString, root);
        QFETCH(QString, port);
        QFETCH(QString, broadcast);
        QFETCH(QString, expected);
        BoxLog ui;
        int asked = 0;
        // Plays the user at the modal dialog. A failed QCOMPARE in here leaves only the lambda,
        // not the test; the failure is still recorded.
        SetModalDriverForTests([&](QDialog& d) {
            ++asked;
            QCOMPARE(d.objectName(), QString("frmNetworkSetup"));
            Fill(d, client, socket, root, port, broadcast);
            d.findChild<QPushButton*>("cmdOK")->click();
        });
        ServerForm form;
        const bool loaded = form.Form_Load();
        // Unloading comes before the checks, since a failed check returns at once and would leave
        // the form loaded.
        if (loaded) form.Form_Unload();
        QCOMPARE(asked, 1);
        QVERIFY(ui.boxes.empty());
        // smb is not a client this build knows yet; sim and mounts load.
        QVERIFY(loaded);
        QCOMPARE(QString::fromStdString(Ini()), expected);
        // Reading the file back through the program's own reader shows that the keys written are
        // also the ones it looks for.
        QCOMPARE(QString::fromStdString(platform::ReadNetworkConfiguration().client), client);
    }

    // Cancelled, the start ends as before: with the message, nothing written.
    void cancelledSetupEndsTheStart() {
        BoxLog ui;
        SetModalDriverForTests([](QDialog& d) { d.findChild<QPushButton*>("cmdCancel")->click(); });
        ServerForm form;
        QVERIFY(!form.Form_Load());
        QCOMPARE(ui.boxes.size(), std::size_t(1));
        // Position 0 means the box begins with this text; more may follow it.
        QVERIFY(ui.boxes.front().find(LoadText(1842)) == 0);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(ini_)));
    }

    // Wrong entries keep the dialog open with the reason, and write nothing.
    void wrongEntriesAreRefused_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("socket");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("broadcast");
        QTest::addColumn<int>("problem");
        // Each row has one mistake, so the expected text number is unambiguous. The smb row leaves
        // the socket empty too and still expects 1420, the text for the root: a missing socket is
        // reported for sim only.
        QTest::newRow("sim without socket") << "sim" << "" << "" << "5100" << "127.255.255.255" << 1419;
        // The root is a single space, which has to count as empty.
        QTest::newRow("mounts without root") << "mounts" << "/s" << " " << "5100" << "127.255.255.255" << 1420;
        QTest::newRow("smb without root") << "smb" << "" << "" << "5100" << "127.255.255.255" << 1420;
        QTest::newRow("port 0") << "sim" << "/s" << "" << "0" << "127.255.255.255" << 1421;
        // 65536 is one more than the highest port, 65535.
        QTest::newRow("port too big") << "sim" << "/s" << "" << "65536" << "127.255.255.255" << 1421;
        // A parser that stops at the first wrong character would read 51 here and accept it.
        QTest::newRow("port not a number") << "sim" << "/s" << "" << "51a" << "127.255.255.255" << 1421;
        QTest::newRow("three numbers") << "sim" << "/s" << "" << "5100" << "127.255.255" << 1422;
        QTest::newRow("number over 255") << "sim" << "/s" << "" << "5100" << "127.256.255.255" << 1422;
    }
    void wrongEntriesAreRefused() {
        QFETCH(QString, client);
        QFETCH(QString, socket);
        QFETCH(QString, root);
        QFETCH(QString, port);
        QFETCH(QString, broadcast);
        QFETCH(int, problem);
        NetworkSetupDialog d;
        Fill(d, client, socket, root, port, broadcast);
        d.findChild<QPushButton*>("cmdOK")->click();
        // A new QDialog already has the result Rejected, so this shows only that OK did not accept
        // it. The reason in the label proves that the entries were checked.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.findChild<QLabel*>("lblProblem")->text(), QString::fromStdString(LoadText(problem)));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(ini_)));
        // Mended, the same dialog is accepted.
        Fill(d, client, "/run/p.sock", "/mnt/n", "5100", "127.255.255.255");
        // Socket and root are both filled in, so the same values suit whichever client the row
        // chose.
        d.findChild<QPushButton*>("cmdOK")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // The lab's broadcast address follows the client until the user types one.
    void broadcastFollowsTheClientUntilTyped() {
        NetworkSetupDialog d;
        auto* combo = d.findChild<QComboBox*>("cboClient");
        auto* broadcast = d.findChild<QLineEdit*>("txtBroadcast");
        QCOMPARE(combo->currentData().toString(), QString("sim"));
        QCOMPARE(broadcast->text(), QString("127.255.255.255"));
        combo->setCurrentIndex(combo->findData("mounts"));
        QCOMPARE(broadcast->text(), QString("255.255.255.255"));
        QVERIFY(combo->findData("smb") >= 0);
        QTest::keyClicks(broadcast, "0");
        combo->setCurrentIndex(combo->findData("sim"));
        QCOMPARE(broadcast->text(), QString("255.255.255.2550"));
    }
};

QTEST_MAIN(NetworkSetupTest)
#include "network_setup_test.moc"

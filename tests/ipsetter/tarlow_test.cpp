// Tarlow against the simulated servers (the default scenario) on loopback:
// the window is driven by objectName, message boxes are answered by script.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "common/qt/list_tools.h"
#include "common/qt/qt_ui.h"
#include "common/qt/window_memory.h"
#include "common/texts.h"
#include "datagram/format.h"
#include "ipsetter/main_form.h"
#include "ipsetter/server_properties.h"
#include "ipsetter/texts_table.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "server/udp/udp_front.h"
#include "tests/ipsetter/loopback.h"
#include "tests/ipsetter/qt_scripted_ui.h"

using namespace nimbrel;
using ipsetter::frmServerProperties;
using ipsetter::MainForm;
namespace dg = nimbrel::datagram;

namespace {

// Upper bound for the QTRY checks that name it. They return as soon as the condition holds, so a
// passing case rarely waits this long and raising the value only slows down failures.
constexpr int kWaitMs = 8000;

// The form's control arrays are labels that share one objectName and differ in the dynamic
// property "Index". The result is ordered by Index, so a position in this list means "nth row as
// shown", which is not the Index itself: after a new search position 0 may carry Index 7. Hidden
// labels are included.
QList<QLabel*> RowLabels(QWidget* form, const char* array) {
    QList<QLabel*> out;
    // Elements with Index 0 are left out, as are labels without the property, because an invalid
    // QVariant converts to 0.
    for (QLabel* l : form->findChildren<QLabel*>(array))
        if (l->property("Index").toInt() > 0) out.push_back(l);
    // The position helpers below rely on this order, so it is set here instead of being taken from
    // the order in which the children are found.
    std::sort(out.begin(), out.end(),
              [](QLabel* a, QLabel* b) { return a->property("Index").toInt() < b->property("Index").toInt(); });
    return out;
}

QStringList Texts(const QList<QLabel*>& labels) {
    QStringList out;
    for (QLabel* l : labels) out << l->text();
    return out;
}

// Builds a version 2 announcement with a fixed mask and domain. Cases either send the bytes
// through the listener's socket, to exercise the receive path, or decode them again and hand them
// straight to AddOrUpdateServer, which needs no waiting.
Bytes Announcement(const dg::EthernetAddress& ethernet, const std::string& name, dg::Ipv4Address ip) {
    dg::ServerDescription s;
    s.header = dg::Header{dg::kDirectionRequest, dg::kAnnouncement, 2, ethernet};
    s.ipAddress = ip;
    s.ipMask = {255, 255, 255, 0};
    s.serverName = name;
    s.domainName = "nimbrel.test";
    return dg::EncodeServerDescription(s);
}

// These two must equal the addresses the default scenario gives AURORA and CALYX, since the form
// recognises a known server by its Ethernet address. kIntruder must match none of the six, so that
// its announcement adds a row instead of updating one.
const dg::EthernetAddress kAurora = {0x00, 0xA0, 0xC9, 0x10, 0x00, 0x01};
const dg::EthernetAddress kCalyx = {0x00, 0xA0, 0xC9, 0x10, 0x00, 0x03};
const dg::EthernetAddress kIntruder = {0x00, 0xA0, 0xC9, 0x77, 0x00, 0x01};

// The datagrams heard with this command and direction "S", by target.
std::vector<dg::EthernetAddress> TargetsOf(const std::vector<Bytes>& heard, std::uint8_t command) {
    // The size is checked before the offsets are read, because short datagrams may be heard too.
    // The direction letter keeps status replies about the same command out of the result.
    // Duplicates stay, so a request sent twice yields two entries and fails a comparison with a
    // single target.
    std::vector<dg::EthernetAddress> out;
    for (const auto& d : heard)
        if (d.size() >= dg::kHeaderSize && d[dg::kOffCommand] == command && d[dg::kOffDirection] == 'S')
            out.push_back(dg::DecodeHeader(d).ethernet);
    return out;
}

}  // namespace

// Fixture for all cases. Qt Test runs init() before and cleanup() after each case and each data
// row, so every run starts with its own port, clock, simulator, listener and scripted message
// boxes. A case then calls StartAll() for servers and window, or StartForm() for a window without
// servers. Most checks go through the widgets, found by objectName.
class TarlowTest : public QObject {
    Q_OBJECT

    std::uint16_t port_ = 0;
    // Simulated time, which moves only through Advance(). A server that reboots therefore stays
    // down however long the real test waits. It is not reset in cleanup(); init() replaces it once
    // the simulator built on it is gone.
    std::unique_ptr<sim::ManualClock> clock_;
    std::unique_ptr<sim::Simulator> simulator_;
    // Answers on the network for the simulator's servers. It stays null in cases that open the
    // window alone, which is why cleanup() tests it.
    std::unique_ptr<sim::UdpFront> front_;
    std::unique_ptr<testing::BroadcastListener> listener_;
    std::unique_ptr<MainForm> form_;
    // Takes the program's message boxes in place of real ones: it answers them from the queue,
    // records them in Boxes(), and collects those with no queued answer in Unexpected(), which
    // fails the case in cleanup(). An answer must be queued before the step that raises its box.
    std::unique_ptr<testing::QtScriptedUi> ui_;
    QTemporaryDir settings_;  // windows.ini of the remembered places

    // Port and broadcast address have to agree with the options given to UdpFront in StartAll(),
    // or the window's searches and the servers' replies miss each other. Valid only after init()
    // has chosen port_.
    platform::DatagramSettings Settings() const {
        platform::DatagramSettings s;
        s.port = port_;
        s.broadcastAddress = {127, 255, 255, 255};
        return s;
    }

    // The simulated servers, then the window: the rows come from the start-up search.
    void StartAll(bool waitForRows = true) {
        // The servers have to be listening before the window loads, because its start-up search
        // goes out from there and a server that comes later would miss it.
        front_ = std::make_unique<sim::UdpFront>(
            simulator_->Servers(), sim::UdpOptions{.firstAddress = "127.0.0.2", .broadcastAddress = "127.255.255.255",
                                         .port = port_, .pollMs = 20});
        front_->Start();
        StartForm();
        if (waitForRows) QTRY_COMPARE_WITH_TIMEOUT(form_->Servers().Count(), 6, kWaitMs);
    }
    // FormLoad() reports failure by its return value, so it is checked before the window is shown.
    // Without a running UdpFront the list stays empty until a case adds servers itself.
    void StartForm() {
        form_ = std::make_unique<MainForm>(Settings());
        QVERIFY(form_->FormLoad());
        form_->show();
    }
    // value() gives a null pointer for a position outside the list, including the -1 that
    // PositionOf() returns. Callers use the result directly, so the row must exist by then.
    QLabel* Row(const char* array, int position) { return RowLabels(form_.get(), array).value(position); }
    // click() runs the button's handler before it returns, including any scripted box the handler
    // raises. Callers can therefore check direct effects at once and need to wait only for replies
    // from the network.
    void Click(const char* button) {
        auto* b = form_->findChild<QToolButton*>(button);
        QVERIFY(b);
        b->click();
    }
    // Uses a real mouse click on the picture instead of SelectRow(), so the form's own event
    // handling makes the selection.
    void SelectPosition(int position) { QTest::mouseClick(Row("PictureComputer", position), Qt::LeftButton); }
    // Gives -1 when no row has exactly this name. Rows hidden by the find box are still found,
    // which lets a case look up a tile and then check that it is not shown.
    int PositionOf(const QString& name) { return Texts(RowLabels(form_.get(), "lblServerName")).indexOf(name); }
    QString SelectedName() { return QString::fromStdString(form_->RowServerName(form_->SelectedRow())); }
    QLabel* PictureOf(const QString& name) { return Row("PictureComputer", PositionOf(name)); }
    // Servers NODE0 ... announced straight to the window, as a large network would.
    void AddNodes(int count) {
        for (int i = 0; i < count; ++i)
            form_->AddOrUpdateServer(*dg::DecodeServerDescription(
                Announcement({0, 0xA0, 0xC9, 0x30, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)},
                             "NODE" + std::to_string(i), {10, 1, static_cast<std::uint8_t>(i >> 8),
                                                          static_cast<std::uint8_t>(i)})));
    }
    // isVisibleTo() asks whether a tile would show if the form did. Tiles scrolled out of sight
    // count as shown, while those hidden by the find box do not.
    int ShownTiles() {
        int n = 0;
        for (QLabel* p : RowLabels(form_.get(), "PictureComputer")) n += p->isVisibleTo(form_.get()) ? 1 : 0;
        return n;
    }

    // While a question or dialog about CALYX is open: an earlier reboot of
    // AURORA reports back, the list is emptied and searched again, and another
    // server answers first and becomes the selected row. CALYX answers the new
    // search only when asked to.
    void RefillUnderneath(bool calyxAnswers) {
        const std::size_t boxes = ui_->Boxes().size();
        // Set before the search is triggered, so that CALYX's reply to it is already lost when the
        // list refills.
        if (!calyxAnswers) front_->Responder("CALYX")->SetFaults(sim::DatagramFaults{.drop = 1});
        // The callback runs while the "is rebooting" box is being answered. INTRUDER's
        // announcement is thus on its way before the new search starts and ends up ahead of the
        // real replies, in row 0. The answer is queued before the status reply that raises the
        // box.
        ui_->QueueAnswer(kAnswerOk, [this] { listener_->Send(Announcement(kIntruder, "INTRUDER", {127, 0, 10, 99})); });
        // The reply is made up by the listener; the simulated AURORA is not rebooting. It
        // therefore answers the new search and is part of the counts expected below.
        listener_->Send(dg::EncodeStatusReply(dg::kReboot, 2, kAurora, 0));
        QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), boxes + 1, kWaitMs);
        QCOMPARE(ui_->Boxes().back().text, std::string("Server 'AURORA' is rebooting !"));
        // Six servers plus INTRUDER make 7 when CALYX answers; without CALYX it is 6.
        QTRY_COMPARE_WITH_TIMEOUT(form_->Servers().Count(), calyxAnswers ? 7 : 6, kWaitMs);
        QCOMPARE(Row("lblServerName", 0)->text(), QString("INTRUDER"));
        // The selection now rests on INTRUDER. An operation begun for CALYX that looked at the
        // selected row again would hit the wrong server, which is the situation the callers need.
        QCOMPARE(form_->SelectedRow(), Row("PictureComputer", 0)->property("Index").toInt());
        QCOMPARE(PositionOf("CALYX") >= 0, calyxAnswers);
    }

private slots:
    // Process-wide set-up that must precede the first window. LC_ALL and LC_MESSAGES take
    // precedence over LANG by the usual locale rules, so they are removed to let the cases switch
    // language through LANG alone. The configuration directory is redirected so that remembered
    // window places go to a temporary folder.
    void initTestCase() {
        InstallTextTable(ipsetter::TarlowTexts());
        qputenv("LANG", "C");
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        QVERIFY(settings_.isValid());
        qputenv("NIMBREL_CONFIG_DIR", settings_.path().toUtf8());
    }

    // The order matters: port_ feeds the listener here and the servers and window later, and the
    // simulator needs the clock. The listener is bound before anything else talks on the port, so
    // it can hear the traffic from the first search on.
    void init() {
        QFile::remove(settings_.filePath(qt::kWindowsFile));  // every case opens the window at its first place
        SetTextBankOffsetForTests(0);
        port_ = testing::FreeUdpPort();
        clock_ = std::make_unique<sim::ManualClock>(1000);
        simulator_ = std::make_unique<sim::Simulator>(*clock_);
        simulator_->LoadDefaultScenario();
        listener_ = std::make_unique<testing::BroadcastListener>(port_);
        QVERIFY(listener_->Bound());
        ui_ = std::make_unique<testing::QtScriptedUi>();
    }

    void cleanup() {
        // Checked first, while ui_ still exists. The conditional in the message is needed because
        // the macro may evaluate that argument even when the check passes, and front() on an empty
        // list is undefined.
        QVERIFY2(ui_->Unexpected().empty(), ui_->Unexpected().empty() ? "" : ui_->Unexpected().front().c_str());
        // The window goes first, while its servers still run. The front is stopped before the
        // simulator whose servers it was given, and the scripted boxes go last because anything
        // destroyed earlier could still raise one.
        form_.reset();
        if (front_) front_->Stop();
        front_.reset();
        listener_.reset();
        simulator_.reset();
        ui_.reset();
    }

    // Also fixes the facts other cases build on: six servers in this order, the last two without
    // an IP configuration, and the first row selected once the list has filled.
    void startupSearchFillsTheRows() {
        StartAll();
        QCOMPARE(Texts(RowLabels(form_.get(), "lblServerName")),
                 QStringList({"AURORA", "BOREAS", "CALYX", "DORADO", "NEWBOX1", "NEWBOX2"}));
        QCOMPARE(Texts(RowLabels(form_.get(), "lblEthernetAddress")),
                 QStringList({"00A0C9100001", "00A0C9100002", "00A0C9100003", "00A0C9100004", "00A0C9100005",
                              "00A0C9100006"}));
        // The two servers without an IP configuration show the second picture.
        QList<bool> configured;
        for (QLabel* p : RowLabels(form_.get(), "PictureComputer")) configured << p->property("HasAddress").toBool();
        QCOMPARE(configured, QList<bool>({true, true, true, true, false, false}));
        // The pixmaps are compared as images because QPixmap has no content comparison of its own.
        QVERIFY(Row("PictureComputer", 4)->pixmap().toImage() != Row("PictureComputer", 0)->pixmap().toImage());
        QCOMPARE(form_->SelectedRow(), Row("PictureComputer", 0)->property("Index").toInt());
        QCOMPARE(form_->windowTitle(), QString("Tarlow - Version 4.10c"));

        // A tidy list: no two controls of different rows overlap, and every
        // label lies under its own picture.
        QList<QRect> rects;
        for (const char* array : {"PictureComputer", "lblServerName", "lblEthernetAddress"})
            for (QLabel* l : RowLabels(form_.get(), array)) rects << l->geometry();
        // Each pair is compared once. The numbers in the message follow the order of collection: 0
        // to 5 are pictures, 6 to 11 names and 12 to 17 Ethernet addresses, so "controls 7 and 8"
        // are the names of the second and third rows.
        for (int i = 0; i < rects.size(); ++i)
            for (int j = i + 1; j < rects.size(); ++j)
                QVERIFY2(!rects[i].intersects(rects[j]), qPrintable(QString("controls %1 and %2 overlap").arg(i).arg(j)));
        for (int i = 0; i < 6; ++i) {
            QRect picture = Row("PictureComputer", i)->geometry();
            // QRect::bottom() is the last pixel row inside the rectangle (y + height - 1), so a
            // strict comparison still lets the label start directly below the picture.
            QVERIFY(Row("lblServerName", i)->y() > picture.bottom());
            QVERIFY(Row("lblEthernetAddress", i)->y() > Row("lblServerName", i)->geometry().bottom());
            // Centres are whole pixels, so an even and an odd width centred on the same axis may
            // differ by one.
            QVERIFY(qAbs(Row("lblEthernetAddress", i)->geometry().center().x() - picture.center().x()) <= 1);
        }
        // The toolbar does not cover the first row.
        QVERIFY(form_->findChild<QWidget*>("SSPanel1")->geometry().bottom() < Row("PictureComputer", 0)->y());
    }

    // The announcement carries AURORA's Ethernet address with a new name and IP address, which
    // shows that the Ethernet address alone identifies a server. The Index must stay the same,
    // meaning the row is updated and not replaced, and the selection on another row must not move.
    void anAnnouncementUpdatesItsRowInPlace() {
        StartAll();
        SelectPosition(2);
        const int selected = form_->SelectedRow();
        const int element = Row("lblServerName", 0)->property("Index").toInt();
        listener_->Send(Announcement(kAurora, "AURORA-RENAMED", {1, 1, 1, 1}));
        QTRY_COMPARE_WITH_TIMEOUT(Row("lblServerName", 0)->text(), QString("AURORA-RENAMED"), kWaitMs);
        QCOMPARE(RowLabels(form_.get(), "lblServerName").size(), 6);
        QCOMPARE(Row("lblServerName", 0)->property("Index").toInt(), element);
        QCOMPARE(Row("PictureComputer", 0)->property("HasAddress").toBool(), false);
        QCOMPARE(form_->SelectedRow(), selected);
        // Sized to its new text, and clear of the next row.
        QVERIFY(Row("lblServerName", 0)->width() >= Row("lblServerName", 0)->sizeHint().width());
        QVERIFY(!Row("lblServerName", 0)->geometry().intersects(Row("lblServerName", 1)->geometry()));
    }

    void aNewSearchEmptiesAndRefillsTheList() {
        StartAll();
        SelectPosition(3);
        const int before = Row("PictureComputer", 5)->property("Index").toInt();
        Click("c3dFindServers");
        // Checked without waiting: the click itself empties the list and drops the selection,
        // before any reply can be processed.
        QCOMPARE(form_->Servers().Count(), 0);
        QCOMPARE(form_->SelectedRow(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(form_->Servers().Count(), 6, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(RowLabels(form_.get(), "PictureComputer").size(), 6, kWaitMs);
        // Position 0 after the refill must have a higher Index than the last row had before. An
        // Index kept from the old list can therefore never point at a different server in the new
        // one.
        const int first = Row("PictureComputer", 0)->property("Index").toInt();
        QVERIFY2(first > before, "element numbers are not reused");
        QCOMPARE(form_->SelectedRow(), first);
        // Selection is visible only through the background of the name label, so a selected and an
        // unselected row are both checked against the palette.
        QCOMPARE(Row("lblServerName", 0)->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Highlight));
        QCOMPARE(Row("lblServerName", 1)->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Button));
    }

    // Each row changes one text box of AURORA's otherwise valid properties and names the message
    // expected for it. The last column is the text bank offset, 0 for English.
    void propertiesValidation_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bank");
        const QString tooLong = "Server name is too long.\nServer name cannot be longer than 16 characters.";
        // Seventeen characters, one more than the limit. The accepted counterpart with exactly
        // sixteen is in the version 2 case below.
        QTest::newRow("name 17") << "txtServerName" << "ABCDEFGHIJKLMNOPQ" << tooLong << 0;
        QTest::newRow("name blank") << "txtServerName" << "   " << "Server name must be defined." << 0;
        QTest::newRow("domain 17") << "txtDomainName" << "abcdefghijklmnopq"
                                   << "Domain name is too long.\nDomain name cannot be longer than 16 characters." << 0;
        QTest::newRow("domain empty") << "txtDomainName" << "" << "Domain name must be defined." << 0;
        QTest::newRow("ip 256") << "txtIPAddress" << "10.0.0.256" << "IP address is not valid." << 0;
        QTest::newRow("ip all ones") << "txtIPAddress" << "255.255.255.255" << "IP address is not valid." << 0;
        QTest::newRow("ip short form") << "txtIPAddress" << "10.1" << "IP address is not valid." << 0;
        QTest::newRow("ip hex") << "txtIPAddress" << "0x0A.0.0.1" << "IP address is not valid." << 0;
        QTest::newRow("ip five parts") << "txtIPAddress" << "10.0.0.1.5" << "IP address is not valid." << 0;
        QTest::newRow("mask all ones") << "txtIPMask" << "255.255.255.255" << "IP mask is not valid." << 0;
        QTest::newRow("mask text") << "txtIPMask" << "mask" << "IP mask is not valid." << 0;
        QTest::newRow("router short") << "txtRouterAddress" << "127.0.10" << "Router IP address is not valid." << 0;
        // The combination, with AURORA's other values (127.0.10.20, 255.255.255.0, router 127.0.10.1).
        QTest::newRow("mask with a gap") << "txtIPMask" << "255.0.255.0"
                                         << "The IP mask 255.0.255.0 is not contiguous: its one bits must all come "
                                            "before its zero bits." << 0;
        QTest::newRow("ip network address") << "txtIPAddress" << "127.0.10.0"
                                            << "The IP address 127.0.10.0 is the network address of its network "
                                               "(mask 255.255.255.0)." << 0;
        QTest::newRow("ip broadcast address") << "txtIPAddress" << "127.0.10.255"
                                              << "The IP address 127.0.10.255 is the broadcast address of its "
                                                 "network (mask 255.255.255.0)." << 0;
        QTest::newRow("router broadcast") << "txtRouterAddress" << "127.0.10.255"
                                          << "The router IP address 127.0.10.255 is the broadcast address of the "
                                             "server's network (mask 255.255.255.0)." << 0;
        // The same findings in the Japanese bank.
        QTest::newRow("Japanese: mask with a gap")
            << "txtIPMask" << "255.0.255.0"
            << QString::fromUtf8("IPマスク 255.0.255.0 は連続していません。1 のビットはすべて 0 のビットより前に置く必要があります。")
            << int(kJapaneseBankOffset);
        QTest::newRow("Japanese: router network address")
            << "txtRouterAddress" << "127.0.10.0"
            << QString::fromUtf8("ルータIPアドレス 127.0.10.0 はサーバのネットワークのネットワークアドレスです (マスク 255.255.255.0)。")
            << int(kJapaneseBankOffset);
    }

    void propertiesValidation() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, bank);
        StartAll();
        SelectPosition(0);
        // Switched after the window is up and before the dialog is built, so the dialog and its
        // messages use the chosen bank while the start-up above is the same for every row.
        SetTextBankOffsetForTests(bank);  // init() puts the English bank back
        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(box);
        edit->setText(text);
        ui_->QueueAnswer(kAnswerOk);
        // Compared as a difference, not with zero, because other traffic of the window may still
        // be queued when the dialog is confirmed.
        const int queued = form_->Station().sendQueue.Count();
        dialog.findChild<QPushButton*>("cmdOK")->click();
        // No waiting here: validation raises its box inside the click. Afterwards the dialog must
        // still be open with the focus in the offending box, and nothing may have been added to
        // the send queue.
        QCOMPARE(ui_->Boxes().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(ui_->Boxes()[0].text), message);
        QCOMPARE(ui_->Boxes()[0].style, 48);
        QCOMPARE(dialog.focusWidget(), edit);
        QVERIFY(dialog.isVisible());
        QCOMPARE(form_->Station().sendQueue.Count(), queued);
    }

    void propertiesOfAVersion2ServerAsTheServerReceivesThem() {
        StartAll();
        SelectPosition(PositionOf("AURORA"));
        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        QCOMPARE(dialog.findChild<QLineEdit*>("txtServerName")->text(), QString("AURORA"));
        QCOMPARE(dialog.findChild<QLineEdit*>("txtDomainName")->text(), QString("nimbrel.test"));
        QCOMPARE(dialog.findChild<QLineEdit*>("txtIPAddress")->text(), QString("127.0.10.20"));
        QCOMPARE(dialog.findChild<QLineEdit*>("txtIPMask")->text(), QString("255.255.255.0"));
        QCOMPARE(dialog.findChild<QLineEdit*>("txtRouterAddress")->text(), QString("127.0.10.1"));
        QVERIFY(!dialog.SettingsChanged());
        // Sixteen characters fill the field; blanks and lower case are mended.
        dialog.findChild<QLineEdit*>("txtServerName")->setText("  abcdefghijklmnop ");
        dialog.findChild<QLineEdit*>("txtIPAddress")->setText("127.0.10.30");
        // Throws away the traffic of the start-up search, so that what is drained after the click
        // belongs to this change.
        listener_->Drain();
        ui_->QueueAnswer(kAnswerNo);  // the reboot question of the status reply
        dialog.findChild<QPushButton*>("cmdOK")->click();
        QCOMPARE(dialog.findChild<QLineEdit*>("txtServerName")->text(), QString("ABCDEFGHIJKLMNOP"));
        QCOMPARE(dialog.findChild<QLineEdit*>("txtDomainName")->text(), QString("NIMBREL.TEST"));

        // The question comes only once the server has confirmed the settings, so it has to be
        // waited for. It still says AURORA because the new name stays pending until the reboot.
        QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), std::size_t{1}, kWaitMs);
        QCOMPARE(ui_->Boxes()[0].text, std::string("You must reboot server 'AURORA' before the new settings will "
                                                   "take effect.\n\nDo you want to reboot the server now ?"));
        QCOMPARE(ui_->Boxes()[0].title, std::string("Server settings changed"));
        Bytes request;
        for (const auto& d : listener_->Drain())
            if (d.size() > 4 && d[4] == dg::kSetProperties && d[3] == 'S') request = d;
        // Twelve header bytes, three addresses of four, two text fields of sixteen and two closing
        // bytes: 12 + 12 + 32 + 2 = 58. In the header, byte 3 is the direction, byte 4 the
        // command, byte 5 the version and bytes 6 to 11 the target's Ethernet address.
        QCOMPARE(request.size(), std::size_t{58});
        QCOMPARE(Bytes(request.begin(), request.begin() + 12),
                 Bytes({'Q', 'N', 'D', 'S', 2, 2, 0x00, 0xA0, 0xC9, 0x10, 0x00, 0x01}));
        QCOMPARE(Bytes(request.begin() + 12, request.begin() + 24),
                 Bytes({127, 0, 10, 30, 255, 255, 255, 0, 127, 0, 10, 1}));
        // A sixteen-character name fills its field completely, so there is no terminating zero to
        // look for.
        QCOMPARE(std::string(request.begin() + 24, request.begin() + 40), std::string("ABCDEFGHIJKLMNOP"));
        // The explicit length is needed: without it the string would end at the first zero and the
        // padding would go unchecked.
        QCOMPARE(std::string(request.begin() + 40, request.begin() + 56),
                 std::string("NIMBREL.TEST\0\0\0\0", 16));
        QVERIFY(dg::IsValidDatagram(request));
        const sim::IpSettings pending = simulator_->Find("AURORA")->PendingIp();
        QCOMPARE(pending.name, std::string("ABCDEFGHIJKLMNOP"));
        QCOMPARE(pending.address, (std::array<std::uint8_t, 4>{127, 0, 10, 30}));
        QCOMPARE(form_->Station().sendQueue.Count(), 0);  // No: nothing more goes out
    }

    void propertiesOfAVersion1ServerAsTheServerReceivesThem() {
        StartAll();
        SelectPosition(PositionOf("DORADO"));
        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        auto* router = dialog.findChild<QLineEdit*>("txtRouterAddress");
        // A version 1 server has no router address to set. The box says so and is locked, and the
        // request below must carry four zero bytes in that place.
        QCOMPARE(router->text(), QString("Not Available"));
        QVERIFY(router->isReadOnly());
        // Typing the old value back still counts as a change.
        auto* name = dialog.findChild<QLineEdit*>("txtServerName");
        name->setText("X");
        name->setText("DORADO");
        // Sixteen characters pass the dialog's check, but the version 1 datagram has room for only
        // twelve. "SIXTEEN.CHAR" is what goes out and what the server stores.
        dialog.findChild<QLineEdit*>("txtDomainName")->setText("SIXTEEN.CHARS.TS");
        listener_->Drain();
        ui_->QueueAnswer(kAnswerYes);  // reboot now
        dialog.findChild<QPushButton*>("cmdOK")->click();
        QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), std::size_t{1}, kWaitMs);
        // Waiting for the simulator to reboot proves that the request has been sent, so the drain
        // below is sure to come after it.
        QTRY_VERIFY_WITH_TIMEOUT(simulator_->Find("DORADO")->Rebooting(), kWaitMs);

        Bytes request, reboot;
        for (const auto& d : listener_->Drain()) {
            if (d.size() > 4 && d[4] == dg::kSetProperties && d[3] == 'S') request = d;
            if (d.size() > 4 && d[4] == dg::kReboot && d[3] == 'S') reboot = d;
        }
        // Four bytes less than version 2, because the domain field has twelve bytes instead of
        // sixteen: 12 + 12 + 16 + 12 + 2 = 54. The reboot request is just the header and the two
        // closing bytes, 14.
        QCOMPARE(request.size(), std::size_t{54});
        QCOMPARE(request[5], std::uint8_t{1});
        QCOMPARE(Bytes(request.begin() + 20, request.begin() + 24), Bytes({0, 0, 0, 0}));
        QCOMPARE(std::string(request.begin() + 24, request.begin() + 30), std::string("DORADO"));
        QCOMPARE(std::string(request.begin() + 40, request.begin() + 52), std::string("SIXTEEN.CHAR"));
        QVERIFY(dg::IsValidDatagram(request));
        QCOMPARE(simulator_->Find("DORADO")->PendingIp().domain, std::string("SIXTEEN.CHAR"));
        QCOMPARE(reboot.size(), std::size_t{14});
        QCOMPARE(reboot[5], std::uint8_t{1});
        QCOMPARE(Bytes(reboot.begin() + 6, reboot.begin() + 12),
                 Bytes({0x00, 0xA0, 0xC9, 0x10, 0x00, 0x04}));
        ui_->QueueAnswer(kAnswerOk);  // "is rebooting"
        QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), std::size_t{2}, kWaitMs);
    }

    // OK must close the dialog as accepted even when there is nothing to send.
    void unchangedPropertiesSendNothing() {
        StartAll();
        SelectPosition(0);
        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        // The lower-case domain is tidied to upper case, which is no change.
        dialog.findChild<QPushButton*>("cmdOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.SettingsChanged());
        QCOMPARE(form_->Station().sendQueue.Count(), 0);
    }

    void aServerGoneFromTheListIsNotSentTo() {
        StartAll();
        SelectPosition(0);
        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        // No events are processed between this click and the dialog's OK, so the list is still
        // empty at that moment and the servers' replies cannot bring AURORA back in between.
        Click("c3dFindServers");  // the list is searched again under the open dialog
        dialog.findChild<QLineEdit*>("txtIPAddress")->setText("127.0.10.40");
        ui_->QueueAnswer(kAnswerOk);
        // Taken after the click on the search button, because that search may itself be waiting in
        // the queue.
        const int queued = form_->Station().sendQueue.Count();
        dialog.findChild<QPushButton*>("cmdOK")->click();
        QCOMPARE(ui_->Boxes().size(), std::size_t{1});
        QCOMPARE(ui_->Boxes()[0].text, std::string("Cannot obtain the server's properties.\nUpdate the servers list "
                                                   "by clicking on the search button and retry the operation."));
        QCOMPARE(form_->Station().sendQueue.Count(), queued);
    }

    void doubleClickOpensTheProperties() {
        StartAll();
        bool seen = false;
        // The double click below does not return while the dialog is open. The timer fires inside
        // the dialog's own event loop, reads the name and cancels, which lets the double click
        // finish.
        QTimer::singleShot(50, this, [&] {
            auto* dialog = qobject_cast<frmServerProperties*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = dialog->findChild<QLineEdit*>("txtServerName")->text() == "BOREAS";
            dialog->findChild<QPushButton*>("cmdCancel")->click();
        });
        // Aimed at the address label to show that the other controls of a row open it too, and
        // that doing so moves the selection there.
        QTest::mouseDClick(Row("lblEthernetAddress", 1), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(form_->SelectedRow(), Row("PictureComputer", 1)->property("Index").toInt());
    }

    void rebootFlowThroughTheStatusReply() {
        StartAll();
        SelectPosition(PositionOf("CALYX"));
        // Both answers are queued up front: Yes to the question, then OK to the notice that
        // follows the server's reply.
        ui_->QueueAnswer(kAnswerYes);
        ui_->QueueAnswer(kAnswerOk);
        Click("c3dRebootServer");
        // Only the question may have appeared so far. The "is rebooting" notice depends on the
        // status reply and is waited for further down.
        QCOMPARE(ui_->Boxes().size(), std::size_t{1});
        QCOMPARE(ui_->Boxes()[0].text, std::string("Are you sure you want to reboot server 'CALYX' ?"));
        QCOMPARE(ui_->Boxes()[0].title, std::string("Reboot Server"));
        QCOMPARE(ui_->Boxes()[0].style, 36);
        QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), std::size_t{2}, kWaitMs);
        QCOMPARE(ui_->Boxes()[1].text, std::string("Server 'CALYX' is rebooting !"));
        QCOMPARE(ui_->Boxes()[1].style, 48);
        QVERIFY(simulator_->Find("CALYX")->Rebooting());
        // The list was emptied and searched again; CALYX, down, does not answer ...
        QTRY_COMPARE_WITH_TIMEOUT(form_->Servers().Count(), 5, kWaitMs);
        // Real time passes but simulated time does not, so CALYX must still be missing. The pause
        // gives a wrong late answer the chance to show up.
        QTest::qWait(600);
        QCOMPARE(form_->Servers().Count(), 5);
        QCOMPARE(PositionOf("CALYX"), -1);
        // ... until it is up again and announces itself.
        clock_->Advance(6000);
        QTRY_COMPARE_WITH_TIMEOUT(form_->Servers().Count(), 6, kWaitMs);
        QVERIFY(PositionOf("CALYX") >= 0);
    }

    void rebootGoesToTheServerAskedAbout_data() {
        QTest::addColumn<bool>("calyxAnswers");
        QTest::newRow("answered again") << true;
        QTest::newRow("gone") << false;
    }

    void rebootGoesToTheServerAskedAbout() {
        QFETCH(bool, calyxAnswers);
        StartAll();
        SelectPosition(PositionOf("CALYX"));
        listener_->Drain();
        // The callback runs while the question is still open, and the question is already recorded
        // as box 0 by then. RefillUnderneath() adds box 1, leaving box 2 for the outcome.
        ui_->QueueAnswer(kAnswerYes, [&] {
            RefillUnderneath(calyxAnswers);
            // Queued inside the callback because the message about the missing server follows as
            // soon as Yes is returned, still within the click below.
            if (!calyxAnswers) ui_->QueueAnswer(kAnswerOk);  // 535
        });
        Click("c3dRebootServer");
        QCOMPARE(ui_->Boxes()[0].text, std::string("Are you sure you want to reboot server 'CALYX' ?"));
        if (calyxAnswers) {
            ui_->QueueAnswer(kAnswerOk);  // "CALYX is rebooting"
            QTRY_VERIFY_WITH_TIMEOUT(simulator_->Find("CALYX")->Rebooting(), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), std::size_t{3}, kWaitMs);
            QCOMPARE(ui_->Boxes()[2].text, std::string("Server 'CALYX' is rebooting !"));
        } else {
            QCOMPARE(ui_->Boxes().size(), std::size_t{3});
            QCOMPARE(ui_->Boxes()[2].text, std::string("Cannot obtain the server's properties.\nUpdate the servers "
                                                       "list by clicking on the search button and retry the operation."));
            QCOMPARE(form_->Station().sendQueue.Count(), 0);
            QTest::qWait(300);  // a few timer rounds: nothing may go out
        }
        // The exact comparison covers three things at once: the request went to CALYX, it went out
        // once, and no other server was addressed. Without CALYX in the list nothing may be sent.
        const auto reboots = TargetsOf(listener_->Drain(), dg::kReboot);
        QCOMPARE(reboots, calyxAnswers ? std::vector<dg::EthernetAddress>{kCalyx} : std::vector<dg::EthernetAddress>{});
        for (const char* other : {"AURORA", "BOREAS", "DORADO"}) QVERIFY(!simulator_->Find(other)->Rebooting());
    }

    void propertiesGoToTheServerShown_data() { rebootGoesToTheServerAskedAbout_data(); }

    void propertiesGoToTheServerShown() {
        QFETCH(bool, calyxAnswers);
        StartAll();
        SelectPosition(PositionOf("CALYX"));
        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        dialog.show();
        QCOMPARE(dialog.findChild<QLineEdit*>("txtServerName")->text(), QString("CALYX"));
        listener_->Drain();
        // The dialog was filled from CALYX's row; the selection now lies on INTRUDER. OK must use
        // the server the dialog was opened for.
        RefillUnderneath(calyxAnswers);
        dialog.findChild<QLineEdit*>("txtIPAddress")->setText("127.0.10.77");
        ui_->QueueAnswer(calyxAnswers ? kAnswerNo : kAnswerOk);  // the reboot offer, or 535
        dialog.findChild<QPushButton*>("cmdOK")->click();
        if (calyxAnswers) {
            QTRY_COMPARE_WITH_TIMEOUT(ui_->Boxes().size(), std::size_t{2}, kWaitMs);
            QCOMPARE(ui_->Boxes()[1].text, std::string("You must reboot server 'CALYX' before the new settings will "
                                                       "take effect.\n\nDo you want to reboot the server now ?"));
            QCOMPARE(simulator_->Find("CALYX")->PendingIp().address, (std::array<std::uint8_t, 4>{127, 0, 10, 77}));
        } else {
            // Box 0 is the notice about AURORA from RefillUnderneath(), and the refusal comes
            // directly from the click, so no wait is needed.
            QCOMPARE(ui_->Boxes().size(), std::size_t{2});
            QCOMPARE(ui_->Boxes()[1].text.substr(0, 38), std::string("Cannot obtain the server's properties."));
            QTest::qWait(300);
        }
        const auto sets = TargetsOf(listener_->Drain(), dg::kSetProperties);
        QCOMPARE(sets, calyxAnswers ? std::vector<dg::EthernetAddress>{kCalyx} : std::vector<dg::EthernetAddress>{});
        // Looks at the servers themselves as well as at the traffic: the address typed for CALYX
        // must not have become pending anywhere else.
        for (const char* other : {"AURORA", "BOREAS"})
            QVERIFY(simulator_->Find(other)->PendingIp().address != (std::array<std::uint8_t, 4>{127, 0, 10, 77}));
    }

    void rebootAnsweredNoSendsNothing() {
        StartAll();
        SelectPosition(0);
        ui_->QueueAnswer(kAnswerNo);
        // Goes through the menu, while the other reboot cases use the toolbar button.
        form_->findChild<QAction*>("mnuREBOOT")->trigger();
        QCOMPARE(ui_->Boxes().size(), std::size_t{1});
        QCOMPARE(form_->Station().sendQueue.Count(), 0);
    }

    void propertiesAndRebootDoNothingWithoutASelection() {
        StartAll();
        // Emptying the list directly leaves no selection and starts no search, so the queue must
        // still be empty after all four ways to properties and reboot have been tried.
        form_->ClearServerList();
        QCOMPARE(form_->SelectedRow(), -1);
        Click("c3dSetServerProperties");
        Click("c3dRebootServer");
        form_->findChild<QAction*>("mnuPROPERTIES")->trigger();
        form_->findChild<QAction*>("mnuREBOOT")->trigger();
        QVERIFY(ui_->Boxes().empty());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(form_->Station().sendQueue.Count(), 0);
    }

    void scrollBarWithMoreServersThanFit() {
        StartForm();
        auto* bar = form_->findChild<QScrollBar*>("VScrollMain");
        auto* images = form_->findChild<QWidget*>("FraImages");
        QVERIFY(bar->isHidden());
        // Six servers make two lines of three at the first window size, the last count for which
        // the scroll bar is known to stay hidden here.
        for (std::uint8_t i = 1; i <= 6; ++i)
            form_->AddOrUpdateServer(*dg::DecodeServerDescription(
                Announcement({0, 0xA0, 0xC9, 0x20, 0, i}, "SERVER" + std::to_string(i), {10, 0, 0, i})));
        QVERIFY2(bar->isHidden(), "two rows of three fit");
        for (std::uint8_t i = 7; i <= 20; ++i)
            form_->AddOrUpdateServer(*dg::DecodeServerDescription(
                Announcement({0, 0xA0, 0xC9, 0x20, 0, i}, "SERVER" + std::to_string(i), {10, 0, 0, i})));
        QVERIFY(!bar->isHidden());
        QVERIFY(bar->maximum() >= 1);
        const int top = images->y();
        // One step of the scroll bar moves the list by one line of tiles, which is three picture
        // heights. The list scrolls by shifting FraImages upwards inside FraMain.
        const int pitch = 3 * Row("PictureComputer", 0)->height();
        bar->setValue(1);
        QCOMPARE(images->y(), top - pitch);
        bar->setValue(bar->maximum());
        // At the end of the scroll, the last row is inside the area.
        QLabel* last = Row("lblEthernetAddress", 19);
        // The label's position is relative to FraImages, which has been moved, so it is converted
        // to FraMain before being compared with the visible height.
        const QPoint bottom = last->mapTo(form_->findChild<QWidget*>("FraMain"), last->rect().bottomLeft());
        QVERIFY(bottom.y() < form_->findChild<QWidget*>("FraMain")->height());
        // Refreshing the first row keeps the scroll bar.
        form_->AddOrUpdateServer(*dg::DecodeServerDescription(Announcement({0, 0xA0, 0xC9, 0x20, 0, 1}, "S1", {10, 0, 0, 1})));
        QVERIFY(!bar->isHidden());
        // A new search hides it and brings the list back to the top.
        form_->ClearServerList();
        QVERIFY(bar->isHidden());
        QCOMPARE(images->y(), top);
    }

    void aFullNameIsShownWhole() {
        StartForm();
        // W and M are among the widest letters, and sixteen characters is the longest name
        // allowed. Three such names side by side are the tightest line the first window size has
        // to hold.
        form_->AddOrUpdateServer(
            *dg::DecodeServerDescription(Announcement({0, 0xA0, 0xC9, 0x20, 0, 1}, "WWWWWWWWWWWWWWWW", {10, 0, 0, 1})));
        form_->AddOrUpdateServer(
            *dg::DecodeServerDescription(Announcement({0, 0xA0, 0xC9, 0x20, 0, 2}, "MMMMMMMMMMMMMMMM", {10, 0, 0, 2})));
        form_->AddOrUpdateServer(
            *dg::DecodeServerDescription(Announcement({0, 0xA0, 0xC9, 0x20, 0, 3}, "WWWWWWWWWWWWWWWW", {10, 0, 0, 3})));
        QLabel* name = Row("lblServerName", 0);
        QCOMPARE(name->text(), QString("WWWWWWWWWWWWWWWW"));
        QVERIFY(name->width() >= name->sizeHint().width());
        QVERIFY(!name->geometry().intersects(Row("lblServerName", 1)->geometry()));
        QVERIFY(!Row("lblServerName", 1)->geometry().intersects(Row("lblServerName", 2)->geometry()));
        QVERIFY(Row("lblServerName", 2)->geometry().right() < form_->findChild<QWidget*>("FraImages")->width());
    }

    void theTableKeepsItsKnownServersWhenFull() {
        ipsetter::FoundServerTable table;
        bool isNew = false;
        dg::ServerDescription d;
        // Fills every place with a distinct address made from the loop number. The returned index
        // must equal the order of insertion.
        for (int i = 0; i < ipsetter::FoundServerTable::kCapacity; ++i) {
            d.header.ethernet = {1, 2, 3, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
                                 static_cast<std::uint8_t>(i)};
            QCOMPARE(table.AddOrUpdate(d, isNew), i);
        }
        d.header.ethernet = {9, 9, 9, 9, 9, 9};
        // A full table refuses an unknown server with -1 but still reports it as new, and the
        // count does not change.
        QCOMPARE(table.AddOrUpdate(d, isNew), -1);
        QVERIFY(isNew);
        QCOMPARE(table.Count(), 5001);
        // This is the address stored at i = 7. A known server is still updated when the table is
        // full, and keeps its index.
        d.header.ethernet = {1, 2, 3, 0, 0, 7};
        d.serverName = "SEVEN";
        QCOMPARE(table.AddOrUpdate(d, isNew), 7);
        QVERIFY(!isNew);
        QCOMPARE(table.At(7).serverName[0], std::uint8_t{'S'});
    }

    void socketFailureAtStartShowsItsMessageAndEnds() {
        // The listener shares the port, so it has to release it before another socket can take it
        // alone.
        listener_.reset();
        // The port held by a program that does not share it.
        int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port_);
        QCOMPARE(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ui_->QueueAnswer(kAnswerOk);
        // Built by hand instead of with StartForm(), which demands that FormLoad() succeeds.
        form_ = std::make_unique<MainForm>(Settings());
        QVERIFY(!form_->FormLoad());
        ::close(holder);
        QCOMPARE(ui_->Boxes().size(), std::size_t{1});
        // 10048 is the Winsock number for an address already in use. The message keeps that
        // numbering although this test binds with POSIX socket calls.
        QCOMPARE(ui_->Boxes()[0].text, std::string("Cannot establish connection.\nError #10048"));
        QCOMPARE(ui_->Boxes()[0].title, std::string("System Error"));
        QVERIFY(!form_->SocketsOpen());
        QVERIFY(!form_->findChild<QTimer*>("TimerTCPIP")->isActive());
    }

    void theJapaneseBankGivesTheCaptions() {
        qputenv("LANG", "ja_JP.UTF-8");
        StartForm();
        // The language is taken when the window loads, so LANG can be restored at once. Done
        // before the comparisons because a failing one leaves the function.
        qputenv("LANG", "C");
        QCOMPARE(form_->findChild<QAction*>("mnuFILE")->text(), QString("ファイル(&F)"));
        QCOMPARE(form_->findChild<QAction*>("mnuREBOOT")->text(), QString("再起動(&R)!"));
        QCOMPARE(form_->findChild<QToolButton*>("c3dFindServers")->text(), QString("サーバ検索"));
        SetTextBankOffsetForTests(0);
    }

    // The list takes the keyboard: the first row has the focus, arrows move
    // as the tiles lie (three to a line here), and the edges hold.
    void arrowsMoveThroughTheTiles_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("selected");
        // At three to a line the tiles lie as AURORA BOREAS CALYX over DORADO NEWBOX1 NEWBOX2.
        // Three steps right go from position 0 to 3, the start of the second line; End then Up
        // goes from 5 to 2. A second Down has no line to go to and stays.
        QTest::newRow("right") << QList<int>{Qt::Key_Right} << "BOREAS";
        QTest::newRow("right into the next line") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << "DORADO";
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << "DORADO";
        QTest::newRow("down, right, right") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right} << "NEWBOX2";
        QTest::newRow("end, up") << QList<int>{Qt::Key_End, Qt::Key_Up} << "CALYX";
        QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << "AURORA";
        QTest::newRow("left edge holds") << QList<int>{Qt::Key_Left} << "AURORA";
        QTest::newRow("bottom edge holds") << QList<int>{Qt::Key_Down, Qt::Key_Down} << "DORADO";
    }

    void arrowsMoveThroughTheTiles() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, selected);
        StartAll();
        QCOMPARE(form_->focusWidget(), PictureOf("AURORA"));
        // The focus widget is asked for again for each key, because the previous key has moved the
        // focus to another tile.
        for (int key : keys) QTest::keyClick(form_->focusWidget(), Qt::Key(key));
        QCOMPARE(SelectedName(), selected);
        QCOMPARE(form_->focusWidget(), PictureOf(selected));
        QVERIFY(ui_->Boxes().empty());
    }

    // Enter opens the properties of the row with the focus; the Enter that
    // closes the dialog is released over the list and opens nothing more. F5
    // searches again.
    void enterOpensThePropertiesOnceAndF5SearchesAgain() {
        StartAll();
        QTest::keyClick(form_->focusWidget(), Qt::Key_Right);
        QStringList opened;
        // Runs repeatedly, not once: if a dialog opened again it would be recorded a second time
        // and closed, instead of blocking the case for good.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<frmServerProperties*>(QApplication::activeModalWidget());
            // Skips the moments when the dialog is already modal but not on the screen, so that
            // the key press reaches a dialog that is ready.
            if (!dialog || !dialog->isVisible()) return;
            opened << dialog->findChild<QLineEdit*>("txtServerName")->text();
            QTest::keyPress(dialog, Qt::Key_Return);  // OK, the default button; nothing changed
        });
        poll.start(20);
        QWidget* tile = form_->focusWidget();
        // Returns only after the dialog has been closed from the timer. Press and release are sent
        // separately because the release of the closing Enter arrives at the list, at the line
        // after the comparison.
        QTest::keyPress(tile, Qt::Key_Return);
        QCOMPARE(opened, QStringList({"BOREAS"}));
        QTest::keyRelease(form_->focusWidget(), Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(opened, QStringList({"BOREAS"}));
        QCOMPARE(form_->Station().sendQueue.Count(), 0);
        poll.stop();

        // The F5 shortcut works only in the active window, and the closed dialog may have left the
        // form inactive.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_->focusWidget(), Qt::Key_F5);
        QCOMPARE(form_->Servers().Count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(form_->Servers().Count(), 6, kWaitMs);
        QCOMPARE(SelectedName(), QString("AURORA"));
    }

    // A thousand servers: the find box narrows the tiles (rows that come
    // later too), the chosen server stays chosen by identity while rows
    // above it change or vanish, Copy and Export... write the rows shown.
    void findCopyAndExportOnAThousandServers() {
        StartForm();
        AddNodes(1000);
        auto* bar = form_->findChild<QScrollBar*>("VScrollMain");
        const QPoint firstPlace = Row("PictureComputer", 0)->pos();
        // SelectRow() takes an Index, not a position, hence the detour through the tile. Position
        // 500 is NODE500 because the nodes were added in order from 0.
        form_->SelectRow(Row("PictureComputer", 500)->property("Index").toInt());
        QCOMPARE(SelectedName(), QString("NODE500"));
        bar->setValue(100);
        // A row above changes in place: the place and the choice stay.
        form_->AddOrUpdateServer(*dg::DecodeServerDescription(
            Announcement({0, 0xA0, 0xC9, 0x30, 0, 1}, "RENAMED", {10, 1, 0, 1})));
        QCOMPARE(bar->value(), 100);
        QCOMPARE(SelectedName(), QString("NODE500"));

        auto* find = form_->findChild<QLineEdit*>("grdServersFilter");
        QVERIFY(find);
        QVERIFY(find->isVisibleTo(form_.get()));
        find->setText("node5");
        QCOMPARE(ShownTiles(), 111);  // NODE5, NODE50-59, NODE500-599
        // The tiles that match are laid out again from the top, so NODE5 takes the place NODE0
        // had.
        QCOMPARE(PictureOf("NODE5")->pos(), firstPlace);
        QCOMPARE(SelectedName(), QString("NODE500"));
        // NODE5, shown above the chosen one, is renamed out of the filter;
        // a newcomer that matches is shown, one that does not is not.
        const QPoint before = PictureOf("NODE500")->pos();
        form_->AddOrUpdateServer(*dg::DecodeServerDescription(
            Announcement({0, 0xA0, 0xC9, 0x30, 0, 5}, "GONE", {10, 1, 0, 5})));
        form_->AddOrUpdateServer(*dg::DecodeServerDescription(
            Announcement({0, 0xA0, 0xC9, 0x31, 0, 1}, "NODE5NEW", {10, 2, 0, 1})));
        form_->AddOrUpdateServer(*dg::DecodeServerDescription(
            Announcement({0, 0xA0, 0xC9, 0x31, 0, 2}, "OTHER", {1, 1, 1, 1})));
        // One leaves and one arrives: NODE5 is now called GONE and no longer matches, NODE5NEW
        // does, so the number stays at 111.
        QCOMPARE(ShownTiles(), 111);
        QVERIFY(!PictureOf("GONE")->isVisibleTo(form_.get()));
        QVERIFY(!PictureOf("OTHER")->isVisibleTo(form_.get()));
        QVERIFY(PictureOf("NODE5NEW")->isVisibleTo(form_.get()));
        // NODE500 moved up by one place when the tile before it vanished. The selection had to
        // follow the server and not the place.
        QVERIFY(PictureOf("NODE500")->pos() != before);
        QCOMPARE(SelectedName(), QString("NODE500"));

        // Ctrl+C on the chosen tile: the header and its row.
        PictureOf("NODE500")->setFocus();
        QTest::keyClick(PictureOf("NODE500"), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("Server name\tEthernet address\tIP address\tState\n"
                         "NODE500\t00A0C93001F4\t10.1.1.244\tConfigured\n"));
        // Export...: every row shown, with the header.
        QTemporaryDir dir;
        const QString path = dir.filePath("servers.csv");
        QVERIFY(form_->Texts().Tools().ExportTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 111);
        QCOMPARE(lines[0], QString("Server name,Ethernet address,IP address,State"));
        // 599 is 0x0257, so the Ethernet address ends in 0257 and the IP address in 2.87. NODE6 is
        // in the table but hidden by the find box, and must not be exported.
        QVERIFY(lines.contains("NODE599,00A0C9300257,10.1.2.87,Configured"));
        QVERIFY(!lines.contains("NODE6,00A0C9300006,10.1.0.6,Configured"));
        // The row's menu: its actions first, then Copy and Export....
        QStringList menu;
        for (QAction* a : form_->Texts().Tools().MenuActions()) menu << a->text();
        QCOMPARE(menu, QStringList({"Properties", "Reboot", "&Copy", "&Export..."}));

        // Escape clears the box: every row is back, the choice kept.
        QTest::keyClick(find, Qt::Key_Escape);
        QCOMPARE(find->text(), QString());
        // The thousand nodes and the two newcomers; the renamed ones are among the thousand.
        QCOMPARE(ShownTiles(), 1002);
        QCOMPARE(Row("PictureComputer", 0)->pos(), firstPlace);
        QVERIFY(!bar->isHidden());
        QCOMPARE(SelectedName(), QString("NODE500"));
    }

    // A right click on a row chooses it and offers its actions first.
    void contextMenuOfARow() {
        StartAll();
        QStringList offered;
        // The menu runs its own event loop, so sendEvent() below does not return until this timer
        // has read the entries and closed it.
        QTimer::singleShot(100, this, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) offered << a->text();
                menu->close();
            }
        });
        // The event goes to the name label of a row that is not selected, so the check of
        // SelectedName() proves that the right click made the choice.
        QLabel* name = Row("lblServerName", PositionOf("DORADO"));
        QContextMenuEvent click(QContextMenuEvent::Mouse, name->rect().center(), name->mapToGlobal(name->rect().center()));
        QApplication::sendEvent(name, &click);
        QCOMPARE(offered, QStringList({"Properties", "Reboot", "&Copy", "&Export..."}));
        QCOMPARE(SelectedName(), QString("DORADO"));
    }

    // What the tiles and controls say to a screen reader.
    void accessibleNamesAndStates() {
        StartAll();
        // Returns a visible marker when a widget has no accessible interface, so the comparison
        // fails with a readable text instead of crashing.
        auto text = [](QObject* o, QAccessible::Text t) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
            return i ? i->text(t) : QString("(none)");
        };
        QCOMPARE(text(PictureOf("AURORA"), QAccessible::Name), QString("AURORA"));
        // The description joins the remaining columns with their headings, since the name is
        // already spoken as the accessible name.
        QCOMPARE(text(PictureOf("AURORA"), QAccessible::Description),
                 QString("Ethernet address: 00A0C9100001, IP address: 127.0.10.20, State: Configured"));
        QCOMPARE(text(PictureOf("NEWBOX1"), QAccessible::Description),
                 QString("Ethernet address: 00A0C9100005, IP address: 1.1.1.1, State: Not configured (1.1.1.1)"));
        QVERIFY(QAccessible::queryAccessibleInterface(PictureOf("AURORA"))->state().focusable);
        const std::pair<const char*, QString> controls[] = {
            {"c3dFindServers", "Find Servers"}, {"c3dSetServerProperties", "Properties"},
            {"c3dRebootServer", "Reboot"}, {"grdServersFilter", "Find"}, {"VScrollMain", "Servers found"},
            {"FraImages", "Servers found"}};
        for (const auto& [name, expected] : controls)
            QCOMPARE(text(form_->findChild<QWidget*>(name), QAccessible::Name), expected);
        // The table behind the tiles is not shown, so a screen reader does not meet it twice.
        QVERIFY(QAccessible::queryAccessibleInterface(form_->findChild<QWidget*>("grdServers"))->state().invisible);

        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        dialog.show();
        const std::pair<const char*, QString> boxes[] = {
            {"txtServerName", "Server name :"}, {"txtDomainName", "Domain name :"}, {"txtIPAddress", "IP address :"},
            {"txtIPMask", "Network IP mask :"}, {"txtRouterAddress", "Router IP address :"}};
        for (const auto& [name, expected] : boxes)
            QCOMPARE(text(dialog.findChild<QWidget*>(name), QAccessible::Name), expected);
    }

    // In either bank the captions fit their controls, at the first size and
    // when the window grows; a larger window lays more tiles to a line.
    void captionsFitAndTheListUsesTheRoom_data() {
        QTest::addColumn<QByteArray>("lang");
        QTest::newRow("English") << QByteArray("C");
        QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8");
    }

    void captionsFitAndTheListUsesTheRoom() {
        QFETCH(QByteArray, lang);
        qputenv("LANG", lang);
        StartAll();
        qputenv("LANG", "C");
        QCOMPARE(form_->centralWidget()->minimumSize(), QSize(720, 460));
        // The ampersand only marks the shortcut letter and is not drawn as text, so it is removed
        // before measuring. Four pixels are kept free for the frame.
        auto fits = [](QWidget* w, const QString& caption) {
            const int needed = w->fontMetrics().horizontalAdvance(QString(caption).remove('&'));
            return needed <= w->width() - 4;
        };
        auto checkCaptions = [&](QWidget* window) {
            for (auto* b : window->findChildren<QToolButton*>())
                QVERIFY2(fits(b, b->text()), qPrintable(b->objectName() + ": " + b->text()));
            for (auto* b : window->findChildren<QPushButton*>())
                QVERIFY2(fits(b, b->text()), qPrintable(b->objectName() + ": " + b->text()));
            // Empty and hidden labels are passed over. A label with word wrap may be narrower than
            // its text because it continues on the next line.
            for (auto* l : window->findChildren<QLabel*>())
                if (l->isVisibleTo(window) && !l->text().isEmpty())
                    QVERIFY2(fits(l, l->text()) || l->wordWrap(), qPrintable(l->objectName() + ": " + l->text()));
        };
        checkCaptions(form_.get());
        // The bank's captions leave the shortcut in place.
        QCOMPARE(form_->findChild<QAction*>("mnuFINDSERVERS")->shortcut(), QKeySequence(Qt::Key_F5));
        // DORADO is the fourth tile and starts the second line at the first size. After the window
        // grows it has to share the first line with AURORA.
        QCOMPARE(PictureOf("DORADO")->y() > PictureOf("AURORA")->y(), true);
        form_->resize(1400, 700);
        QTRY_COMPARE(form_->centralWidget()->width() > 1300, true);
        checkCaptions(form_.get());
        QCOMPARE(PictureOf("DORADO")->y(), PictureOf("AURORA")->y());  // five to a line now
        QVERIFY(PictureOf("DORADO")->geometry().right() < form_->findChild<QWidget*>("FraImages")->width());
        QVERIFY(form_->findChild<QWidget*>("grdServersFilter")->geometry().right() < 1400);

        frmServerProperties dialog(*form_);
        QVERIFY(dialog.FormLoad());
        dialog.show();
        // LANG is back to C by now, but the text bank chosen when the window loaded stays in
        // force, so the dialog is still checked in the language of this row.
        checkCaptions(&dialog);
        SetTextBankOffsetForTests(0);
    }

    // Size and place come back in the next run.
    void theWindowRemembersItsPlace() {
        StartForm();
        form_->resize(770, 560);
        // The second window runs against the same configuration directory, and init() does not
        // remove the stored places in between, so the size can only come from what the first
        // window left there.
        form_->close();
        form_.reset();
        StartForm();
        QCOMPARE(form_->size(), QSize(770, 560));
    }

    // Both questions that reboot a server, as the program shows them: No is
    // the default, so an Enter meant for something else reboots nothing.
    void rebootQuestionsDefaultToNo_data() {
        QTest::addColumn<bool>("offerAfterChange");
        QTest::addColumn<QString>("question");
        QTest::newRow("reboot button") << false << "Are you sure you want to reboot server 'CALYX' ?";
        QTest::newRow("offer after a change") << true
                                              << "You must reboot server 'CALYX' before the new settings will take "
                                                 "effect.\n\nDo you want to reboot the server now ?";
    }

    void rebootQuestionsDefaultToNo() {
        QFETCH(bool, offerAfterChange);
        QFETCH(QString, question);
        StartAll();
        SelectPosition(PositionOf("CALYX"));
        listener_->Drain();
        QString shown, defaultButton;
        {
            // A real QMessageBox is needed because the scripted boxes have no default button to
            // examine. It takes the place of the scripted ones until SetUserInterface() below puts
            // them back.
            QtUserInterface real;
            QTimer poll;
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                shown = box->text();
                defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                // Presses Enter without choosing a button, as an absent-minded user would. Were
                // Yes the default, this would send the reboot that the checks at the end look for.
                QTest::keyClick(box, Qt::Key_Return);
            });
            poll.start(20);
            // A status reply for a change of settings, made up by the listener, is enough to raise
            // the offer; no dialog has to be filled in.
            if (offerAfterChange)
                listener_->Send(dg::EncodeStatusReply(dg::kSetProperties, 2, kCalyx, 0));
            else
                Click("c3dRebootServer");
            QTRY_COMPARE_WITH_TIMEOUT(shown, question, kWaitMs);
            // The box must be closed before the block ends, because the timer and the real
            // interface it depends on are destroyed there.
            QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWaitMs);
        }
        SetUserInterface(ui_.get());
        QCOMPARE(defaultButton, QString("No"));
        QTest::qWait(300);  // a few timer rounds: nothing may go out
        QCOMPARE(TargetsOf(listener_->Drain(), dg::kReboot), std::vector<dg::EthernetAddress>{});
        QVERIFY(!simulator_->Find("CALYX")->Rebooting());
    }

    // Pictures of the windows for a person to look at; only when asked for
    // with NIMBREL_SCREENSHOT_DIR.
    void screenshots() {
        const QString dir = qEnvironmentVariable("NIMBREL_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("NIMBREL_SCREENSHOT_DIR not set");
        for (const char* lang : {"C", "ja_JP.UTF-8"}) {
            SetTextBankOffsetForTests(0);
            qputenv("LANG", lang);
            // The language set just above is picked up as the window loads, so each pass of the
            // loop shows one bank throughout.
            StartAll();
            SelectPosition(1);
            const QString suffix = QString(lang) == "C" ? "en" : "ja";
            QVERIFY(form_->grab().save(dir + "/tarlow-main-" + suffix + ".png"));
            {
                frmServerProperties dialog(*form_);
                QVERIFY(dialog.FormLoad());
                dialog.show();
                QVERIFY(dialog.grab().save(dir + "/tarlow-properties-" + suffix + ".png"));
            }
            // DORADO speaks version 1, so this picture shows the dialog with the locked router
            // box.
            SelectPosition(PositionOf("DORADO"));
            {
                frmServerProperties v1(*form_);
                QVERIFY(v1.FormLoad());
                v1.show();
                QVERIFY(v1.grab().save(dir + "/tarlow-properties-v1-" + suffix + ".png"));
            }
            // Eight more rows make fourteen, enough to bring up the scroll bar that is moved
            // below. One of them has a name of the widest letters and full length.
            for (std::uint8_t i = 7; i <= 14; ++i)
                form_->AddOrUpdateServer(*dg::DecodeServerDescription(Announcement(
                    {0, 0xA0, 0xC9, 0x20, 0, i}, i == 9 ? "WWWWWWWWWWWWWWWW" : "EXTRA" + std::to_string(i),
                    {10, 0, 0, i})));
            form_->findChild<QScrollBar*>("VScrollMain")->setValue(1);
            QVERIFY(form_->grab().save(dir + "/tarlow-scrolled-" + suffix + ".png"));
            {
                // The two questions as the program shows them: the offer after
                // a change of settings, and the Reboot button's question.
                QtUserInterface real;
                auto grabNextBox = [&](const QString& name) {
                    // Scheduled before the box is opened, because the call that opens it blocks.
                    // The name is captured by value since the argument is gone when the timer
                    // fires; the other strings outlive the box.
                    QTimer::singleShot(100, this, [&, name] {
                        if (QWidget* box = QApplication::activeModalWidget()) {
                            box->grab().save(dir + "/tarlow-" + name + "-" + suffix + ".png");
                            box->close();
                        }
                    });
                };
                grabNextBox("question");
                // The offer is raised directly from the text table, with AURORA put in for the
                // placeholder |1, so no settings have to be changed for the picture.
                Ui().MessageBox(LoadText(786, {{"|1", "AURORA"}}), kStyleQuestionYesNo | kStyleDefaultSecond,
                                LoadText(787));
                grabNextBox("reboot-question");
                SelectPosition(PositionOf("CALYX"));
                Click("c3dRebootServer");
            }
            // The list narrowed by the find box.
            form_->findChild<QLineEdit*>("grdServersFilter")->setText("OR");
            QVERIFY(form_->grab().save(dir + "/tarlow-found-" + suffix + ".png"));
            // The real interface has just been destroyed, so the scripted one is put back before
            // cleanup() tears down the window.
            SetUserInterface(ui_.get());
            // Each language needs a fixture of its own. The last init() leaves a complete fixture
            // behind for the cleanup() that Qt Test runs after the case.
            cleanup();
            init();
        }
        qputenv("LANG", "C");
        SetTextBankOffsetForTests(0);
    }
};

QTEST_MAIN(TarlowTest)
#include "tarlow_test.moc"

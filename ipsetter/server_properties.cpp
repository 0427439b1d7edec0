/*
 * Lets the user edit one server's names and addresses and queues them as a request. The
 * constructor builds the widgets, but FormLoad must succeed before the dialog is shown: it sets
 * the captions, remembers the server by Ethernet address and fills the boxes. Typing sets
 * settingsChanged_, which decides whether OK sends anything. OK tidies the names, checks the boxes
 * from top to bottom, checks the addresses against each other and then looks the server up again,
 * since its place in the table may have moved meanwhile.
 */
#include "ipsetter/server_properties.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <optional>

#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/ui.h"
#include "datagram/address_check.h"
#include "datagram/requests.h"
#include "ipsetter/main_form.h"

namespace nimbrel::ipsetter {

namespace dg = nimbrel::datagram;

namespace {

// Equals the size of the byte array CheckName fills, so the two must change together.
constexpr int kNameCharacters = 16;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The address check's finding in the bank's words (nimbrel says it in English
// through dg::AddressFaultText); |1 the address, |2 the mask, |3 the router.
std::string AddressFaultMessage(dg::AddressFault fault, const dg::Ipv4Address& ip, const dg::Ipv4Address& mask,
                                const std::optional<dg::Ipv4Address>& router) {
    // A fault that is not listed here yields an empty message, so a new fault code needs an entry.
    const std::map<dg::AddressFault, int> ids = {
        {dg::AddressFault::kMaskNotContiguous, 607},     {dg::AddressFault::kMaskEmpty, 608},
        {dg::AddressFault::kNetworkAddress, 609},        {dg::AddressFault::kBroadcastAddress, 610},
        {dg::AddressFault::kRouterNetworkAddress, 611},  {dg::AddressFault::kRouterBroadcastAddress, 612},
    };
    const auto id = ids.find(fault);
    if (id == ids.end()) return "";
    return LoadText(id->second, {{"|1", dg::IpAddressText(ip)},
                                 {"|2", dg::IpAddressText(mask)},
                                 {"|3", router ? dg::IpAddressText(*router) : std::string()}});
}

// A text box shows a byte field up to its first zero character.
QString FieldText(const std::array<std::uint8_t, 16>& field) {
    std::string text = BytesToText(field);
    // When there is no zero, find gives npos and substr keeps the whole text, so a name that fills
    // all 16 bytes is shown complete.
    return Q(text.substr(0, text.find('\0')));
}

// Strictly four decimal numbers 0..255; the all-ones address is refused as
// the socket library's parser would refuse it.
bool ParseStrictAddress(const QString& text, dg::Ipv4Address& address) {
    auto parsed = dg::ParseIpAddress(text.trimmed().toStdString());
    if (!parsed || *parsed == dg::Ipv4Address{255, 255, 255, 255}) return false;
    address = *parsed;
    return true;
}

}  // namespace

frmServerProperties::frmServerProperties(MainForm& main) : QDialog(&main), main_(main) {
    setObjectName("frmServerProperties");
    setWindowTitle("Server properties");
    // Fixed border, no control box, not in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(14, 12, 14, 12);
    // Creates one label with its box and stores both through the reference parameters. The connect
    // loop at the end reads these members, so it has to come after all the addBox calls.
    auto addBox = [&](const char* labelName, const char* boxName, const char* caption, QLabel*& label,
                      QLineEdit*& box) {
        label = new QLabel(caption, this);
        label->setObjectName(labelName);
        box = new QLineEdit(this);
        box->setObjectName(boxName);
        box->setMinimumWidth(260);
        label->setBuddy(box);
        layout->addWidget(label);
        layout->addWidget(box);
        layout->addSpacing(6);
        // Routes the box's focus events through eventFilter, which selects and tidies the text.
        box->installEventFilter(this);
    };
    addBox("lblServerName", "txtServerName", "Server name :", lblServerName_, txtServerName_);
    QFont fixed("Fixedsys", 9);
    fixed.setStyleHint(QFont::TypeWriter);
    lblServerName_->setFont(fixed);
    addBox("lblDomainName", "txtDomainName", "Domain name :", lblDomainName_, txtDomainName_);
    addBox("lblIPAddress", "txtIPAddress", "IP address :", lblIPAddress_, txtIPAddress_);
    addBox("lblIPMask", "txtIPMask", "Network IP mask :", lblIPMask_, txtIPMask_);
    addBox("lblRouterAddress", "txtRouterAddress", "Router IP address :", lblRouterAddress_, txtRouterAddress_);

    auto* buttons = new QHBoxLayout;
    cmdOK_ = new QPushButton("OK", this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton("Cancel", this);
    cmdCancel_->setObjectName("cmdCancel");
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Ties the dialog to the layout's size hint, so it grows with longer captions and the user
    // can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK_, &QPushButton::clicked, this, &frmServerProperties::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmServerProperties::cmdCancel_Click);
    // textChanged fires for setText as well as for typing, which is why FormLoad clears the flag
    // after filling the boxes and Tidy blocks the signal.
    for (QLineEdit* box : {txtServerName_, txtDomainName_, txtIPAddress_, txtIPMask_, txtRouterAddress_})
        connect(box, &QLineEdit::textChanged, this, [this] { settingsChanged_ = true; });
}

bool frmServerProperties::FormLoad() {
    ApplyDisplayFont(this);
    ApplyCaption(this, 512);
    const std::pair<QWidget*, int> captions[] = {{lblServerName_, 517}, {lblDomainName_, 513}, {lblIPAddress_, 514},
                                                 {lblIPMask_, 515},     {lblRouterAddress_, 516}, {cmdOK_, 256},
                                                 {cmdCancel_, 257}};
    for (auto [widget, id] : captions) ApplyCaption(widget, id);

    // The row gives only the Ethernet address as text; it is parsed and then searched for in the
    // server table. Text that doesn't parse and a server that is gone both end as -1 and share one
    // message.
    auto ethernet = dg::ParseEthernetAddress(main_.RowEthernetText(main_.SelectedRow()));
    const int i = ethernet ? main_.FindServerByEthernet(*ethernet) : -1;
    if (i < 0) {
        Ui().MessageBox(LoadText(535), kStyleExclamation, "");
        return false;
    }
    // The address is kept rather than the index i, because an index may point to another server
    // once the table is refilled.
    chosen_ = *ethernet;
    const FoundServer& s = main_.Servers().At(i);
    txtServerName_->setText(FieldText(s.serverName));
    txtDomainName_->setText(FieldText(s.domainName));
    txtIPAddress_->setText(Q(dg::IpAddressText(s.ipAddress)));
    txtIPMask_->setText(Q(dg::IpAddressText(s.ipMask)));
    // For versions below 2 the router box shows text 266 and is locked. cmdOK_Click recognises
    // that text and then leaves the router out.
    if (s.version < 2) {
        txtRouterAddress_->setText(Q(LoadText(266)));
        txtRouterAddress_->setReadOnly(true);
    } else {
        txtRouterAddress_->setText(Q(dg::IpAddressText(s.router)));
    }
    // Must follow every setText above, since each of them may have set the flag; otherwise OK
    // would send a request though nothing was edited.
    settingsChanged_ = false;
    adjustSize();
    CenterForm(this);
    return true;
}

// Tidying a box is not a change of the settings: only typing is.
void frmServerProperties::Tidy(QLineEdit* box, const QString& text) {
    if (text == box->text()) return;
    // Keeps the textChanged handler from running. If the user typed "srv1", the flag is already
    // set and turning it into "SRV1" adds nothing; if nothing was typed, it stays false.
    const QSignalBlocker quiet(box);
    box->setText(text);
}

bool frmServerProperties::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    // The selection waits for the next turn of the event loop. With the box as context object, the
    // call is dropped if the box is destroyed first.
    if (box && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
    } else if (box && event->type() == QEvent::FocusOut &&
               (box == txtServerName_ || box == txtDomainName_ || box == txtRouterAddress_)) {
        // The read-only router box is left alone, so that its text still equals text 266 when OK
        // compares them.
        if (!box->isReadOnly()) Tidy(box, box->text().toUpper());
    }
    // The event is passed on in every case: the filter only watches, and the box still handles its
    // own focus change.
    return QDialog::eventFilter(watched, event);
}

// The length is tested before the conversion, so a long name is refused with a message instead of
// being cut silently.
bool frmServerProperties::CheckName(QLineEdit* box, int tooLongId, int emptyId, std::string& field) {
    const QString text = box->text();
    int id = 0;
    if (text.size() > kNameCharacters)
        id = tooLongId;
    else if (text.isEmpty())
        id = emptyId;
    if (id != 0) {
        Ui().MessageBox(LoadText(id, {{"|1", std::to_string(kNameCharacters)}}), kStyleExclamation, "");
        box->setFocus();
        return false;
    }
    // The name goes through the 16-byte field and is read back up to the first zero, so the record
    // holds the converted bytes without padding. "SRV1" leaves twelve zeros and comes back as four
    // characters; a field filled to the end has no zero and is kept whole.
    std::array<std::uint8_t, 16> bytes{};
    TextToBytes(bytes, text.toStdString());
    field.assign(bytes.begin(), bytes.end());
    field = field.substr(0, field.find('\0'));
    return true;
}

bool frmServerProperties::CheckAddress(QLineEdit* box, int invalidId, dg::Ipv4Address& address) {
    if (ParseStrictAddress(box->text(), address)) return true;
    Ui().MessageBox(LoadText(invalidId), kStyleExclamation, "");
    box->setFocus();
    return false;
}

void frmServerProperties::cmdOK_Click() {
    // Enter presses the default button without moving the focus, so the last box may not have been
    // tidied yet. Trimming comes before the checks: a name of blanks only becomes empty and gets
    // the message for an empty name.
    for (QLineEdit* box : {txtServerName_, txtDomainName_}) Tidy(box, box->text().trimmed().toUpper());
    // Nothing was typed, so the dialog closes without a request.
    if (!settingsChanged_) {
        accept();
        return;
    }
    dg::ServerDescription record;
    // Each check reports its own message and focuses its box; the first failure returns with the
    // dialog still open and nothing queued.
    if (!CheckName(txtServerName_, 528, 529, record.serverName)) return;
    if (!CheckName(txtDomainName_, 530, 531, record.domainName)) return;
    if (!CheckAddress(txtIPAddress_, 532, record.ipAddress)) return;
    if (!CheckAddress(txtIPMask_, 533, record.ipMask)) return;
    // Without a router, record.router keeps its initial value and the combined check below
    // receives nullopt.
    const bool hasRouter = txtRouterAddress_->text().toStdString() != LoadText(266);
    if (hasRouter && !CheckAddress(txtRouterAddress_, 534, record.router)) return;
    // The same rule as the command line's ip set: a usable mask, and neither
    // the network's own address nor its broadcast address.
    const auto router = hasRouter ? std::optional<dg::Ipv4Address>(record.router) : std::nullopt;
    if (auto fault = dg::CheckIpSettings(record.ipAddress, record.ipMask, router); fault != dg::AddressFault::kNone) {
        Ui().MessageBox(AddressFaultMessage(fault, record.ipAddress, record.ipMask, router), kStyleExclamation, "");
        // Puts the focus on the box to correct: router faults on the router, mask faults on the
        // mask, and all the others on the IP address.
        const bool routerAtFault =
            fault == dg::AddressFault::kRouterNetworkAddress || fault == dg::AddressFault::kRouterBroadcastAddress;
        const bool maskAtFault = fault == dg::AddressFault::kMaskNotContiguous || fault == dg::AddressFault::kMaskEmpty;
        (routerAtFault ? txtRouterAddress_ : maskAtFault ? txtIPMask_ : txtIPAddress_)->setFocus();
        return;
    }
    if (!QueueSetProperties(record)) {
        // The list was refreshed while the dialog was open.
        Ui().MessageBox(LoadText(535), kStyleExclamation, "");
    }
    // Reached even when the server was not found: after the message the dialog closes, because
    // there is no server left to correct the settings for.
    accept();
}

void frmServerProperties::cmdCancel_Click() { reject(); }

bool frmServerProperties::QueueSetProperties(const dg::ServerDescription& record) {
    // Searches again by Ethernet address, because the index found in FormLoad may be stale. The
    // version sent along is the one now in the table.
    const int i = chosen_ ? main_.FindServerByEthernet(*chosen_) : -1;
    if (i < 0) return false;
    const FoundServer& s = main_.Servers().At(i);
    dg::QueueSetPropertiesRequest(main_.Station().sendQueue, record, static_cast<std::uint8_t>(s.version),
                                  s.ethernet);
    return true;
}

}  // namespace nimbrel::ipsetter

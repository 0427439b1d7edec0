/*
 * Asks for the network client, its paths, the port and the broadcast address, and stores them in
 * the settings file. OK takes a snapshot of the fields as strings, and only a snapshot without a
 * problem is written and closes the dialog as accepted. Otherwise the text of the first problem
 * appears in the dialog, which stays open. The chosen client decides which fields are required and
 * which broadcast address is proposed.
 */
#include "admin/network_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>

#include "admin/modal.h"
#include "common/qt/qt_ui.h"
#include "common/settings.h"
#include "common/texts.h"
#include "platform/nwcalls_proto.h"
#include "platform/udp_settings.h"

namespace nimbrel::admin {

namespace {

constexpr const char* kLoopbackBroadcast = "127.255.255.255";

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string DottedAddress(const std::array<std::uint8_t, 4>& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// Where the packaged simulator's user service mounts its shares.
std::string ServiceSharesRoot() {
    // A variable that is set but empty counts as unset. With only HOME=/home/u the result is
    // /home/u/.local/state/nimbrel/shares; with neither variable the field starts blank.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/nimbrel/shares";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/nimbrel/shares";
    return {};
}

bool IsPort(const std::string& text) {
    // Five digits at most keep atoi far from overflow: "99999" still converts and then fails the
    // range check. Signs and blanks are refused, while leading zeros pass, so "00080" counts as
    // port 80.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

}  // namespace

// Checks run in order and the first failure wins, so one problem is shown at a time. The simulator
// needs a socket but may leave the shares root empty; the other two clients need the shares root
// and ignore the socket.
int NetworkSetupProblem(const NetworkSetup& s) {
    if (s.client != "sim" && s.client != "mounts" && s.client != "smb") return 1418;
    if (s.client == "sim" && s.providerSocket.empty()) return 1419;
    if (s.client != "sim" && s.sharesRoot.empty()) return 1420;
    if (!IsPort(s.port)) return 1421;
    // Only whether the address parses matters here; the parsed bytes are dropped and the text
    // itself is written.
    std::array<std::uint8_t, 4> address{};
    if (!platform::ParseDottedAddress(s.broadcastAddress, address)) return 1422;
    return 0;
}

// Writes without checking, so callers must have had 0 from NetworkSetupProblem for the same setup.
void WriteNetworkSetup(const NetworkSetup& s) {
    const std::string file = platform::kDatagramSettingsFile;
    WriteSettingText("Network", "Client", s.client, file);
    // Keys that do not apply to the chosen client are removed, not left to mislead.
    WriteSettingText("Network", "ProviderSocket",
                     s.client == "sim" ? std::optional<std::string>(s.providerSocket) : std::nullopt, file);
    // This key depends on the text alone, not on the client: a simulator setup keeps a shares root
    // that is filled in, and an empty one removes the key.
    WriteSettingText("Network", "SharesRoot",
                     s.sharesRoot.empty() ? std::nullopt : std::optional<std::string>(s.sharesRoot), file);
    WriteSettingText("Datagram", "Port", s.port, file);
    WriteSettingText("Datagram", "BroadcastAddress", s.broadcastAddress, file);
}

NetworkSetupDialog::NetworkSetupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmNetworkSetup");
    setWindowTitle(Q(LoadText(1411)));
    auto* intro = new QLabel(Q(LoadText(1412)), this);
    intro->setObjectName("lblIntro");
    intro->setWordWrap(true);
    cboClient_ = new QComboBox(this);
    cboClient_->setObjectName("cboClient");
    // The second argument is the value that is checked and written to the file; the first is only
    // the visible text and may change with the text bank. The first item added becomes the current
    // one, so the dialog starts on "sim".
    cboClient_->addItem(Q(LoadText(1413)), "sim");
    cboClient_->addItem(Q(LoadText(1414)), "mounts");
    cboClient_->addItem(Q(LoadText(1415)), "smb");
    // Supplies the starting port and the broadcast address for a real network. The socket and
    // shares fields start from computed defaults instead.
    const platform::DatagramSettings datagram = platform::ReadDatagramSettings();
    txtProviderSocket_ = new QLineEdit(Q(nwproto::DefaultSocketPath()), this);
    txtProviderSocket_->setObjectName("txtProviderSocket");
    txtSharesRoot_ = new QLineEdit(Q(ServiceSharesRoot()), this);
    txtSharesRoot_->setObjectName("txtSharesRoot");
    txtPort_ = new QLineEdit(QString::number(datagram.port), this);
    txtPort_->setObjectName("txtPort");
    txtBroadcast_ = new QLineEdit(Q(kLoopbackBroadcast), this);
    txtBroadcast_->setObjectName("txtBroadcast");
    auto* lab = new QLabel(Q(LoadText(1416)), this);
    lab->setObjectName("lblLab");
    lab->setWordWrap(true);
    lab->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblProblem_ = new QLabel(this);
    lblProblem_->setObjectName("lblProblem");
    lblProblem_->setWordWrap(true);
    cmdOK_ = new QPushButton(Q(LoadText(256)), this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(Q(LoadText(257)), this);
    cmdCancel_->setObjectName("cmdCancel");
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // press it.
    cmdCancel_->setAutoDefault(false);

    auto* form = new QFormLayout;
    const std::pair<QWidget*, int> rows[] = {{cboClient_, 1417},        {txtProviderSocket_, 1423},
                                             {txtSharesRoot_, 1424},    {txtPort_, 1425},
                                             {txtBroadcast_, 1426}};
    for (auto [field, id] : rows) {
        auto* caption = new QLabel(Q(LoadText(id)), this);
        caption->setBuddy(field);
        form->addRow(caption, field);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel_, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(lab);
    layout->addWidget(lblProblem_);
    layout->addWidget(buttons);

    // Connected only after the items are added and the fields exist, because adding the first item
    // changes the index and ClientChanged uses the other fields.
    connect(cboClient_, &QComboBox::currentIndexChanged, this, &NetworkSetupDialog::ClientChanged);
    connect(cmdOK_, &QPushButton::clicked, this, &NetworkSetupDialog::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Broadcast address of a real network, unless the settings already chose one.
    realBroadcast_ = DottedAddress(datagram.broadcastAddress);
    // The initial selection sent no signal to this slot, so the fields are matched to it by hand.
    // realBroadcast_ must be set by now.
    ClientChanged();
    ApplyDisplayFont(this);
    // The height of 0 is a placeholder: SizeDialog expands it to the minimum the layout needs.
    SizeDialog(*this, QSize(480, 0));
}

// Relies on QLineEdit clearing its modified flag in setText: an address proposed here can be
// swapped again at the next change of client, while one edited by the user stays.
void NetworkSetupDialog::ClientChanged() {
    const bool sim = cboClient_->currentData().toString() == "sim";
    // Disabling keeps the text, so switching back to the simulator brings the socket path back.
    txtProviderSocket_->setEnabled(sim);
    // The simulated lab answers on loopback; a real network on its own broadcast
    // address. A value the user typed is never replaced.
    if (!txtBroadcast_->isModified()) txtBroadcast_->setText(Q(sim ? std::string(kLoopbackBroadcast) : realBroadcast_));
}

NetworkSetup NetworkSetupDialog::Setup() const {
    NetworkSetup s;
    s.client = cboClient_->currentData().toString().toStdString();
    // Trimming makes a field of blanks count as empty in the checks.
    s.providerSocket = txtProviderSocket_->text().trimmed().toStdString();
    s.sharesRoot = txtSharesRoot_->text().trimmed().toStdString();
    s.port = txtPort_->text().trimmed().toStdString();
    s.broadcastAddress = txtBroadcast_->text().trimmed().toStdString();
    return s;
}

void NetworkSetupDialog::cmdOK_Click() {
    const NetworkSetup s = Setup();
    if (const int problem = NetworkSetupProblem(s)) {
        lblProblem_->setText(Q(LoadText(problem)));
        return;
    }
    // Written before accept, so when AskNetworkSetup returns true the write has already been
    // carried out.
    WriteNetworkSetup(s);
    accept();
}

bool AskNetworkSetup(QWidget* owner) {
    NetworkSetupDialog dialog(owner);
    return ExecModal(dialog) == QDialog::Accepted;
}

}  // namespace nimbrel::admin

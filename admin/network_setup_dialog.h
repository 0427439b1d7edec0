// frmNetworkSetup: shown at start when no network is configured, so a first
// run from the menu ends with a working [Network] section instead of a hint
// to edit the settings file by hand.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbrel::admin {

// What the dialog writes: [Network] Client, ProviderSocket, SharesRoot and
// [Datagram] Port, BroadcastAddress of the suite's settings file.
struct NetworkSetup {
    std::string client;
    std::string providerSocket;
    std::string sharesRoot;
    std::string port;
    std::string broadcastAddress;
};

// Text id of what is wrong with a setup, 0 when it can be written.
int NetworkSetupProblem(const NetworkSetup& setup);
void WriteNetworkSetup(const NetworkSetup& setup);

class NetworkSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit NetworkSetupDialog(QWidget* parent = nullptr);

    NetworkSetup Setup() const;
    void cmdOK_Click();

private:
    void ClientChanged();

    QComboBox* cboClient_ = nullptr;
    QLineEdit* txtProviderSocket_ = nullptr;
    QLineEdit* txtSharesRoot_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QLineEdit* txtBroadcast_ = nullptr;
    QLabel* lblProblem_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    std::string realBroadcast_;
};

// Asks for the network settings and writes them; false when cancelled.
bool AskNetworkSetup(QWidget* owner);

}  // namespace nimbrel::admin

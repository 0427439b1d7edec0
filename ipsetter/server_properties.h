// frmServerProperties: the network settings of the server selected in the
// main window, checked and sent back with a set-properties request. It does
// not wait for the answer; the dispatcher offers the reboot when it comes.
#pragma once

#include <QDialog>

#include <optional>

#include "datagram/format.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbrel::ipsetter {

class MainForm;

class frmServerProperties : public QDialog {
    Q_OBJECT

public:
    explicit frmServerProperties(MainForm& main);

    // Fills the boxes from the selected server; false (after text 535) when
    // the server is no longer in the table: the dialog is not shown.
    bool FormLoad();
    bool SettingsChanged() const { return settingsChanged_; }

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False with the message shown and the focus on the box when invalid.
    bool CheckName(QLineEdit* box, int tooLongId, int emptyId, std::string& field);
    bool CheckAddress(QLineEdit* box, int invalidId, datagram::Ipv4Address& address);
    // Queues the request for the server the dialog was loaded for; false when
    // that server is no longer in the table.
    bool QueueSetProperties(const datagram::ServerDescription& record);
    void Tidy(QLineEdit* box, const QString& text);

    MainForm& main_;
    // The server shown: the list may be refilled and the selection moved while
    // the dialog is open, and OK must still go to this one.
    std::optional<datagram::EthernetAddress> chosen_;
    bool settingsChanged_ = false;
    QLabel* lblServerName_ = nullptr;
    QLabel* lblDomainName_ = nullptr;
    QLabel* lblIPAddress_ = nullptr;
    QLabel* lblIPMask_ = nullptr;
    QLabel* lblRouterAddress_ = nullptr;
    QLineEdit* txtServerName_ = nullptr;
    QLineEdit* txtDomainName_ = nullptr;
    QLineEdit* txtIPAddress_ = nullptr;
    QLineEdit* txtIPMask_ = nullptr;
    QLineEdit* txtRouterAddress_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace nimbrel::ipsetter

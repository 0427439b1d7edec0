// frmLogin and NetMgt_Login: the user name and password for a login.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbrel::admin {

class LoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    // Ready for a login, as a new dialog would be: the server's name in the
    // title, the bank's captions, the proposed user name, no password.
    void Prepare();
    // A kept dialog holds no password between logins.
    void ForgetPassword();

    // False locks the user name (the workstation's logon name must be used).
    void SetAllowUserName(bool allow);

    void c3dOk_Click();
    void c3dCancel_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* txtUserName_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QLabel* lblUserName_ = nullptr;
    QLabel* lblPassword_ = nullptr;
    QPushButton* c3dOk_ = nullptr;
    QPushButton* c3dCancel_ = nullptr;
    QString fontFace_;
};

// Proposes a user name for server `index`, shows frmLogin modally and
// leaves the answer in LoginUserName / LoginPassword. True when confirmed.
std::int16_t NetMgt_Login(std::int16_t index);
// The same with the dialog kept between logins (built at the first one):
// building and laying it out cost a quarter of a login on a fast server.
std::int16_t NetMgt_Login(std::int16_t index, std::unique_ptr<LoginDialog>& kept);

}  // namespace nimbrel::admin

#include "admin/login_dialog.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/admin_state.h"
#include "admin/modal.h"
#include "common/codepage.h"
#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"
#include "network/wnet.h"

namespace nimbrel::admin {

namespace {
constexpr int kUserNameLength = 48;
constexpr QSize kDesignSize(309, 217);  // 4635 x 3255 twips

// The family ApplyDisplayFont gives every control.
QString DisplayFontFace() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }
}  // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmLogin");
    // No control box: OK and Cancel are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    lblUserName_ = new QLabel("&User Name :", this);
    lblUserName_->setObjectName("lblUserName");
    txtUserName_ = new QLineEdit(this);
    txtUserName_->setObjectName("txtUserName");
    txtUserName_->setMaxLength(kUserNameLength);
    lblPassword_ = new QLabel("&Password :", this);
    lblPassword_->setObjectName("lblPassword");
    txtPassword_ = new QLineEdit(this);
    txtPassword_->setObjectName("txtPassword");
    txtPassword_->setEchoMode(QLineEdit::Password);
    QFont bold = txtPassword_->font();
    bold.setBold(true);
    bold.setPointSize(12);
    txtPassword_->setFont(bold);
    lblUserName_->setBuddy(txtUserName_);
    lblPassword_->setBuddy(txtPassword_);
    c3dOk_ = new QPushButton("OK", this);
    c3dOk_->setObjectName("c3dOk");
    c3dOk_->setDefault(true);
    c3dCancel_ = new QPushButton("Cancel", this);
    c3dCancel_->setObjectName("c3dCancel");

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblUserName_, 0, 0);
    layout->addWidget(txtUserName_, 0, 1);
    layout->addWidget(lblPassword_, 1, 0);
    layout->addWidget(txtPassword_, 1, 1);
    layout->setRowStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(c3dOk_);
    buttons->addWidget(c3dCancel_);
    layout->addLayout(buttons, 3, 0, 1, 2);

    connect(c3dOk_, &QPushButton::clicked, this, &LoginDialog::c3dOk_Click);
    connect(c3dCancel_, &QPushButton::clicked, this, &LoginDialog::c3dCancel_Click);
    txtUserName_->installEventFilter(this);

    Prepare();
    SizeDialog(*this, kDesignSize);
}

void LoginDialog::ForgetPassword() { txtPassword_->clear(); }

void LoginDialog::Prepare() {
    // While the dialog is open LoginPassword carries the server name.
    const std::string caption = LoadText(1361, {{"|1", LoginPassword}});
    setWindowTitle(QString::fromStdString(caption));
    // A text the bank lacks leaves the built-in caption, not the last bank's.
    lblUserName_->setText("&User Name :");
    lblPassword_->setText("&Password :");
    c3dOk_->setText("OK");
    c3dCancel_->setText("Cancel");
    ApplyCaption(lblUserName_, 1347);
    ApplyCaption(lblPassword_, 1362);
    ApplyCaption(c3dOk_, 256);
    ApplyCaption(c3dCancel_, 257);
    txtUserName_->setText(QString::fromStdString(LoginUserName));
    txtPassword_->clear();
    const QString face = DisplayFontFace();
    if (face != fontFace_) {
        ApplyDisplayFont(this);
        fontFace_ = face;
    }
    // Another bank's captions may need more room than the last ones.
    setMinimumSize(LeastDialogSize(*this, kDesignSize));
}

// Read-only rather than disabled, so the name stays readable and can still be copied.
void LoginDialog::SetAllowUserName(bool allow) { txtUserName_->setReadOnly(!allow); }

void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterForm(this);
    // Ends the busy state while the user types; both buttons enter it again for the work that
    // follows.
    LeaveBusy();
    txtPassword_->setFocus();
}

void LoginDialog::closeEvent(QCloseEvent* event) {
    // Escape and the window manager count as Cancel.
    LoginConfirmed = kFalse;
    QDialog::closeEvent(event);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    // Selects the old name on focus so that typing replaces it; a read-only name is left alone.
    if (watched == txtUserName_ && event->type() == QEvent::FocusIn && !txtUserName_->isReadOnly())
        txtUserName_->selectAll();
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::c3dOk_Click() {
    LoginConfirmed = kTrue;
    // Object names follow the code page's upper case, as they were stored.
    LoginUserName = WireUpperCase(txtUserName_->text().toStdString());
    // From here on LoginPassword holds the password and no longer the server name. Its upper case
    // comes from Qt, not from the code page as for the user name.
    LoginPassword = txtPassword_->text().toUpper().toStdString();
    EnterBusy();
    accept();
}

void LoginDialog::c3dCancel_Click() {
    LoginConfirmed = kFalse;
    EnterBusy();
    reject();
}

namespace {

// The user name proposed for server index; LoginPassword carries its name
// while the dialog is open.
const ServerStructureElement& ProposeLogin(std::int16_t index) {
    const ServerStructureElement& record = ServerRecord(index);
    LoginUserName = record.UserName;
    LoginPassword = record.ServerName;
    LoginConfirmed = kFalse;
    if (LoginUserName.empty()) LoginUserName = wnGetUserLogin(record.ServerName);
    if (LoginUserName.empty()) LoginUserName = wnGetUserLogin("");
    return record;
}

std::int16_t AskLogin(const ServerStructureElement& record, LoginDialog& dialog) {
    dialog.SetAllowUserName(!(record.Protocol == kProtocolSmb && IsWindowsNT == kFalse));
    ExecModal(dialog);
    dialog.ForgetPassword();
    if (LoginConfirmed == kFalse) LoginPassword.clear();
    LogLine("NetMgt_Login returned: " + std::to_string(LoginConfirmed));
    return LoginConfirmed;
}

}  // namespace

std::int16_t NetMgt_Login(std::int16_t index) {
    TraceScope trace("NetWFunc", "NetMgt_Login");
    const ServerStructureElement& record = ProposeLogin(index);
    LoginDialog dialog;
    return AskLogin(record, dialog);
}

std::int16_t NetMgt_Login(std::int16_t index, std::unique_ptr<LoginDialog>& kept) {
    TraceScope trace("NetWFunc", "NetMgt_Login");
    const ServerStructureElement& record = ProposeLogin(index);
    if (kept) kept->Prepare();
    else kept = std::make_unique<LoginDialog>();
    return AskLogin(record, *kept);
}

}  // namespace nimbrel::admin

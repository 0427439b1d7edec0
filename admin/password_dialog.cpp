/*
 * Takes a new password twice and sends it for one user to the selected server. Enter moves from
 * the first field to the second, and from there it does the same as the OK button. The OK handler
 * upper-cases both entries, compares them, checks their characters and only then calls
 * ChangeUserPassword. Bad input keeps the dialog open for another try, while a refusal by the
 * server is reported and closes it, with the outcome in LastResult.
 */
#include "admin/password_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/admin_state.h"
#include "admin/modal.h"
#include "admin/password_change.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"

namespace nimbrel::admin {

namespace {
constexpr const char* kModule = "frmPassword";

QString Upper(const QLineEdit* box) { return box->text().toUpper(); }

// Logins carry the password as typed while the change carries it in the
// wire code page; outside ASCII the two differ, and the user would be
// locked out by a password that can never be typed to match.
bool SendablePassword(const QString& password) {
    // Accepts space (0x20) to tilde (0x7E). "ABC 1" passes, while a password with "Ä" (0xC4) is
    // refused. An empty password passes, as the loop finds nothing to object to.
    for (QChar c : password)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}
}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmPassword");
    setWindowTitle("Change Password");
    lblNewPassword_ = new QLabel("&Enter New Password", this);
    lblNewPassword_->setObjectName("lblNewPassword");
    txtNewPassword_ = new QLineEdit(this);
    txtNewPassword_->setObjectName("txtNewPassword");
    txtNewPassword_->setEchoMode(QLineEdit::Password);
    lblRetypePassword_ = new QLabel("&Retype New Password", this);
    lblRetypePassword_->setObjectName("lblRetypePassword");
    txtRetype_ = new QLineEdit(this);
    txtRetype_->setObjectName("txtRetype");
    txtRetype_->setEchoMode(QLineEdit::Password);
    // The buddies let the mnemonics of the labels move the focus to the fields, which a label
    // can't take itself.
    lblNewPassword_->setBuddy(txtNewPassword_);
    lblRetypePassword_->setBuddy(txtRetype_);
    c3dOk_ = new QPushButton("OK", this);
    c3dOk_->setObjectName("c3dOk");
    c3dCancel_ = new QPushButton("Cancel", this);
    c3dCancel_->setObjectName("c3dCancel");
    // Enter is handled per field below, not by a default button.
    c3dOk_->setAutoDefault(false);
    c3dCancel_->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblNewPassword_, 0, 0, 1, 2);
    layout->addWidget(txtNewPassword_, 1, 0, 1, 2);
    layout->addWidget(lblRetypePassword_, 2, 0, 1, 2);
    layout->addWidget(txtRetype_, 3, 0, 1, 2);
    layout->addWidget(c3dOk_, 4, 0);
    layout->addWidget(c3dCancel_, 4, 1);

    connect(c3dOk_, &QPushButton::clicked, this, &PasswordDialog::c3dOk_Click);
    connect(c3dCancel_, &QPushButton::clicked, this, &PasswordDialog::c3dCancel_Click);
    // With the dialog as filter, eventFilter sees each key before the field does.
    txtNewPassword_->installEventFilter(this);
    txtRetype_->installEventFilter(this);

    ApplyCaption(this, 1363);
    ApplyCaption(lblNewPassword_, 1364);
    ApplyCaption(lblRetypePassword_, 1365);
    ApplyCaption(c3dOk_, 256);
    ApplyCaption(c3dCancel_, 257);
    // Copied when the dialog is built, so EditObjectName must be set before that; a later change
    // to it doesn't redirect the password to another user.
    userName_ = EditObjectName;
    ApplyDisplayFont(this);
    // At 15 twips to the pixel, 3900 / 15 = 260 and 3435 / 15 = 229.
    SizeDialog(*this, QSize(260, 229));  // 3900 x 3435 twips
}

void PasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterForm(this);
    LeaveBusy();
    txtNewPassword_->setFocus();
}

bool PasswordDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; both have to be tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtNewPassword_) {
                txtRetype_->setFocus();
                // Returning true consumes the key, so neither the field nor the dialog handles
                // Enter a second time.
                return true;
            }
            if (watched == txtRetype_) {
                txtNewPassword_->setText(Upper(txtNewPassword_));
                txtRetype_->setText(Upper(txtRetype_));
                c3dOk_Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PasswordDialog::c3dOk_Click() {
    // Taken before TraceScope opens, so the catch block passes on the depth from outside this
    // handler.
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kModule, "c3dOk_Click");
        // Upper-casing before the comparison makes it ignore case: "Secret" and "SECRET" match,
        // and "SECRET" is sent.
        txtNewPassword_->setText(Upper(txtNewPassword_));
        txtRetype_->setText(Upper(txtRetype_));
        if (txtNewPassword_->text() != txtRetype_->text()) {
            Ui().MessageBox(LoadText(1366), kStyleExclamation, "");
            txtNewPassword_->setFocus();
            return;
        }
        // One field is enough, as both are equal by now. In the accepted range toStdString yields
        // exactly one byte per character.
        if (!SendablePassword(txtNewPassword_->text())) {
            Ui().MessageBox(LoadText(1368), kStyleExclamation, "");
            txtNewPassword_->setFocus();
            return;
        }
        const std::int32_t result = ChangeUserPassword(SelectedServer, userName_, txtNewPassword_->text().toStdString());
        // Stored before the message and the close, so the caller finds the outcome as soon as the
        // dialog returns.
        LastResult = static_cast<std::int16_t>(result);
        // The change is never shown as done when the server refused it.
        if (result != 0)
            Ui().MessageBox(LoadText(1367, {{"|1", userName_}, {"|2", std::to_string(result)}}), kStyleExclamation, "");
        // Also reached after a refusal: accepted means that the change was attempted, and
        // LastResult tells how it went.
        accept();
    } catch (const RaisedError& e) {
        // An error raised while sending skips the assignment to LastResult, which then keeps its
        // earlier value.
        ReportError(depth, e.Number(), e.Source(), e.Description());
        reject();
    }
}

void PasswordDialog::c3dCancel_Click() { reject(); }

void ShowPasswordDialog(QWidget* owner) {
    PasswordDialog dialog(owner);
    ExecModal(dialog);
}

}  // namespace nimbrel::admin

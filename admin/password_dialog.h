// frmPassword: a new password for the user in EditObjectName, typed twice
// and sent to SelectedServer. Shown by the user information window.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbrel::admin {

class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    void c3dOk_Click();
    void c3dCancel_Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string userName_;
    QLineEdit* txtNewPassword_ = nullptr;
    QLineEdit* txtRetype_ = nullptr;
    QLabel* lblNewPassword_ = nullptr;
    QLabel* lblRetypePassword_ = nullptr;
    QPushButton* c3dOk_ = nullptr;
    QPushButton* c3dCancel_ = nullptr;
};

// Shows frmPassword modally over owner; LastResult holds the outcome
// (0 changed, else the server's status; untouched when cancelled).
void ShowPasswordDialog(QWidget* owner);

}  // namespace nimbrel::admin

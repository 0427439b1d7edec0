// frmSendMessageInputBox: asks for the one-line message to send to users.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QLabel;
class QPushButton;

namespace nimbrel::console {

// The message typed; empty when cancelled.
inline std::string SendMessageText;

class SendMessageForm : public QDialog {
    Q_OBJECT

public:
    explicit SendMessageForm(QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* lblSendMessage = nullptr;
    QLineEdit* TextMessage = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Shows the window modally and answers the message (empty = cancelled).
    static std::string Ask(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
};

}  // namespace nimbrel::console

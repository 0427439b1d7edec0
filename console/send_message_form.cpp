/*
 * Runs a small modal dialog for typing one message. The text travels through the global
 * SendMessageText rather than a member: Ask clears it, the OK slot fills it, the Cancel slot
 * clears it again, and Ask returns what it then holds. A busy state that was set on entry is
 * lifted while the dialog is open and set again afterwards.
 */
#include "console/send_message_form.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "console/twips.h"

namespace nimbrel::console {

namespace {
constexpr int kMaxMessage = 80;
}

SendMessageForm::SendMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSendMessageInputBox");
    setWindowTitle("Send Message");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setFixedSize(Px(3555), Px(1815) - Px(405));
    lblSendMessage = new QLabel("Enter your message:", this);
    lblSendMessage->setObjectName("lblSendMessage");
    lblSendMessage->setGeometry(Px(120), Px(90), Px(3300), Px(255));
    TextMessage = new QLineEdit(this);
    TextMessage->setObjectName("TextMessage");
    TextMessage->setMaxLength(kMaxMessage);
    TextMessage->setGeometry(Px(120), Px(360), Px(3300), Px(315));
    // Needed for eventFilter to see the focus events of the field, which go to the field and not
    // to the dialog.
    TextMessage->installEventFilter(this);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setGeometry(Px(600), Px(840), Px(1095), Px(375));
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(Px(1860), Px(840), Px(1095), Px(375));
    lblSendMessage->setBuddy(TextMessage);
    connect(cmdOK, &QPushButton::clicked, this, &SendMessageForm::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &SendMessageForm::cmdCancel_Click);

    // Form_Load: font, texts, centred, and usable although the console is busy.
    ApplyDisplayFont(this);
    ApplyCaption(this, 1689);
    ApplyCaption(lblSendMessage, 1690);
    ApplyCaption(cmdCancel, 257);
    ApplyCaption(cmdOK, 256);
    adjustSize();
    setFixedSize(size().expandedTo(QSize(Px(3555), Px(1410))));
    CenterForm(this);
}

bool SendMessageForm::eventFilter(QObject* watched, QEvent* event) {
    // Gaining focus selects the whole text, so typing replaces it. The event is not consumed: it
    // goes on to the base class, and the field still handles its focus as usual.
    if (watched == TextMessage && event->type() == QEvent::FocusIn) TextMessage->selectAll();
    return QDialog::eventFilter(watched, event);
}

void SendMessageForm::cmdOK_Click() {
    // Taken as typed, without trimming. OK on an empty field gives the same empty string as a
    // cancel, so callers cannot tell the two apart.
    SendMessageText = TextMessage->text().toStdString();
    accept();
}

void SendMessageForm::cmdCancel_Click() {
    SendMessageText.clear();
    QDialog::reject();
}

// Escape and closing the window come through here, so they also empty the text.
void SendMessageForm::reject() { cmdCancel_Click(); }

std::string SendMessageForm::Ask(QWidget* parent) {
    // Cleared before the form exists, so a message from an earlier call cannot be returned.
    SendMessageText.clear();
    const bool busy = BusyFlag();
    if (busy) LeaveBusy();
    SendMessageForm form(parent);
    form.exec();
    if (busy) EnterBusy();
    return SendMessageText;
}

}  // namespace nimbrel::console

/*
 * Builds a stay-on-top dialog around one bold label, whose size decides the size of the window
 * each time SetText runs.
 */
#include "common/qt/wait_message_form.h"

#include <QLabel>
#include <QPushButton>

#include "common/qt/qt_ui.h"
#include "common/texts.h"

namespace nimbrel {

WaitMessageForm::WaitMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName("frmWaitMsg");
    // CustomizeWindowHint drops the default title bar hints, so the title remains without a close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(" ");
    QFont f = font();
    f.setBold(true);
    setFont(f);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 1, 1);
    lblDismount = new QLabel(this);
    lblDismount->setObjectName("lblDismount");
    lblDismount->hide();
    cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->hide();
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    QFont big = f;
    big.setPointSizeF(12);
    Label1->setFont(big);
    // Comes after the children exist, since it changes only those it finds, and before SetText,
    // which measures the label in its final font.
    ApplyDisplayFont(this);
    SetText(QString::fromStdString(LoadText(kTextPleaseWait)));
}

void WaitMessageForm::SetText(const QString& text) {
    Label1->setText(text);
    Label1->adjustSize();
    Label1->move(kMargin, kMargin);
    // A label of 200 x 20 gives a window of 264 x 84.
    setFixedSize(Label1->width() + 2 * kMargin, Label1->height() + 2 * kMargin);
    CenterForm(this);
}

QString WaitMessageForm::Text() const { return Label1->text(); }

}  // namespace nimbrel

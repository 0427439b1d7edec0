// frmWaitMsg: the small "Please wait..." window of the console and the
// administrator. Whenever its text changes the label sits 32 pixels (480
// twips) from the top left and the window takes the label's size plus that
// margin on every side, centred on the screen.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace nimbrel {

class WaitMessageForm : public QDialog {
    Q_OBJECT

public:
    explicit WaitMessageForm(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblDismount = nullptr;
    QPushButton* cmdOK = nullptr;

    static constexpr int kMargin = 32;  // 480 twips

protected:
    // The window has no close box; Escape does not close it either.
    void reject() override {}
};

}  // namespace nimbrel

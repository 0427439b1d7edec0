// frmOptions: the start-up search option, and a new search now.
#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace nimbrel::admin {

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdRefresh_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* fraServerSearch_ = nullptr;
    QRadioButton* optYes_ = nullptr;
    QRadioButton* optNo_ = nullptr;
    QPushButton* cmdRefresh_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// Shows frmOptions modally; SearchServers tells afterwards whether the
// user asked for a new search.
void ShowOptionsDialog(QWidget* owner);

}  // namespace nimbrel::admin

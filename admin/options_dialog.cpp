/*
 * Lets the user choose whether servers are searched for at start-up, and request a search right
 * now. The constructor loads the stored choice and clears SearchServers. OK and Refresh both save
 * the choice and accept; Refresh also raises SearchServers, which the caller reads once the dialog
 * has closed. Showing the dialog ends the busy state, and the button handlers enter it again
 * before closing.
 */
#include "admin/options_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/admin_state.h"
#include "admin/modal.h"
#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/settings.h"
#include "common/trace.h"
#include "network/network_state.h"

namespace nimbrel::admin {

namespace {
constexpr const char* kSectionInit = "Init";
constexpr const char* kKeyAutoSearch = "AutoSearchServers";
}  // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOptions");
    setWindowTitle("Options");
    fraServerSearch_ = new QGroupBox("&Search for Nimbrel servers on startup", this);
    fraServerSearch_->setObjectName("fraServerSearch");
    optYes_ = new QRadioButton("Yes", fraServerSearch_);
    optYes_->setObjectName("optYes");
    optNo_ = new QRadioButton("No", fraServerSearch_);
    optNo_->setObjectName("optNo");
    // Both buttons share the group box as parent, which makes them exclusive: checking one clears
    // the other.
    optYes_->setChecked(true);
    auto* frame = new QVBoxLayout(fraServerSearch_);
    frame->addWidget(optYes_);
    frame->addWidget(optNo_);
    cmdRefresh_ = new QPushButton("&Refresh server list now", this);
    cmdRefresh_->setObjectName("cmdRefresh");
    cmdRefresh_->setAutoDefault(false);
    cmdOK_ = new QPushButton("OK", this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton("Cancel", this);
    cmdCancel_->setObjectName("cmdCancel");
    cmdCancel_->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(fraServerSearch_, 0, 0, 1, 2);
    layout->addWidget(cmdRefresh_, 1, 0, 1, 2);
    layout->addWidget(cmdOK_, 2, 0);
    layout->addWidget(cmdCancel_, 2, 1);

    connect(cmdOK_, &QPushButton::clicked, this, &OptionsDialog::cmdOK_Click);
    connect(cmdRefresh_, &QPushButton::clicked, this, &OptionsDialog::cmdRefresh_Click);
    // Escape rejects the dialog: the same as Cancel.
    connect(cmdCancel_, &QPushButton::clicked, this, &OptionsDialog::cmdCancel_Click);

    ApplyCaption(this, 1360);
    ApplyCaption(fraServerSearch_, 267);
    ApplyCaption(optYes_, 264);
    ApplyCaption(optNo_, 265);
    ApplyCaption(cmdRefresh_, 268);
    ApplyCaption(cmdOK_, 256);
    ApplyCaption(cmdCancel_, 257);
    // A missing key reads as 0 and selects No. Any other number than 0 means Yes, so the "-1" that
    // OK writes reads back as Yes.
    const bool yes = ReadSettingInt(kSectionInit, kKeyAutoSearch, 0, GetProgramIdentity().settingsFile) != 0;
    (yes ? optYes_ : optNo_)->setChecked(true);
    // Cleared for each new dialog, so a request from an earlier showing can't be taken for a new
    // one.
    SearchServers = kFalse;
    ApplyDisplayFont(this);
    // At 15 twips to the pixel, 3855 / 15 = 257 and 2640 / 15 = 176.
    SizeDialog(*this, QSize(257, 176));  // 3855 x 2640 twips
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterForm(this);
    LeaveBusy();
}

void OptionsDialog::cmdOK_Click() {
    WriteSettingText(kSectionInit, std::string(kKeyAutoSearch), std::string(optYes_->isChecked() ? "-1" : "0"),
                     GetProgramIdentity().settingsFile);
    EnterBusy();
    accept();
}

void OptionsDialog::cmdRefresh_Click() {
    // Must be set before cmdOK_Click, which closes the dialog. Going through OK also saves the
    // start-up choice as it stands.
    SearchServers = kTrue;
    cmdOK_Click();
}

void OptionsDialog::cmdCancel_Click() {
    // Nothing is written, and SearchServers keeps the kFalse from the constructor.
    EnterBusy();
    reject();
}

void ShowOptionsDialog(QWidget* owner) {
    OptionsDialog dialog(owner);
    // The dialog's result is dropped, since SearchServers carries the answer.
    ExecModal(dialog);
}

}  // namespace nimbrel::admin

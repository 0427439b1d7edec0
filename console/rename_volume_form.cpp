/*
 * Runs a small fixed-size modal dialog for typing one volume name. Ask builds the form, waits in
 * exec and returns the Answer member, which the constructor presets and the OK and Cancel slots
 * overwrite before they close the dialog. A busy state that was set on entry is lifted while the
 * dialog is open and set again afterwards.
 */
#include "console/rename_volume_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "console/twips.h"

namespace nimbrel::console {

namespace {
// Counted as typed, blanks included, because the field applies the limit before OK trims the text.
constexpr int kMaxName = 16;
}

RenameVolumeForm::RenameVolumeForm(QWidget* parent) : QDialog(parent) {
    setObjectName("frmRenameVolumeInputBox");
    setWindowTitle("Rename Volume");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    lblNewVolumeName = new QLabel("Enter new volume name:", this);
    lblNewVolumeName->setObjectName("lblNewVolumeName");
    lblNewVolumeName->setGeometry(Px(120), Px(90), Px(3300), Px(255));
    TextRenameVolume = new QLineEdit(this);
    TextRenameVolume->setObjectName("TextRenameVolume");
    TextRenameVolume->setMaxLength(kMaxName);
    TextRenameVolume->setGeometry(Px(120), Px(360), Px(3300), Px(315));
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setGeometry(Px(600), Px(840), Px(1095), Px(375));
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(Px(1860), Px(840), Px(1095), Px(375));
    lblNewVolumeName->setBuddy(TextRenameVolume);
    connect(cmdOK, &QPushButton::clicked, this, &RenameVolumeForm::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &RenameVolumeForm::cmdCancel_Click);

    // Form_Load: the answer cleared, font, texts, centred.
    Answer = " ";
    ApplyDisplayFont(this);
    ApplyCaption(this, 1682);
    ApplyCaption(lblNewVolumeName, 1683);
    ApplyCaption(cmdCancel, 257);
    ApplyCaption(cmdOK, 256);
    adjustSize();
    setFixedSize(size().expandedTo(QSize(Px(3555), Px(1410))));
    CenterForm(this);
}

void RenameVolumeForm::cmdOK_Click() {
    // OK on an empty or all-blank field gives "", which differs from the single blank of a cancel.
    Answer = TextRenameVolume->text().trimmed().toStdString();
    accept();
}

void RenameVolumeForm::cmdCancel_Click() {
    // Overwrites whatever Answer held, so typed text is never handed back on this path.
    Answer = " ";
    QDialog::reject();
}

// Escape and closing the window arrive here, so they leave the same answer as the button. The slot
// calls QDialog::reject by its full name; a plain reject() there would come back here without end.
void RenameVolumeForm::reject() { cmdCancel_Click(); }

std::string RenameVolumeForm::Ask(QWidget* parent) {
    const bool busy = BusyFlag();
    if (busy) LeaveBusy();
    RenameVolumeForm form(parent);
    form.exec();
    if (busy) EnterBusy();
    return form.Answer;
}

}  // namespace nimbrel::console

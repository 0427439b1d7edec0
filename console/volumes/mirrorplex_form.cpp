/*
 * Lets the administrator change the server's mirror drive and tells the caller through start_
 * whether the copy should begin. A pick in the list goes to the server at once and the drive is
 * then read back, so current_ follows the server's answer while applied_ keeps the drive that
 * Cancel restores. Apply sends nothing; it only moves that restore point. ServerIndex and
 * VolumeName have to be set before Form_Load, which fills the list, the sizes and both letters.
 * Start keeps the picked drive in force, applied or not.
 */
#include "console/volumes/mirrorplex_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/helpers.h"
#include "common/error.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/mirrorplex_logic.h"
#include "netmgt/mirror_requests.h"

namespace nimbrel::console {

namespace {
constexpr const char* kForm = "frmMirrorplex";

// The parent owns the label, so nobody deletes it. The fixed minimum width and right alignment
// keep the two sizes lined up whatever their length.
QLabel* BoxedNumber(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(160);
    return label;
}
}  // namespace

frmMirrorplex::frmMirrorplex(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(kForm);
    setWindowTitle("Mirrorplex");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    message_->setObjectName("lblMirrorplexMessage");
    message_->setWordWrap(true);
    message_->setMinimumWidth(340);
    layout->addWidget(message_);

    auto* grid = new QGridLayout;
    // The three caption labels have no member: Form_Load finds them again by object name, so a
    // name changed here must change there too.
    auto* letterCaption = new QLabel("Drive Letter:", this);
    letterCaption->setObjectName("lblDriveLetterCaption");
    letters_ = new QComboBox(this);
    letters_->setObjectName("cmbDriveLetters");
    auto* totalCaption = new QLabel("Total Bytes:", this);
    totalCaption->setObjectName("lblTotalBytesCaption");
    total_ = BoxedNumber(this, "lblTotalBytes");
    auto* freeCaption = new QLabel("Free Bytes:", this);
    freeCaption->setObjectName("lblFreeBytesCaption");
    free_ = BoxedNumber(this, "lblFreeBytes");
    letterCaption->setBuddy(letters_);
    grid->addWidget(letterCaption, 0, 0);
    grid->addWidget(letters_, 0, 1);
    grid->addWidget(totalCaption, 1, 0);
    grid->addWidget(total_, 1, 1);
    grid->addWidget(freeCaption, 2, 0);
    grid->addWidget(free_, 2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    start_button_ = new QPushButton("&Start now", this);
    start_button_->setObjectName("cmdStartMirrorplex");
    start_button_->setDefault(true);
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("cmdCancel");
    apply_ = new QPushButton("&Apply", this);
    apply_->setObjectName("cmdApply");
    // Apply stays off until current_ differs from applied_.
    apply_->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(start_button_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    layout->addLayout(buttons);

    // Qt emits activated only for a choice made by the user, but also when the same entry is
    // chosen again; the handler therefore compares letters itself.
    connect(letters_, &QComboBox::activated, this, &frmMirrorplex::cmbDriveLetters_Click);
    connect(start_button_, &QPushButton::clicked, this, &frmMirrorplex::cmdStartMirrorplex_Click);
    connect(cancel_, &QPushButton::clicked, this, &frmMirrorplex::cmdCancel_Click);
    connect(apply_, &QPushButton::clicked, this, &frmMirrorplex::cmdApply_Click);
}

// One request brings the mask, the current letter and both sizes. Any result but 0 returns false
// before mask_ is assigned, so until a first good read the mask is 0 and the list comes out empty.
bool frmMirrorplex::ReadDrives() {
    std::int32_t drive = 0;
    if (NetMgtGetMirrorDrivesLetter(ServerIndex, drive, current_, totalBytes_, freeBytes_) != 0) return false;
    // Unsigned from here on, so that the right shifts in DriveLettersFromMask bring in zeros and
    // not copies of a sign bit.
    mask_ = static_cast<std::uint32_t>(drive);
    return true;
}

// Formats the sizes of the last read and asks the server nothing, so it belongs after ReadDrives.
void frmMirrorplex::ShowDriveSize() {
    // Human units in the box, the exact count in its tooltip.
    total_->setText(QString::fromStdString(HumanBytes(totalBytes_)));
    total_->setToolTip(QString::fromStdString(GroupedBytes(totalBytes_)));
    free_->setText(QString::fromStdString(HumanBytes(freeBytes_)));
    free_->setToolTip(QString::fromStdString(GroupedBytes(freeBytes_)));
}

// A read the server refuses is only logged and the result is still true; false comes from a
// RaisedError alone, which is reported here.
bool frmMirrorplex::Form_Load() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "Form_Load");
        ApplyDisplayFont(this);
        ApplyCaption(this, 1696);
        const std::string message = LoadText(1697, {{"|1", VolumeName}});
        message_->setText(QString::fromStdString(message.empty() ? VolumeName : message));
        ApplyCaption(findChild<QLabel*>("lblDriveLetterCaption"), 1698);
        ApplyCaption(findChild<QLabel*>("lblTotalBytesCaption"), 1699);
        ApplyCaption(findChild<QLabel*>("lblFreeBytesCaption"), 1700);
        ApplyCaption(start_button_, 1701);
        ApplyCaption(cancel_, 257);
        ApplyCaption(apply_, 1702);
        // A refused read leaves the list empty; Start then sends the request
        // and its refusal is shown (titled text 1611), rather than a button
        // that does nothing.
        if (!ReadDrives()) LogLine("Mirrorplex drive letters not readable");
        // While filling_ is set cmbDriveLetters_Click returns at once, so rebuilding the list
        // cannot send a drive change.
        filling_ = true;
        letters_->clear();
        // Each entry carries its character code as data for findData: mask 0x14 has bits 2 and 4
        // set and gives "C:" with 67 and "E:" with 69.
        for (const auto& letter : DriveLettersFromMask(mask_))
            letters_->addItem(QString::fromStdString(letter), static_cast<int>(letter[0]));
        const int at = letters_->findData(static_cast<int>(current_));
        // Without a match the first entry is shown, or none (-1) in an empty list. This moves only
        // the display; current_ keeps its value.
        letters_->setCurrentIndex(at >= 0 ? at : (letters_->count() > 0 ? 0 : -1));
        filling_ = false;
        ShowDriveSize();
        applied_ = current_;
        adjustSize();
        CenterForm(this);
        LeaveBusy();
        return true;
    } catch (const RaisedError& e) {
        // The error may have struck in the middle of the fill; a flag left set would make the list
        // ignore later picks.
        filling_ = false;
        ReportError(depth, e.Number(), e.Source(), e.Description());
        return false;
    }
}

// Sends a newly picked letter, then reads the drive back whether or not the server accepted it, so
// that after a refusal the list can return to the drive in use.
void frmMirrorplex::cmbDriveLetters_Click(int listIndex) {
    if (filling_ || listIndex < 0) return;
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "cmbDriveLetters_Click");
        const auto letter = static_cast<std::uint8_t>(letters_->itemData(listIndex).toInt());
        if (letter != current_) {
            if (NetMgtSetMirrorDriveLetter(ServerIndex, letter) != 0)
                Ui().MessageBox(LoadText(1703), kStyleExclamation, "");
            ReadDrives();
            ShowDriveSize();
            // The list follows the drive the server really uses now.
            filling_ = true;
            const int at = letters_->findData(static_cast<int>(current_));
            if (at >= 0) letters_->setCurrentIndex(at);
            filling_ = false;
        }
        // With C applied, picking E enables Apply and picking C again disables it.
        apply_->setEnabled(current_ != applied_);
    } catch (const RaisedError& e) {
        filling_ = false;
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void frmMirrorplex::cmdApply_Click() {
    applied_ = current_;
    apply_->setEnabled(false);
}

// Undoes a drive change that was sent but not applied. An error while restoring is reported, yet
// the dialog still closes.
void frmMirrorplex::cmdCancel_Click() {
    const std::int16_t depth = TraceDepth();
    start_ = false;
    try {
        TraceScope trace(kForm, "cmdCancel_Click");
        if (current_ != applied_) NetMgtSetMirrorDriveLetter(ServerIndex, applied_);
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
    // Qualified on purpose: a plain reject() would come back to cmdCancel_Click without end.
    QDialog::reject();
}

void frmMirrorplex::reject() { cmdCancel_Click(); }

void frmMirrorplex::cmdStartMirrorplex_Click() {
    start_ = true;
    accept();
}

}  // namespace nimbrel::console

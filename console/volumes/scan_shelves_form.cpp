/*
 * Asks whether to rescan a whole jukebox or a range of shelves and leaves the answer in public
 * fields. The caller sets MaxShelfNumber and JukeboxNumber, calls Form_Load, runs the dialog and
 * then reads fRescan before anything else. The check box switches the range controls on and off.
 * Arrow buttons and arrow keys both end in Spin, which keeps its steps within the shelves, while
 * typed numbers are passed on without a check against MaxShelfNumber.
 */
#include "console/volumes/scan_shelves_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/error.h"
#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "console/volumes/shelf_scan.h"

namespace nimbrel::console {

namespace {
constexpr const char* kForm = "frmScanJukeboxShelves";
}  // namespace

// Created as a child of the dialog; adding it to a spin pair's layout later moves it under that
// pair's widget. Form_Load finds it by its object name.
QToolButton* frmScanJukeboxShelves::SpinButton(const char* name, bool up) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);  // the arrow keys in the text box do the same
    b->setFixedSize(18, 12);
    return b;
}

frmScanJukeboxShelves::frmScanJukeboxShelves(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(kForm);
    setWindowTitle("Rescan Jukebox");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    whole_ = new QCheckBox("Rescan whole jukebox", this);
    whole_->setObjectName("chkRescanJukebox");
    whole_->setChecked(true);
    layout->addWidget(whole_);

    frame_ = new QGroupBox("Rescan shelves", this);
    frame_->setObjectName("fraRescanShelves");
    auto* grid = new QGridLayout(frame_);
    fromLabel_ = new QLabel("From:", frame_);
    fromLabel_->setObjectName("lblFrom");
    toLabel_ = new QLabel("To:", frame_);
    toLabel_->setObjectName("lblTo");
    from_ = new QLineEdit(frame_);
    from_->setObjectName("txtFrom");
    to_ = new QLineEdit(frame_);
    to_->setObjectName("txtTo");
    for (QLineEdit* box : {from_, to_}) {
        // Five characters hold the largest 16-bit number, 32767, but also 99999, so
        // c3dRescan_Click still has to deal with numbers that are too large.
        box->setMaxLength(5);
        box->setMaximumWidth(70);
        // The dialog sees the boxes' key presses first, in eventFilter, and can turn Up and Down
        // into steps.
        box->installEventFilter(this);
    }
    fromLabel_->setBuddy(from_);
    toLabel_->setBuddy(to_);
    using Handler = void (frmScanJukeboxShelves::*)();
    // Builds one up and down pair in a widget of its own, so that the pair takes one grid cell and
    // can be enabled or disabled as a whole.
    auto spinPair = [this](const char* name, const char* up, const char* down, Handler onUp, Handler onDown) {
        auto* w = new QWidget(frame_);
        w->setObjectName(name);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QToolButton* u = SpinButton(up, true);
        QToolButton* d = SpinButton(down, false);
        v->addWidget(u);
        v->addWidget(d);
        connect(u, &QToolButton::clicked, this, onUp);
        connect(d, &QToolButton::clicked, this, onDown);
        return w;
    };
    // The button names must be the pair's name plus Up or Down, because Form_Load puts them
    // together that way to find the buttons.
    spinFrom_ = spinPair("spnFrom", "spnFromUp", "spnFromDown", &frmScanJukeboxShelves::spnFrom_SpinUp,
                         &frmScanJukeboxShelves::spnFrom_SpinDown);
    spinTo_ = spinPair("spnTo", "spnToUp", "spnToDown", &frmScanJukeboxShelves::spnTo_SpinUp,
                       &frmScanJukeboxShelves::spnTo_SpinDown);
    grid->addWidget(fromLabel_, 0, 0);
    grid->addWidget(from_, 0, 1);
    grid->addWidget(spinFrom_, 0, 2);
    grid->addWidget(toLabel_, 0, 3);
    grid->addWidget(to_, 0, 4);
    grid->addWidget(spinTo_, 0, 5);
    layout->addWidget(frame_);

    auto* buttons = new QHBoxLayout;
    rescan_ = new QPushButton("Rescan", this);
    rescan_->setObjectName("c3dRescan");
    rescan_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("c3dCancel");
    buttons->addStretch();
    buttons->addWidget(rescan_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    // Connected after the box was ticked above, so that tick does not reach the handler; Form_Load
    // calls it once to set the first state.
    connect(whole_, &QCheckBox::toggled, this, &frmScanJukeboxShelves::chkRescanJukebox_Click);
    connect(rescan_, &QPushButton::clicked, this, &frmScanJukeboxShelves::c3dRescan_Click);
    connect(cancel_, &QPushButton::clicked, this, &frmScanJukeboxShelves::c3dCancel_Click);
}

// Needs MaxShelfNumber and JukeboxNumber already set. It resets fRescan and both boxes but leaves
// the check box as it stands.
void frmScanJukeboxShelves::Form_Load() {
    TraceScope trace(kForm, "Form_Load");
    ApplyDisplayFont(this);
    const std::string caption = LoadText(1648, {{"|1", std::to_string(JukeboxNumber)}});
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    ApplyCaption(rescan_, 1653);
    ApplyCaption(cancel_, 257);
    ApplyCaption(whole_, 1649);
    ApplyCaption(frame_, 1650);
    ApplyCaption(fromLabel_, 1651);
    ApplyCaption(toLabel_, 1652);
    // The arrow buttons are pictures only: a name and a tip say which number they move.
    const std::pair<const char*, QLabel*> fields[] = {{"spnFrom", fromLabel_}, {"spnTo", toLabel_}};
    for (const auto& [name, label] : fields) {
        // Read after the captions were applied, so the tips use the loaded wording. The colon goes
        // first: "From:" becomes "From" in the button's text.
        QString field = label->text();
        while (field.endsWith(':')) field.chop(1);
        for (const auto& [suffix, id] : {std::pair<const char*, int>{"Up", 1714}, {"Down", 1715}})
            if (auto* b = findChild<QToolButton*>(QString(name) + suffix)) {
                const QString text = QString::fromStdString(LoadText(id, {{"|1", field.trimmed().toStdString()}}));
                b->setAccessibleName(text);
                b->setToolTip(text);
            }
    }
    fRescan = false;
    from_->setText("1");
    to_->setText(QString::number(MaxShelfNumber));
    chkRescanJukebox_Click();
    adjustSize();
    CenterForm(this);
    LeaveBusy();
}

void frmScanJukeboxShelves::chkRescanJukebox_Click() {
    const bool range = !whole_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{frame_, fromLabel_, toLabel_, from_, to_, spinFrom_, spinTo_})
        w->setEnabled(range);
}

// Moves the number in the box by one and keeps the result between 1 and MaxShelfNumber. With 20
// shelves, 50 steps down to 20 and -7 steps up to 1; a step further outward, such as 50 up or 1
// down, leaves the number as it is.
void frmScanJukeboxShelves::Spin(QLineEdit* box, int step) {
    bool ok = false;
    int value = box->text().trimmed().toInt(&ok);
    // These starts lie one step outside the range, so the step below lands on its end: with 20
    // shelves, up goes from 0 to 1 and down from 21 to 20.
    if (!ok) value = step > 0 ? 0 : MaxShelfNumber + 1;  // typed rubbish: start again from an end
    if (step < 0 && value > 1) value = std::min<int>(value - 1, MaxShelfNumber);
    if (step > 0 && value < MaxShelfNumber) value = std::max(value + 1, 1);
    box->setText(QString::number(value));
}

void frmScanJukeboxShelves::spnFrom_SpinUp() { Spin(from_, 1); }
void frmScanJukeboxShelves::spnFrom_SpinDown() { Spin(from_, -1); }
void frmScanJukeboxShelves::spnTo_SpinUp() { Spin(to_, 1); }
void frmScanJukeboxShelves::spnTo_SpinDown() { Spin(to_, -1); }

bool frmScanJukeboxShelves::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == from_ || watched == to_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The cast holds because watched was compared with from_ and to_ above.
            Spin(static_cast<QLineEdit*>(watched), key == Qt::Key_Up ? 1 : -1);
            // True ends the handling here, so the text box does not see the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Copies the controls into the result fields and sets fRescan last, so an error in a number leaves
// it at the false from Form_Load.
void frmScanJukeboxShelves::c3dRescan_Click() {
    const std::int16_t depth = TraceDepth();
    try {
        TraceScope trace(kForm, "c3dRescan_Click");
        fRescanWholeJukebox = whole_->isChecked();
        // The range goes to the server as typed; its answer says what it cannot scan.
        ShelfFrom = ShelfNumberAsTyped(from_->text().toStdString());
        ShelfTo = ShelfNumberAsTyped(to_->text().toStdString());
    } catch (const RaisedError& e) {
        // A number beyond 16 bits: reported, and the dialog stays open to mend it.
        ReportError(depth, e.Number(), e.Source(), e.Description());
        return;
    }
    fRescan = true;
    accept();
}

// reject() is not overridden here, so Escape closes without passing through this method; fRescan
// is then still false from Form_Load.
void frmScanJukeboxShelves::c3dCancel_Click() {
    fRescan = false;
    reject();
}

}  // namespace nimbrel::console

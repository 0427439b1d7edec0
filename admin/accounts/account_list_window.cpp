#include "admin/accounts/account_list_window.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/accounts/spoken.h"
#include "admin/accounts/window_size.h"
#include "admin/core/global.h"
#include "admin/modal.h"
#include "common/qt/keep_place.h"
#include "common/qt/list_tools.h"
#include "common/qt/qt_ui.h"
#include "common/texts.h"

namespace nimbrel::admin {

namespace {
// The entry number is stored with the row because FillList skips blank names, so row and entry
// numbers can drift apart.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kButtonWidth = 85;   // 1275 twips
constexpr int kButtonHeight = 61;  // 915 twips
constexpr QSize kDesignSize(337, 328);  // 5055 x 4920 twips
}  // namespace

AccountListWindow::AccountListWindow(QWidget* owner, const char* windowName, const char* labelName,
                                     const char* listName)
    : QDialog(owner) {
    setObjectName(windowName);
    BuildControls(labelName, listName);
    resize(kDesignSize);
    setSizeGripEnabled(true);
}

void AccountListWindow::BuildControls(const char* labelName, const char* listName) {
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QGridLayout;
    toolbar->setSpacing(0);
    // The buttons share grid row 0. The two members of a pair get the same column, so hiding one
    // and showing the other swaps them in place.
    auto makeButton = [this, toolbar](const QString& name, const QString& caption, int column) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        // At least the design size; a longer caption (another bank, a larger font) widens it.
        b->setMinimumSize(kButtonWidth, kButtonHeight);
        toolbar->addWidget(b, 0, column);
        return b;
    };
    const QString names[3] = {"c3dAdd", "c3dEdit", "c3dDel"};
    const QString captions[3] = {"&Add", "&Edit", "&Delete"};
    QToolButton** arrays[3] = {c3dAdd_, c3dEdit_, c3dDel_};
    for (int k = 0; k < 3; ++k) {
        for (int member = 0; member < 2; ++member) {
            // The object name carries the member number: k = 1 and member = 1 give "c3dEdit(1)".
            arrays[k][member] = makeButton(names[k] + "(" + QString::number(member) + ")", captions[k], k);
            // Member 0 only shows that the button cannot be used now.
            arrays[k][member]->setEnabled(member == 1);
        }
        // k = 0, 1, 2 gives texts 259, 260 and 261 for Add, Edit and Delete. Both members take the
        // same one, so the caption stays the same when they swap.
        ApplyCaption(arrays[k][0], 259 + k);
        ApplyCaption(arrays[k][1], 259 + k);
    }
    c3dClose_ = makeButton("c3dClose", "&Close", 3);
    ApplyCaption(c3dClose_, 258);
    // The empty column 4 takes the spare width and keeps the four buttons together.
    toolbar->setColumnStretch(4, 1);
    layout->addLayout(toolbar);

    label_ = new QLabel(this);
    label_->setObjectName(labelName);
    list_ = new QListWidget(this);
    list_->setObjectName(listName);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    label_->setBuddy(list_);
    auto* tools = new qt::ListTools(list_);
    filter_ = tools->FilterBox();
    layout->addWidget(label_);
    layout->addWidget(list_, 1);
    layout->addWidget(filter_);
    lblServerInfo_ = new QLabel(this);
    lblServerInfo_->setObjectName("lblServerInfo");
    lblServerInfo_->setFrameShape(QFrame::Panel);
    lblServerInfo_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(lblServerInfo_);

    // The lambdas make the virtual call at click time, when the derived object exists. Member 0
    // stays disabled and gets no handler.
    connect(c3dAdd_[1], &QToolButton::clicked, this, [this] { c3dAdd_Click(); });
    connect(c3dEdit_[1], &QToolButton::clicked, this, [this] { c3dEdit_Click(); });
    connect(c3dDel_[1], &QToolButton::clicked, this, [this] { c3dDel_Click(); });
    connect(c3dClose_, &QToolButton::clicked, this, &AccountListWindow::c3dClose_Click);
    // A double click presses Edit even while its active member is hidden
    // (no supervisor rights): the object opens, and the server decides what may change.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { c3dEdit_Click(); });
    // The list is the window's place for the keyboard: Enter edits as a
    // double click does, Delete deletes; both also head the list's context menu.
    // The keys are set apart from the captions, so a caption of either bank keeps them.
    editAction_ = new QAction(Spoken(QString::fromStdString(LoadText(260))), this);
    // Qt has separate key codes for the main Return key and the keypad Enter, so both are listed.
    editAction_->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The shortcut works while the list itself has the focus, so Enter typed in the find box does
    // not open an entry.
    editAction_->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(editAction_);
    connect(editAction_, &QAction::triggered, this, [this] { c3dEdit_Click(); });
    deleteAction_ = new QAction(Spoken(QString::fromStdString(LoadText(261))), this);
    deleteAction_->setShortcut(QKeySequence::Delete);
    deleteAction_->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(deleteAction_);
    // Delete goes through the button, so a disabled button stops it. The hidden state is tested
    // separately because click() also works on a hidden button.
    connect(deleteAction_, &QAction::triggered, this, [this] {
        if (!c3dDel_[1]->isHidden()) c3dDel_[1]->click();
    });
    tools->AddRowAction(editAction_);
    tools->AddRowAction(deleteAction_);
}

// Must run after the captions are set and the list is filled: the accessible names are copies of
// the texts at this moment, and a first row can be chosen only when rows exist.
void AccountListWindow::FinishLayout() {
    list_->setAccessibleName(Spoken(label_->text()));
    for (QToolButton** members : {c3dAdd_, c3dEdit_, c3dDel_}) {
        for (int member = 0; member < 2; ++member) members[member]->setAccessibleName(Spoken(members[member]->text()));
        // The inactive look says it cannot be used now; a screen reader hears the same.
        members[0]->setAccessibleDescription(QString::fromStdString(LoadText(266)));
    }
    c3dClose_->setAccessibleName(Spoken(c3dClose_->text()));
    FitAndRemember(this, kDesignSize);
    // The keyboard starts on the first name.
    if (list_->currentRow() < 0 && list_->count() > 0) list_->setCurrentRow(0);
    list_->setFocus();
}

void AccountListWindow::OpenInformation(QDialog& information) {
    // ShowMembers may have turned Delete off, so its state is put back as found. Edit has no such
    // condition and is simply turned on again.
    const bool couldDelete = deleteAction_->isEnabled();
    editAction_->setEnabled(false);
    deleteAction_->setEnabled(false);
    ExecModal(information);
    editAction_->setEnabled(true);
    deleteAction_->setEnabled(couldDelete);
}

void AccountListWindow::FillList(const std::vector<std::string>& names, int count) {
    qt::KeepPlace place(list_, qt::KeyColumn(list_, 0));
    list_->clear();
    QStringList shown;
    std::vector<int> entries;
    for (int i = 1; i <= count && i < static_cast<int>(names.size()); ++i) {
        const std::string name = TrimBlanks(CutAtZero(names[i]));
        if (name.empty()) continue;
        shown.push_back(QString::fromStdString(name));
        entries.push_back(i);
    }
    // One insertion for all rows: row by row, the view and the find box each
    // handled an insertion per user, most of the fill's own time.
    list_->addItems(shown);
    // The entry is never shown nor filtered on, so setting it tells nobody.
    const QSignalBlocker quiet(list_->model());
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) list_->item(row)->setData(kEntryRole, entries[row]);
}

// Shows exactly one member of each pair. A supervisor with an empty list gets an active Add beside
// inactive Edit and Delete; without supervisor rights all three are inactive. The Delete key
// follows its button, while the Edit key is left alone, as the double click is.
void AccountListWindow::ShowMembers(bool haveEntries) {
    const bool supervisor = IsSupervisor != 0;
    c3dAdd_[1]->setVisible(supervisor);
    c3dAdd_[0]->setVisible(!supervisor);
    for (QToolButton** members : {c3dEdit_, c3dDel_}) {
        members[1]->setVisible(supervisor && haveEntries);
        members[0]->setVisible(!(supervisor && haveEntries));
    }
    deleteAction_->setEnabled(supervisor && haveEntries);
}

int AccountListWindow::EntryOfRow(int row) const {
    const QListWidgetItem* item = list_->item(row);
    // item() gives null for a row outside the list, -1 included. FillList numbers from 1, so 0 is
    // free to mean no entry.
    return item ? item->data(kEntryRole).toInt() : 0;
}

std::vector<int> AccountListWindow::SelectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected() && !list_->item(i)->isHidden()) rows.push_back(i);
    return rows;
}

void AccountListWindow::SetCurrentRow(int row) {
    // Clearing first means a row outside the list leaves nothing selected, so the -1 of a failed
    // search can be passed straight in.
    list_->clearSelection();
    if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
    else list_->setCurrentRow(-1);
}

void AccountListWindow::CopyServerInfo(QWidget* owner) {
    // The label is found by object name, so the owner's label must be called "lblServerInfo" too.
    // With no owner or no such label the text stays as it was.
    const QLabel* info = owner ? owner->findChild<QLabel*>("lblServerInfo") : nullptr;
    if (info) lblServerInfo_->setText(info->text());
}

void AccountListWindow::c3dClose_Click() { accept(); }

// A negative number brings its own minus sign, so the blank is added from 0 upwards: 0 gives " 0".
std::string SignedCount(int count) { return (count >= 0 ? " " : "") + std::to_string(count); }

}  // namespace nimbrel::admin

/*
 * Shows two sorted lists side by side and moves the selected names from one to the other. The
 * buttons, a double click and the context menus all end in Move, which leaves the transfer to
 * ListTransfer. The owner sets the label texts, calls NameControls after that, and fills and reads
 * the lists directly.
 */
#include "admin/accounts/member_lists.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/accounts/list_widget_box.h"
#include "admin/accounts/spoken.h"
#include "common/qt/keep_place.h"
#include "common/qt/list_tools.h"
#include "common/texts.h"

namespace nimbrel::admin {

namespace {
QListWidget* SortedList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // Sorting stays on, so a name added or moved in falls into its place and callers need not add
    // in order.
    list->setSortingEnabled(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// The move button's work in the list's context menu too.
QLineEdit* AddTools(QListWidget* list, QPushButton* move) {
    auto* tools = new nimbrel::qt::ListTools(list);
    // Starts with the button's arrow text; NameControls replaces it with a spoken name.
    auto* action = new QAction(move->text(), list);
    // Clicks the button instead of calling the move itself, so menu and button share one path and
    // a disabled button would stop both.
    QObject::connect(action, &QAction::triggered, move, &QPushButton::click);
    tools->AddRowAction(action);
    return tools->FilterBox();
}
}  // namespace

MemberLists::MemberLists(QWidget* parent, const char* leftLabelName, const char* leftList, const char* rightLabelName,
                         const char* rightList)
    : QWidget(parent) {
    leftLabel = new QLabel(this);
    leftLabel->setObjectName(leftLabelName);
    left = SortedList(this, leftList);
    rightLabel = new QLabel(this);
    rightLabel->setObjectName(rightLabelName);
    right = SortedList(this, rightList);
    leftLabel->setBuddy(left);
    rightLabel->setBuddy(right);
    c3dMoveToRight = new QPushButton(">>", this);
    c3dMoveToRight->setObjectName("c3dMoveToRight");
    c3dMoveToLeft = new QPushButton("<<", this);
    c3dMoveToLeft->setObjectName("c3dMoveToLeft");
    // In a dialog, a push button with the focus would otherwise become the default one. With this
    // off, Enter stays with the dialog's own default button.
    c3dMoveToRight->setAutoDefault(false);
    c3dMoveToLeft->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(leftLabel, 0, 0);
    layout->addWidget(rightLabel, 0, 2);
    layout->addWidget(left, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(c3dMoveToRight);
    buttons->addWidget(c3dMoveToLeft);
    buttons->addStretch();
    layout->addLayout(buttons, 1, 1);
    layout->addWidget(right, 1, 2);
    // Comes after the buttons are made, because AddTools uses the button's text and connects to
    // it.
    leftFilter = AddTools(left, c3dMoveToRight);
    rightFilter = AddTools(right, c3dMoveToLeft);
    layout->addWidget(leftFilter, 2, 0);
    layout->addWidget(rightFilter, 2, 2);

    connect(c3dMoveToRight, &QPushButton::clicked, this, &MemberLists::c3dMoveToRight_Click);
    connect(c3dMoveToLeft, &QPushButton::clicked, this, &MemberLists::c3dMoveToLeft_Click);
    // A double click moves the one name across.
    connect(left, &QListWidget::itemDoubleClicked, this, &MemberLists::c3dMoveToRight_Click);
    connect(right, &QListWidget::itemDoubleClicked, this, &MemberLists::c3dMoveToLeft_Click);
}

// Call it after the labels have their final texts, and again if they change, since the names are
// copies. It renames the first menu action of each list, so the move action must stay first there.
void MemberLists::NameControls() {
    // Each button is paired with the label of the list it moves to: with "Members" on the right,
    // the >> button is named with "Members".
    const std::pair<QPushButton*, QLabel*> moves[2] = {{c3dMoveToRight, rightLabel}, {c3dMoveToLeft, leftLabel}};
    for (const auto& [button, target] : moves) {
        const QString name = QString::fromStdString(LoadText(1453, {{"|1", Spoken(target->text()).toStdString()}}));
        button->setAccessibleName(name);
        button->setToolTip(name);
    }
    left->setAccessibleName(Spoken(leftLabel->text()));
    right->setAccessibleName(Spoken(rightLabel->text()));
    // The menus name the move as the buttons do.
    for (QListWidget* list : {left, right})
        if (const auto* tools = qt::ListTools::Of(list); tools && !tools->MenuActions().isEmpty())
            tools->MenuActions().front()->setText((list == left ? c3dMoveToRight : c3dMoveToLeft)->accessibleName());
}

void MemberLists::c3dMoveToRight_Click() { Move(left, right); }

void MemberLists::c3dMoveToLeft_Click() { Move(right, left); }

void MemberLists::Move(QListWidget* source, QListWidget* target) {
    // The source is refilled: it keeps its current name and its scroll place
    // by name; the names moved away are simply gone from it.
    qt::KeepPlace place(source, qt::KeyColumn(source, 0));
    // The wrappers let ListTransfer work on any ListBox. Their Selected() is false for a row the
    // find box hides, so a name selected earlier and then filtered out does not count as selected.
    ListWidgetBox from(source), to(target);
    ListTransfer(from, to);
}

}  // namespace nimbrel::admin

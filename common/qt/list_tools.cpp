/*
 * Gives an item view a find filter, copying, export and a context menu. The filter hides rows in
 * the view and leaves the model's data alone; SetFilter and model resets judge all rows through
 * Reapply, while inserted or changed rows go straight to FilterRows. Copy and export both take
 * their text from VisibleRows, so they follow the filter and the columns on show. text_ holds the
 * filter, and hidRows_ remembers that rows may have to be shown again.
 */
#include "common/qt/list_tools.h"

#include "common/texts.h"
#include "common/ui.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTableView>

namespace nimbrel::qt {

namespace {

QString Text(int id) { return QString::fromStdString(LoadText(id)); }

// In pixels: a column dragged to a width of 3 counts as hidden, one of 4 as shown.
constexpr int kNarrowestVisibleColumn = 4;

}  // namespace

// The view is the parent, so the tools go with it and Of can find them. The view needs its model
// by now, and a model set later is not listened to, since the signals are connected here once.
ListTools::ListTools(QAbstractItemView* view) : QObject(view), view_(view), viewObject_(view) {
    setObjectName(view->objectName() + "Tools");
    copy_ = new QAction(Text(kTextCopy), this);
    copy_->setShortcut(QKeySequence::Copy);
    // The shortcut works only with the focus in this view, so several lists in one window do not
    // compete for it.
    copy_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy_, &QAction::triggered, this, [this] { Copy(); });
    view_->addAction(copy_);
    export_ = new QAction(Text(kTextExport), this);
    connect(export_, &QAction::triggered, this, [this] { Export(); });
    view_->installEventFilter(this);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowMenu(view_->viewport()->mapToGlobal(at)); });
    // Rows that arrive or change while a filter is set are judged as they come.
    QAbstractItemModel* model = view_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only top-level rows are filtered; the numbers of child rows would point at the
                // wrong ones.
                if (!parent.isValid()) FilterRows(first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                FilterRows(topLeft.row(), bottomRight.row());
            });
    // After a reset or a new layout a row number may stand for another row, so all are judged
    // again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Reapply(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Reapply(); });
}

// Looks at direct children only, so the tools of a view nested deeper are not taken for this
// one's. Gives null for a null view or one without tools.
ListTools* ListTools::Of(const QAbstractItemView* view) {
    return view ? view->findChild<ListTools*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Made at the first call, as a child of the view's parent, and the same box is returned
// afterwards. Placing it in a layout is left to the caller.
QLineEdit* ListTools::FilterBox() {
    if (filter_) return filter_;
    filter_ = new QLineEdit(view_->parentWidget());
    filter_->setObjectName(view_->objectName() + "Filter");
    // The text's '&' marks a shortcut letter, which a placeholder would show as a plain character.
    filter_->setPlaceholderText(Text(kTextFind).remove('&'));
    filter_->setClearButtonEnabled(true);
    filter_->setAccessibleName(Text(kTextFind).remove('&'));
    filter_->installEventFilter(this);
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { SetFilter(text); });
    return filter_;
}

void ListTools::SetFilter(const QString& text) {
    if (text == text_) return;
    // Stored before the box is updated: setText emits textChanged, which calls SetFilter again,
    // and that inner call must find the text equal and return.
    text_ = text;
    if (filter_ && filter_->text() != text) filter_->setText(text);
    Reapply();
    emit filterChanged(text_);
}

QString ListTools::Filter() const { return text_; }

// The view deletes its model among its children, after its own destructor
// ran: the model's last signals then reach a view that is only a QWidget.
bool ListTools::ViewAlive() const { return qobject_cast<QAbstractItemView*>(viewObject_) != nullptr; }

void ListTools::Reapply() {
    if (!ViewAlive()) return;
    const int rows = view_->model()->rowCount();
    if (rows > 0) FilterRows(0, rows - 1);
    // Cleared only after the rows were walked, because FilterRows with an empty text does nothing
    // unless hidRows_ is set.
    if (text_.isEmpty()) hidRows_ = false;
}

// Both ends are included. A first of -1, as an invalid index gives, is ignored.
void ListTools::FilterRows(int first, int last) {
    if (first < 0 || !ViewAlive()) return;
    // Without a filter the only work is to show what an earlier one hid.
    if (text_.isEmpty() && !hidRows_) return;
    for (int row = first; row <= last; ++row) {
        const bool hide = !RowMatches(row);
        // Only ever raised here, as a call may cover just a few rows and cannot tell whether
        // others are still hidden.
        hidRows_ = hidRows_ || hide;
        if (auto* table = qobject_cast<QTableView*>(view_)) {
            // Rows already in the right state are left alone, which spares the view needless work
            // on long lists.
            if (table->isRowHidden(row) != hide) table->setRowHidden(row, hide);
        } else if (auto* list = qobject_cast<QListView*>(view_)) {
            if (list->isRowHidden(row) != hide) list->setRowHidden(row, hide);
        }
    }
}

// Each cell is compared on its own and without regard to case: "vol" finds "MyVolume", but a text
// running across two cells finds nothing. Hidden columns do not count, so a row never stays for a
// reason the user can't see.
bool ListTools::RowMatches(int row) const {
    if (text_.isEmpty()) return true;
    const QAbstractItemModel* model = view_->model();
    for (int column : VisibleColumns())
        if (CellText(model->index(row, column)).contains(text_, Qt::CaseInsensitive)) return true;
    return false;
}

QString ListTools::CellText(const QModelIndex& index) const {
    const QString shown = index.data(Qt::DisplayRole).toString();
    if (!shown.isEmpty()) return shown;
    // A picture cell has no display text; its spoken name stands in, so it can be found, copied
    // and exported.
    return index.data(Qt::AccessibleTextRole).toString();
}

bool ListTools::IsTable() const { return qobject_cast<const QTableView*>(view_) != nullptr; }

std::vector<int> ListTools::VisibleColumns() const {
    std::vector<int> columns;
    const int count = view_->model()->columnCount();
    auto* table = qobject_cast<QTableView*>(view_);
    for (int column = 0; column < count; ++column) {
        if (table && (table->isColumnHidden(column) || table->columnWidth(column) < kNarrowestVisibleColumn)) continue;
        columns.push_back(column);
    }
    return columns;
}

// selectedOnly holds only if a row on show is selected; otherwise all shown rows are taken. With
// rows 0 to 4, row 3 hidden and rows 1 and 3 selected, the result is row 1; with only row 3
// selected, it is rows 0, 1, 2 and 4. Headings come first in either case.
TextRows ListTools::VisibleRows(bool selectedOnly) const {
    const QAbstractItemModel* model = view_->model();
    const std::vector<int> columns = VisibleColumns();
    TextRows rows;
    // A list has no header of its own (its model would number it): a named
    // list is headed by its name, an unnamed one by nothing.
    if (IsTable()) {
        std::vector<std::string> header;
        for (int column : columns)
            header.push_back(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
        rows.push_back(std::move(header));
    } else if (!view_->accessibleName().isEmpty()) {
        rows.push_back({view_->accessibleName().toStdString()});
    }

    auto* table = qobject_cast<QTableView*>(view_);
    auto* list = qobject_cast<QListView*>(view_);
    auto hidden = [&](int row) {
        return (table && table->isRowHidden(row)) || (list && list->isRowHidden(row));
    };
    bool anySelected = false;
    // Hidden rows are passed over here, so a selection the filter has hidden does not lead to an
    // empty copy.
    if (selectedOnly && view_->selectionModel()) {
        for (int row = 0; row < model->rowCount() && !anySelected; ++row)
            anySelected = !hidden(row) && view_->selectionModel()->rowIntersectsSelection(row, QModelIndex());
    }
    // Rows in the order shown (a sorted table shows them in its own order).
    for (int row = 0; row < model->rowCount(); ++row) {
        if (hidden(row)) continue;
        if (anySelected && !view_->selectionModel()->rowIntersectsSelection(row, QModelIndex())) continue;
        std::vector<std::string> cells;
        for (int column : columns) cells.push_back(CellText(model->index(row, column)).toStdString());
        rows.push_back(std::move(cells));
    }
    return rows;
}

void ListTools::Copy() const {
    QApplication::clipboard()->setText(QString::fromStdString(TabSeparatedText(VisibleRows(true))));
}

bool ListTools::ExportTo(const QString& path, QString* errorText) const {
    QFile file(path);
    // Built before the file is opened, as opening it empties an existing one.
    const std::string csv = CsvText(VisibleRows(false));
    // Written data may still sit in a buffer, so flush is checked too; a full disk may show only
    // there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) || !file.flush()) {
        if (errorText) *errorText = file.errorString();
        return false;
    }
    return true;
}

void ListTools::Export() {
    const QString title = Text(kTextExport).remove('&');
    // A trailing "..." suits the menu entry but not the dialog's title.
    const QString path = QFileDialog::getSaveFileName(view_->window(), title.endsWith("...") ? title.chopped(3) : title,
                                                      view_->objectName() + ".csv", Text(kTextCsvFiles));
    // The user cancelled the dialog.
    if (path.isEmpty()) return;
    QString error;
    if (!ExportTo(path, &error))
        Ui().MessageBox(LoadText(kTextExportFailed, {{"|1", path.toStdString()}, {"|2", error.toStdString()}}), 48,
                        view_->window()->windowTitle().toStdString());
}

// Only the pointer is kept and ownership stays with the caller, so the action must live as long as
// the menu can be opened.
void ListTools::AddRowAction(QAction* action) { rowActions_.push_back(action); }

// Has no effect on a view that is not a table.
void ListTools::SetSortable(bool sortable) {
    if (auto* table = qobject_cast<QTableView*>(view_)) table->setSortingEnabled(sortable);
}

QList<QAction*> ListTools::MenuActions() const {
    QList<QAction*> actions = rowActions_;
    actions << copy_ << export_;
    return actions;
}

// Serves both the view and its find box; true means the key is used up, and other keys go on as
// usual.
bool ListTools::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // In an empty box Escape is passed on, so it can still close a dialog.
    if (watched == filter_ && key->key() == Qt::Key_Escape && !filter_->text().isEmpty()) {
        filter_->clear();
        return true;
    }
    // Down leaves the find box for the rows it narrowed.
    if (watched == filter_ && key->key() == Qt::Key_Down && ViewAlive()) {
        view_->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // Taken before the view sees it, whose own handling would copy just the current cell.
    if (watched == view_ && key->matches(QKeySequence::Copy)) {
        Copy();
        return true;
    }
    // Without a visible find box the key is left to others.
    if (watched == view_ && key->matches(QKeySequence::Find) && filter_ && filter_->isVisible()) {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ListTools::ShowMenu(const QPoint& globalPos) {
    // Built anew each time, so row actions added later appear. The menu does not own the actions,
    // which outlast it.
    QMenu menu(view_);
    menu.setObjectName(view_->objectName() + "Menu");
    for (QAction* action : rowActions_) menu.addAction(action);
    if (!rowActions_.isEmpty()) menu.addSeparator();
    menu.addAction(copy_);
    menu.addAction(export_);
    menu.exec(globalPos);
}

}  // namespace nimbrel::qt

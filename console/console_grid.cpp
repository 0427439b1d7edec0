/*
 * A table widget that numbers its data rows from 1 and adds marks, whole-row highlighting, sorting
 * and popup placement. Mouse and key events leave it as mouseUp and keyUp; the owner answers by
 * calling HandleMouseUp and HandleKeyUp, which change marks, record the last click and redo the
 * highlight. That recorded click decides whether a double-click activates and beside which row a
 * popup is placed. The picture in column 0 is the mark itself and marked_ only counts such
 * pictures, so the two must change together. Column widths follow shares_ until userWidths_ is
 * set.
 */
#include "console/console_grid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/qt/checked_cells.h"
#include "common/qt/list_tools.h"
#include "common/texts.h"
#include "console/pictures.h"
#include "console/twips.h"

namespace nimbrel::console {

namespace {
constexpr int kMarkColumnTwips = 330;

// Cells sort as a person reads them: numbers by value ("9" before "10"),
// other texts without regard to case.
class GridItem : public QTableWidgetItem {
public:
    // Gives sortItems its order. An empty text or one such as "2 users" does not parse as a
    // number, so in ascending order it follows the numbers: "10" comes before "2 users". A
    // descending sort reverses this and puts the numbers last.
    bool operator<(const QTableWidgetItem& other) const override {
        bool leftNumber = false, rightNumber = false;
        const qlonglong left = text().trimmed().toLongLong(&leftNumber);
        const qlonglong right = other.text().trimmed().toLongLong(&rightNumber);
        if (leftNumber && rightNumber) return left < right;
        if (leftNumber != rightNumber) return leftNumber;  // numbers first
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};
constexpr int kTextMarked = 1709;
constexpr int kTextNotMarked = 1710;
}

ConsoleGrid::ConsoleGrid(const QString& name, MarkColumn mark, QWidget* parent)
    : QTableWidget(parent), mark_(mark) {
    setObjectName(name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Selection is ours (SignedAllGridRow); a click only moves the current cell.
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // The style's own minimum section size could exceed the picture's height, so it is lowered
    // before the default row height is set.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeightPx());
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(RowHeightPx() + 2);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    // Header clicks do nothing until EnableHeaderSort turns them on.
    horizontalHeader()->setSectionsClickable(false);
    setIconSize(QSize(kMarkPictureSize, kMarkPictureSize));
    if (HasMarkColumn()) qt::ShowChecksAsPictures(this);
    // A width the user gives a column (or the remembered one) is his from then on.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!applyingWidths_) userWidths_ = true;
    });
    setStyleSheet("QTableWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
}

int ConsoleGrid::RowHeightPx() const { return CheckMarkPicture().height(); }

// The header is counted, so SetRows(4) leaves 3 data rows, and a value below 1 acts as 1. Rows
// added here have no cells yet and so no marks. marksChanged is not emitted, even when marks went
// with the rows.
void ConsoleGrid::SetRows(int rows) {
    if (rows < 1) rows = 1;
    if (rows == 1) marked_ = 0;
    setRowCount(rows - 1);
    // Rows cut away may have taken marks with them.
    if (rows > 1) {
        int count = 0;
        for (int r = 1; r < Rows(); ++r) count += IsMarked(r) ? 1 : 0;
        marked_ = count;
    }
}

// rowCount() is both the zero-based index of the new row and one less than its number here: with 3
// data rows it inserts at index 3 and returns 4.
int ConsoleGrid::AddRow() {
    const int row = rowCount();
    insertRow(row);
    setRowHeight(row, RowHeightPx());
    SetRow(row + 1);
    return row + 1;
}

int ConsoleGrid::Row() const { return currentRow() + 1; }

// Moves the current cell with NoUpdate, so the highlight stays where it was until SignedAllGridRow
// runs. The current column is kept, or 0 is taken when there was none. A row outside the data rows
// leaves no current cell, and Row() then gives 0.
void ConsoleGrid::SetRow(int row) {
    const int column = currentColumn() < 0 ? 0 : currentColumn();
    if (row < 1 || row > rowCount()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row - 1, column), QItemSelectionModel::NoUpdate);
}

int ConsoleGrid::SelectionEndRow() const {
    const auto ranges = selectedRanges();
    if (ranges.isEmpty()) return Row();
    return ranges.back().bottomRow() + 1;
}

void ConsoleGrid::SetColumnCount(int columns) { setColumnCount(columns); }

void ConsoleGrid::SetHeader(int column, const std::string& text) {
    auto* item = horizontalHeaderItem(column);
    if (!item) {
        item = new QTableWidgetItem;
        setHorizontalHeaderItem(column, item);
    }
    item->setText(QString::fromStdString(text));
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

std::string ConsoleGrid::Header(int column) const {
    auto* item = horizontalHeaderItem(column);
    return item ? item->text().toStdString() : std::string();
}

namespace {
// Left and centred vertically is the views' default: no alignment is stored
// per cell (a long list has thousands).
QTableWidgetItem* NewCell() { return new GridItem; }
}  // namespace

// blockSignals returns the earlier state, which the destructor puts back. The model's signals for
// inserted rows are blocked too, so add the row before making this object, or the views will not
// learn of it.
ConsoleGrid::RowChange::RowChange(ConsoleGrid& grid, int row)
    : grid_(grid), row_(row), wasBlocked_(grid.model()->blockSignals(true)) {}

ConsoleGrid::RowChange::~RowChange() {
    QAbstractItemModel* model = grid_.model();
    model->blockSignals(wasBlocked_);
    // When the signals were already blocked on entry, a signal sent now would be lost, so
    // announcing the change is left to whoever blocked them first. The row may also have been
    // removed meanwhile, and without columns there is no cell to name.
    if (wasBlocked_ || row_ < 1 || row_ > grid_.rowCount() || grid_.columnCount() == 0) return;
    emit model->dataChanged(model->index(row_ - 1, 0), model->index(row_ - 1, grid_.columnCount() - 1));
}

bool ConsoleGrid::IsCell(int row, int column) const {
    return row >= 1 && row <= rowCount() && column >= 0 && column < columnCount();
}

// A new cell is given its text before it joins the table: each change to a
// cell already in the table is signalled to the views on its own, and a fill
// of a long list sets thousands.
void ConsoleGrid::SetText(int row, int column, const std::string& text) {
    if (!IsCell(row, column)) return;
    if (auto* it = item(row - 1, column)) {
        it->setText(QString::fromStdString(text));
        return;
    }
    auto* it = NewCell();
    it->setText(QString::fromStdString(text));
    setItem(row - 1, column, it);
}

std::string ConsoleGrid::Text(int row, int column) const {
    if (row < 1 || row > rowCount()) return {};
    auto* it = item(row - 1, column);
    return it ? it->text().toStdString() : std::string();
}

void ConsoleGrid::SetColumnWidths(const std::vector<double>& shares) {
    // resizeEvent passes shares_ itself; assigning the vector to itself leaves the values, and the
    // reference, usable below.
    shares_ = shares;
    // Keeps the sectionResized handler from taking the widths set here for the user's, which would
    // stop the sizing at later resizes.
    applyingWidths_ = true;
    const int first = FirstDataColumn();
    if (columnCount() < first + static_cast<int>(shares.size())) setColumnCount(first + static_cast<int>(shares.size()));
    const int markTwips = HasMarkColumn() ? kMarkColumnTwips : 0;
    if (HasMarkColumn()) {
        setColumnWidth(0, Px(markTwips));
        SetHeader(0, "");
    }
    // Room is left for a vertical scroll bar, so that a long list never needs a horizontal one.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const double rest = Twips(width() - 2 * frameWidth() - scrollBar) - markTwips;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const int column = first + static_cast<int>(i);
        // Set both ways, so a column whose share rises above 0 is shown again.
        setColumnHidden(column, shares[i] <= 0);
        if (shares[i] <= 0) continue;
        // With 9000 twips inside the frame and scroll bar, rest is 9000 - 330 = 8670 in a grid
        // with marks; a share of 0.25 gives 2167.5, rounded to 2168 twips.
        const double twips = std::round(rest * shares[i]);
        // A grid that is still very small can make rest negative; a shown column keeps at least
        // one pixel.
        setColumnWidth(column, std::max(1, PxRound(twips)));
    }
    applyingWidths_ = false;
}

void ConsoleGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // The base class has handled the new size by now. Nothing sets userWidths_ back to false, so
    // once the user has sized a column the shares are no longer applied from here.
    if (!shares_.empty() && !userWidths_) SetColumnWidths(shares_);
}

// Hiding a column resizes its section: that is no width the user chose.
void ConsoleGrid::HideColumn(int column) {
    // The earlier value is restored rather than false, so a call made while widths are being
    // applied does not end that state too soon.
    const bool applying = applyingWidths_;
    applyingWidths_ = true;
    setColumnHidden(column, true);
    applyingWidths_ = applying;
}

// Call it once per grid, and not after FillPopup, which calls it: a second connection would make
// one click sort twice, the second time in the opposite order. The first click on a column sorts
// ascending, the next one on the same column descending.
void ConsoleGrid::EnableHeaderSort() {
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (HasMarkColumn() && column == 0) return;  // the marks have no order
        const Qt::SortOrder order =
            column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        SortBy(column, order);
    });
}

void ConsoleGrid::SortBy(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, order);
    Resort();
}

void ConsoleGrid::Resort() {
    if (sortColumn_ < 0 || sortColumn_ >= columnCount()) return;
    const int current = currentRow();
    // An item moves with its row, so after the sort it can tell where the current row went. If the
    // current cell has no item, no row is looked up.
    QTableWidgetItem* keep = current >= 0 ? item(current, std::max(0, currentColumn())) : nullptr;
    sortItems(sortColumn_, sortOrder_);
    if (keep) SetRow(keep->row() + 1);
    SignedAllGridRow();
}

void ConsoleGrid::FillPopup(QDialog* popup, int leastWidth) {
    auto* tools = new qt::ListTools(this);
    EnableHeaderSort();
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(tools->FilterBox());
    layout->addWidget(this, 1);
    // leastWidth is already in pixels, while the height is given in twips and converted.
    popup->setMinimumSize(leastWidth, Px(1500));
    popup->setSizeGripEnabled(true);
}

// Changes the picture and the checked state together, but neither marked_ nor any signal: the
// callers adjust the count, and must read IsMarked before calling, since the old picture is gone
// afterwards.
void ConsoleGrid::SetMarkPicture(QTableWidgetItem* item, bool marked) {
    item->setData(Qt::DecorationRole, marked ? CheckMarkPicture() : NoCheckMarkPicture());
    qt::SetCellChecked(item, marked, QString::fromStdString(LoadText(marked ? kTextMarked : kTextNotMarked)));
}

void ConsoleGrid::SetMarkable(int row) {
    if (!HasMarkColumn() || !IsCell(row, 0)) return;
    // The row loses its mark with the picture set below, so the count drops first. marksChanged is
    // not emitted here.
    if (IsMarked(row)) --marked_;
    if (auto* it = item(row - 1, 0)) {
        SetMarkPicture(it, false);
        return;
    }
    auto* it = NewCell();  // made whole before it joins the table, as in SetText
    SetMarkPicture(it, false);
    setItem(row - 1, 0, it);
}

bool ConsoleGrid::HasPicture(int row) const {
    if (!HasMarkColumn() || row < 1 || row > rowCount()) return false;
    auto* it = item(row - 1, 0);
    return it && !it->data(Qt::DecorationRole).isNull();
}

bool ConsoleGrid::IsMarked(int row) const {
    if (!HasPicture(row)) return false;
    // Copies of one pixmap share its cache key, while a separately made pixmap has its own even if
    // it looks the same. A mark must therefore be set with CheckMarkPicture() itself.
    const QPixmap picture = item(row - 1, 0)->data(Qt::DecorationRole).value<QPixmap>();
    return picture.cacheKey() == CheckMarkPicture().cacheKey();
}

// The state is read again for the result, because SetMarked ignores a row without a picture; such
// a row gives false.
bool ConsoleGrid::ToggleMark(int row) {
    SetMarked(row, !IsMarked(row));
    return IsMarked(row);
}

// A call that changes nothing ends early, so marksChanged means a real change. The count is
// updated before the signal, and slots can rely on MarkedCount().
void ConsoleGrid::SetMarked(int row, bool marked) {
    if (!HasPicture(row) || IsMarked(row) == marked) return;
    SetMarkPicture(item(row - 1, 0), marked);
    marked_ += marked ? 1 : -1;
    if (marked_ < 0) marked_ = 0;
    emit marksChanged();
}

// The numbers come in ascending order and describe the present order of the rows: after a sort or
// a removal they may name other rows.
std::vector<int> ConsoleGrid::MarkedRows() const {
    std::vector<int> rows;
    for (int r = 1; r < Rows(); ++r)
        if (IsMarked(r)) rows.push_back(r);
    return rows;
}

// The selection is set through the selection model, which works although NoSelection keeps the
// user from selecting. In a five-column grid with marks, row 3 gets its current cell at index (2,
// 0) and the selection from (2, 1) to (2, 4).
void ConsoleGrid::SignedAllGridRow() {
    auto* selection = selectionModel();
    selection->clearSelection();
    const int row = Row();
    if (row >= 1 && columnCount() > 0) {
        selection->setCurrentIndex(model()->index(row - 1, 0), QItemSelectionModel::NoUpdate);
        // A grid with nothing but the mark column has no data column to start from; column 0 is
        // selected then.
        const int from = std::min(FirstDataColumn(), columnCount() - 1);
        QItemSelection range(model()->index(row - 1, from), model()->index(row - 1, columnCount() - 1));
        selection->select(range, QItemSelectionModel::Select);
    }
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// One pixel of tolerance is allowed at either end. Three rows of 16 pixels, not scrolled, start at
// 0 and the last one at 32, so y from -1 to 49 counts as inside.
bool ConsoleGrid::IsCoordinateWithinGrid(int y) const {
    if (rowCount() == 0) return false;
    const int onePixel = 1;
    const int firstVisible = std::max(0, rowAt(0));
    if (y < rowViewportPosition(firstVisible) - onePixel) return false;
    const int last = rowCount() - 1;
    return y <= rowViewportPosition(last) + rowHeight(last) + onePixel;
}

bool ConsoleGrid::HandleMouseUp(Qt::MouseButton button, int y) {
    lastButton_ = button;
    // Another button only replaces lastButton_; the recorded position and row, the marks and the
    // highlight stay as they were.
    if (button != Qt::LeftButton) return false;
    lastY_ = y;
    if (Row() > rowCount() || Row() < 0) SetRow(SelectionEndRow());
    lastRow_ = Row();
    bool toggled = false;
    // currentColumn() still names the cell that was pressed. SignedAllGridRow moves the current
    // cell to column 0, so calling it earlier would make a click in any column toggle the mark.
    // The test of y is needed as well: a click below the last row leaves the old current cell in
    // column 0 and would toggle that row.
    if (IsCoordinateWithinGrid(y) && currentColumn() == 0 && Row() != 0 && HasMarkColumn()) {
        ToggleMark(Row());
        toggled = true;
    }
    SignedAllGridRow();
    return toggled;
}

bool ConsoleGrid::HandleKeyUp(int key) {
    switch (key) {
    case Qt::Key_Space:
        if (Row() != 0 && HasMarkColumn()) {
            if (currentColumn() != 0) SetRow(Row());
            ToggleMark(Row());
        }
        SignedAllGridRow();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is recorded as a left click, so a popup opened from activated() finds its row
        // through lastY_. For row 3 at pixel 32 with height 16, lastY_ becomes 40, the middle of
        // the row.
        lastButton_ = Qt::LeftButton;
        lastRow_ = Row();
        if (Row() >= 1) {
            // The popup goes next to the row, as after a click on it.
            lastY_ = rowViewportPosition(Row() - 1) + rowHeight(Row() - 1) / 2;
            emit activated();
        }
        SignedAllGridRow();
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        SignedAllGridRow();
        return true;
    default:
        return false;
    }
}

void ConsoleGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->position().toPoint().y());
}

void ConsoleGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    // Qt delivers the first click's release before the double-click, so lastButton_ and lastY_ are
    // already set if the owner passes mouseUp on to HandleMouseUp. Without that, lastButton_ stays
    // NoButton and nothing is activated.
    if (lastButton_ == Qt::LeftButton && Row() >= 1 && IsCoordinateWithinGrid(lastY_)) emit activated();
}

void ConsoleGrid::keyPressEvent(QKeyEvent* event) {
    // Keys act when pressed: the release of a key that closed a dialog above
    // the grid (Enter on its OK) must not open or mark anything here.
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // A held Space would otherwise switch the mark on and off with each repeat.
        if (!event->isAutoRepeat()) emit keyUp(key);
        return;
    }
    // The base class moves the current cell first; the highlight made in answer to keyUp then
    // falls on the new row.
    QTableWidget::keyPressEvent(event);
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
        key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        emit keyUp(key);
}

void ConsoleGrid::keyReleaseEvent(QKeyEvent* event) { QTableWidget::keyReleaseEvent(event); }

// Works out the place without moving anything. The result mixes two measures, as move() and
// resize() expect: its position is that of the window with its frame, its size that of the window
// without it.
QRect ConsoleGrid::PopupGeometry(QWidget* popup, ConsoleGrid* popupGrid, int* gridHeight) const {
    const int headerHeight = horizontalHeader()->height();
    const int r = headerHeight + 1;
    // The row under the last click, wherever the grid is scrolled to: y is a
    // viewport position, not a row number.
    int clicked = rowAt(std::max(0, lastY_));
    // Below the last row rowAt gives -1, and the last row is taken. In an empty grid clicked stays
    // -1, and the top of the viewport stands in for the row.
    if (clicked < 0) clicked = rowCount() - 1;
    const int rowTopInViewport = clicked >= 0 ? rowViewportPosition(clicked) : 0;
    const int rowH = clicked >= 0 ? rowHeight(clicked) : r;
    const QPoint top = viewport()->mapToGlobal(QPoint(0, rowTopInViewport));
    const int rowTop = top.y();
    const int rowBottom = rowTop + rowH + 1;

    // The popup's own frame: what lies around its grid.
    const int gridTop = popupGrid->geometry().top();
    const int frameExtra = popup->frameGeometry().height() - popup->height();
    int needed = gridTop + popupGrid->rowCount() * popupGrid->verticalHeader()->defaultSectionSize() +
                 popupGrid->horizontalHeader()->height() + 4 + Px(60) + frameExtra;

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int y = 0;
    int height = needed;
    // Below the row is tried first, then above, then the larger side with the height cut to fit.
    // On a screen from 0 to 1039 with 240 pixels needed and rows of 16, a row at 300 ends at 317
    // and the popup goes there; a row at 900 ends at 917, too low, so the popup goes to 900 - 240
    // = 660.
    if (rowBottom + needed <= area.bottom()) {
        y = rowBottom;
    } else if (rowTop - needed >= area.top()) {
        y = rowTop - needed;
    } else if (rowTop - area.top() > area.bottom() - rowBottom) {
        height = rowTop - area.top();
        y = area.top();
    } else {
        height = area.bottom() - rowBottom;
        y = rowBottom;
    }
    const int windowHeight = height - frameExtra;
    if (gridHeight) *gridHeight = std::max(headerHeight, windowHeight - gridTop - 2);
    // Centred on the screen's available area, not on this grid.
    const int x = area.x() + (area.width() - popup->frameGeometry().width()) / 2;
    return QRect(x, y, popup->width(), windowHeight);
}

// Columns narrower than their caption or a cell grow to fit them, and the
// popup with them (up to the screen's width): a name or a login time in the
// Japanese bank no longer ends in "...". A width fitted here is the user's.
void ConsoleGrid::WidenToContents(QWidget* popup) {
    const QHeaderView* header = horizontalHeader();
    int extra = 0;
    for (int column = 0; column < columnCount(); ++column) {
        if (isColumnHidden(column)) continue;
        const int need = std::max(sizeHintForColumn(column), header->sectionSizeHint(column));
        if (need <= columnWidth(column)) continue;
        extra += need - columnWidth(column);
        // Set before the popup is resized below: the grid's resizeEvent would otherwise apply the
        // shares again and undo the fitted widths.
        userWidths_ = true;
        setColumnWidth(column, need);
    }
    if (extra == 0) return;
    const QScreen* screen = popup->screen() ? popup->screen() : QGuiApplication::primaryScreen();
    const int widest = screen ? screen->availableGeometry().width() : popup->width() + extra;
    // A popup of 1850 pixels that lacks 120 on a screen of 1920 becomes 1920 wide, not 1970. One
    // already wider than the screen keeps its width.
    popup->resize(std::min(popup->width() + extra, std::max(popup->width(), widest)), popup->height());
}

// Called on the grid that was clicked, whose lastY_ picks the row; popupGrid is the list inside
// the popup. Widening comes first because the centring uses the popup's final width. The popup is
// sized and moved here, and showing it is left to the caller.
void ConsoleGrid::PlacePopup(QWidget* popup, ConsoleGrid* popupGrid) {
    popupGrid->WidenToContents(popup);
    int gridHeight = 0;
    const QRect g = PopupGeometry(popup, popupGrid, &gridHeight);
    popup->resize(g.width(), g.height());
    popupGrid->resize(popupGrid->width(), gridHeight);
    popup->move(g.x(), g.y());
}

}  // namespace nimbrel::console

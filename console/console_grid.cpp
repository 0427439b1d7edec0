#include "console/console_grid.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_set>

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
// Rows of a batch reach the views at most this often: more is never seen,
// and each insertion has the views lay out again.
constexpr qint64 kShowEveryMs = 16;
constexpr int kTextMarked = 1709;
constexpr int kTextNotMarked = 1710;

// Cells sort as a person reads them: numbers by value ("9" before "10"),
// other texts without regard to case.
bool CellLess(const QString& left, const QString& right) {
    bool leftNumber = false, rightNumber = false;
    const qlonglong l = left.trimmed().toLongLong(&leftNumber);
    const qlonglong r = right.trimmed().toLongLong(&rightNumber);
    if (leftNumber && rightNumber) return l < r;
    if (leftNumber != rightNumber) return leftNumber;  // numbers first
    return left.compare(right, Qt::CaseInsensitive) < 0;
}
}  // namespace

// The rows of one grid as records: the texts as the handlers give them
// (UTF-8, turned into QStrings only when a view asks for them) and the mark
// state. The views know the first shown_ rows; rows appended after them
// wait for ShowPending().
class GridModel : public QAbstractTableModel {
public:
    enum class Mark : unsigned char { None, NotMarked, Marked };

    GridModel(QObject* parent, bool markColumn) : QAbstractTableModel(parent), markColumn_(markColumn) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : shown_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= shown_ || index.column() >= columns_) return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const std::string& text = Cell(index.row(), index.column());
            return text.empty() ? QVariant() : QVariant(QString::fromStdString(text));
        }
        if (!IsPictureCell(index)) return {};
        const bool marked = MarkOf(index.row()) == Mark::Marked;
        switch (role) {
        case Qt::DecorationRole:
            return marked ? CheckMarkPicture() : NoCheckMarkPicture();
        case Qt::CheckStateRole:
            return static_cast<int>(marked ? Qt::Checked : Qt::Unchecked);
        case Qt::AccessibleTextRole:
            return QString::fromStdString(LoadText(marked ? kTextMarked : kTextNotMarked));
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
        if (section < 0 || section >= columns_) return {};
        if (role == Qt::DisplayRole) return headers_[static_cast<std::size_t>(section)];
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (index.row() < shown_ && IsPictureCell(index)) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    // Stable, as the table widget sorted; the views' current cell and
    // selection follow their rows.
    void sort(int column, Qt::SortOrder order) override {
        if (column < 0 || column >= columns_ || shown_ < 2) return;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<QString> keys(static_cast<std::size_t>(shown_));
        for (int row = 0; row < shown_; ++row) keys[static_cast<std::size_t>(row)] = QString::fromStdString(Cell(row, column));
        std::vector<int> from(static_cast<std::size_t>(shown_));
        std::iota(from.begin(), from.end(), 0);
        const auto less = [&keys](int a, int b) {
            return CellLess(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
        };
        if (order == Qt::AscendingOrder)
            std::stable_sort(from.begin(), from.end(), less);
        else
            std::stable_sort(from.begin(), from.end(), [&less](int a, int b) { return less(b, a); });
        for (int row = shown_; row < Records(); ++row) from.push_back(row);  // rows not shown stay last
        std::vector<int> to(from.size());
        std::vector<std::string> cells;
        cells.reserve(cells_.size());
        std::vector<Mark> marks;
        marks.reserve(marks_.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
            const int row = from[i];
            to[static_cast<std::size_t>(row)] = static_cast<int>(i);
            for (int c = 0; c < columns_; ++c) cells.push_back(std::move(Cell(row, c)));
            marks.push_back(MarkOf(row));
        }
        cells_ = std::move(cells);
        marks_ = std::move(marks);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.push_back(createIndex(to[static_cast<std::size_t>(index.row())], index.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    int Records() const { return static_cast<int>(marks_.size()); }
    int Columns() const { return columns_; }
    std::string& Cell(int row, int column) { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
    const std::string& Cell(int row, int column) const {
        return cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    Mark& MarkOf(int row) { return marks_[static_cast<std::size_t>(row)]; }
    Mark MarkOf(int row) const { return marks_[static_cast<std::size_t>(row)]; }
    bool IsShown(int row) const { return row >= 0 && row < shown_; }

    void Append() {
        marks_.push_back(Mark::None);
        cells_.resize(cells_.size() + static_cast<std::size_t>(columns_));
    }

    // Tells the views of the appended rows, in one insertion; false when there were none.
    bool ShowPending() {
        if (Records() == shown_) return false;
        beginInsertRows({}, shown_, Records() - 1);
        shown_ = Records();
        endInsertRows();
        return true;
    }

    void Resize(int rows) {
        ShowPending();
        if (rows < shown_) {
            beginRemoveRows({}, rows, shown_ - 1);
            Truncate(rows);
            shown_ = rows;
            endRemoveRows();
        } else if (rows > shown_) {
            beginInsertRows({}, shown_, rows - 1);
            while (Records() < rows) Append();
            shown_ = rows;
            endInsertRows();
        }
    }

    void RemoveRow(int row) {
        ShowPending();
        if (row < 0 || row >= shown_) return;
        beginRemoveRows({}, row, row);
        cells_.erase(cells_.begin() + row * columns_, cells_.begin() + (row + 1) * columns_);
        marks_.erase(marks_.begin() + row);
        --shown_;
        endRemoveRows();
    }

    void SetColumns(int columns) {
        columns = std::max(0, columns);
        if (columns == columns_) return;
        if (columns > columns_)
            beginInsertColumns({}, columns_, columns - 1);
        else
            beginRemoveColumns({}, columns, columns_ - 1);
        const int old = columns_;
        std::vector<std::string> cells(static_cast<std::size_t>(Records() * columns));
        for (int row = 0; row < Records(); ++row)
            for (int c = 0; c < std::min(old, columns); ++c)
                cells[static_cast<std::size_t>(row * columns + c)] = std::move(Cell(row, c));
        cells_ = std::move(cells);
        columns_ = columns;
        headers_.resize(static_cast<std::size_t>(columns));
        if (columns > old)
            endInsertColumns();
        else
            endRemoveColumns();
    }

    void SetHeader(int column, const QString& text) {
        if (column < 0 || column >= columns_) return;
        headers_[static_cast<std::size_t>(column)] = text;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    QString Header(int column) const {
        return column >= 0 && column < columns_ ? headers_[static_cast<std::size_t>(column)] : QString();
    }

    void Changed(int row, int first, int last) {
        if (IsShown(row) && first <= last) emit dataChanged(index(row, first), index(row, last));
    }

private:
    bool IsPictureCell(const QModelIndex& index) const {
        return markColumn_ && index.column() == 0 && MarkOf(index.row()) != Mark::None;
    }
    void Truncate(int rows) {
        marks_.resize(static_cast<std::size_t>(rows));
        cells_.resize(static_cast<std::size_t>(rows * columns_));
    }

    std::vector<std::string> cells_;  // row by row, columns_ each
    std::vector<Mark> marks_;         // one per row
    std::vector<QString> headers_;
    int columns_ = 0;
    int shown_ = 0;
    bool markColumn_;
};

ConsoleGrid::ConsoleGrid(const QString& name, MarkColumn mark, QWidget* parent)
    : QTableView(parent), model_(new GridModel(this, mark == MarkColumn::Yes)), mark_(mark) {
    setModel(model_);
    setObjectName(name);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &ConsoleGrid::ShowRowsOnly);
    shownAt_.start();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Selection is ours (SignedAllGridRow); a click only moves the current cell.
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeightPx());
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(RowHeightPx() + 2);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setIconSize(QSize(kMarkPictureSize, kMarkPictureSize));
    if (HasMarkColumn()) qt::ShowChecksAsPictures(this);
    // A width the user gives a column (or the remembered one) is his from then on.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!applyingWidths_) userWidths_ = true;
    });
    KeepHighlightWhenInactive();
}

// The highlighted row keeps the active colours when the grid or its window
// loses the focus. A palette, not a style sheet: a sheet makes every grid
// (each popup anew) polish its children through the sheet's style.
void ConsoleGrid::KeepHighlightWhenInactive() {
    QPalette colours = palette();  // as inherited: the window's colours, the desktop's
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        for (const QPalette::ColorGroup group : {QPalette::Inactive, QPalette::Disabled})
            colours.setBrush(group, role, colours.brush(QPalette::Active, role));
    keepingHighlight_ = true;
    setPalette(colours);
    keepingHighlight_ = false;
}

// A desktop that changes its colours (a dark theme) is followed; a window
// hears of it as a change of its own palette, a child as the application's.
void ConsoleGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    const auto type = event->type();
    if ((type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange) && !keepingHighlight_)
        KeepHighlightWhenInactive();
}

int ConsoleGrid::RowHeightPx() const { return CheckMarkPicture().height(); }

int ConsoleGrid::Rows() const { return model_->Records() + 1; }

void ConsoleGrid::ShowAddedRows() const {
    ShowRowsOnly();
    if (!newRowCurrent_ || model_->rowCount() == 0) return;
    newRowCurrent_ = false;
    const int column = currentIndex().column() < 0 ? 0 : currentIndex().column();
    selectionModel()->setCurrentIndex(model_->index(model_->rowCount() - 1, column), QItemSelectionModel::NoUpdate);
}

// While a fill runs the views get the rows; the current row moves to the
// last one only when someone asks for it (moving it scrolls and repaints the
// view once more each time).
void ConsoleGrid::ShowRowsOnly() const {
    if (model_->ShowPending()) shownAt_.restart();
}

int ConsoleGrid::rowCount() const {
    ShowAddedRows();
    return model_->rowCount();
}

int ConsoleGrid::columnCount() const { return model_->Columns(); }

int ConsoleGrid::currentRow() const {
    ShowAddedRows();
    return currentIndex().row();
}

int ConsoleGrid::currentColumn() const {
    ShowAddedRows();
    return currentIndex().column();
}

void ConsoleGrid::setCurrentCell(int row, int column) {
    ShowAddedRows();
    selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
}

void ConsoleGrid::removeRow(int row) {
    model_->RemoveRow(row);
    marked_ = static_cast<int>(MarkedRows().size());
}

void ConsoleGrid::setRowHeight(int row, int height) {
    ShowAddedRows();
    QTableView::setRowHeight(row, height);
}

void ConsoleGrid::SetRows(int rows) {
    if (rows < 1) rows = 1;
    newRowCurrent_ = false;
    model_->Resize(rows - 1);
    // Rows cut away may have taken marks with them.
    marked_ = rows == 1 ? 0 : static_cast<int>(MarkedRows().size());
}

ConsoleGrid::AddingRows::AddingRows(ConsoleGrid& grid) : grid_(grid) { ++grid_.adding_; }

ConsoleGrid::AddingRows::~AddingRows() {
    if (--grid_.adding_ == 0) grid_.ShowAddedRows();
}

// Inside an AddingRows the views hear of the new row with the others of its
// batch: when events run a frame after the rows were last shown, or when
// something asks for the view's rows.
int ConsoleGrid::AddRow() {
    model_->Append();
    newRowCurrent_ = true;
    if (adding_ == 0)
        ShowAddedRows();
    else if (!showTimer_.isActive())
        showTimer_.start(static_cast<int>(std::max<qint64>(0, kShowEveryMs - shownAt_.elapsed())));
    return model_->Records();
}

int ConsoleGrid::Row() const { return currentRow() + 1; }

void ConsoleGrid::SetRow(int row) {
    ShowAddedRows();
    newRowCurrent_ = false;
    const int column = currentIndex().column() < 0 ? 0 : currentIndex().column();
    if (row < 1 || row > model_->rowCount()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(model_->index(row - 1, column), QItemSelectionModel::NoUpdate);
}

int ConsoleGrid::SelectionEndRow() const {
    ShowAddedRows();
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return Row();
    int last = -1;
    for (const QModelIndex& index : selected) last = std::max(last, index.row());
    return last + 1;
}

void ConsoleGrid::SetColumnCount(int columns) { model_->SetColumns(columns); }

void ConsoleGrid::SetHeader(int column, const std::string& text) {
    model_->SetHeader(column, QString::fromStdString(text));
}

std::string ConsoleGrid::Header(int column) const { return model_->Header(column).toStdString(); }

ConsoleGrid::RowChange::RowChange(ConsoleGrid& grid, int row) : grid_(grid), row_(row) { ++grid_.quiet_; }

ConsoleGrid::RowChange::~RowChange() {
    if (--grid_.quiet_ > 0) return;
    grid_.CellsChanged(row_, 0, grid_.columnCount() - 1);
}

void ConsoleGrid::CellsChanged(int row, int first, int last) {
    if (quiet_ == 0) model_->Changed(row - 1, first, last);
}

bool ConsoleGrid::IsCell(int row, int column) const {
    return row >= 1 && row <= model_->Records() && column >= 0 && column < model_->Columns();
}

// A row not yet shown changes without a signal; a shown one tells the views
// (once per row inside a RowChange).
void ConsoleGrid::SetText(int row, int column, const std::string& text) {
    if (!IsCell(row, column)) return;
    model_->Cell(row - 1, column) = text;
    CellsChanged(row, column, column);
}

std::string ConsoleGrid::Text(int row, int column) const {
    if (!IsCell(row, column)) return {};
    return model_->Cell(row - 1, column);
}

void ConsoleGrid::SetColumnWidths(const std::vector<double>& shares) {
    shares_ = shares;
    applyingWidths_ = true;
    const int first = FirstDataColumn();
    if (columnCount() < first + static_cast<int>(shares.size())) SetColumnCount(first + static_cast<int>(shares.size()));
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
        setColumnHidden(column, shares[i] <= 0);
        if (shares[i] <= 0) continue;
        const double twips = std::round(rest * shares[i]);
        setColumnWidth(column, std::max(1, PxRound(twips)));
    }
    applyingWidths_ = false;
}

void ConsoleGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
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
    ShowAddedRows();
    if (sortColumn_ < 0 || sortColumn_ >= columnCount()) return;
    // The current cell is a persistent index: it follows its row.
    model_->sort(sortColumn_, sortOrder_);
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

void ConsoleGrid::SetMarkState(int row, bool marked) {
    model_->MarkOf(row - 1) = marked ? GridModel::Mark::Marked : GridModel::Mark::NotMarked;
    CellsChanged(row, 0, 0);
}

void ConsoleGrid::SetMarkable(int row) {
    if (!HasMarkColumn() || !IsCell(row, 0)) return;
    if (IsMarked(row)) --marked_;
    SetMarkState(row, false);
}

bool ConsoleGrid::HasPicture(int row) const {
    return HasMarkColumn() && IsCell(row, 0) && model_->MarkOf(row - 1) != GridModel::Mark::None;
}

bool ConsoleGrid::IsMarked(int row) const {
    return HasPicture(row) && model_->MarkOf(row - 1) == GridModel::Mark::Marked;
}

// The state is read again for the result, because SetMarked ignores a row without a picture; such
// a row gives false.
bool ConsoleGrid::ToggleMark(int row) {
    SetMarked(row, !IsMarked(row));
    return IsMarked(row);
}

void ConsoleGrid::SetMarked(int row, bool marked) {
    if (!HasPicture(row) || IsMarked(row) == marked) return;
    SetMarkState(row, marked);
    marked_ += marked ? 1 : -1;
    if (marked_ < 0) marked_ = 0;
    emit marksChanged();
}

std::vector<int> ConsoleGrid::MarkedRows() const {
    std::vector<int> rows;
    for (int r = 1; r < Rows(); ++r)
        if (model_->MarkOf(r - 1) == GridModel::Mark::Marked) rows.push_back(r);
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
    QTableView::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->position().toPoint().y());
}

void ConsoleGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (lastButton_ == Qt::LeftButton && Row() >= 1 && IsCoordinateWithinGrid(lastY_)) emit activated();
}

// A fill's last row becomes current before the user's own choice, never after
// it (a later question to the grid would otherwise move it there).
void ConsoleGrid::mousePressEvent(QMouseEvent* event) {
    ShowAddedRows();
    QTableView::mousePressEvent(event);
}

void ConsoleGrid::keyPressEvent(QKeyEvent* event) {
    ShowAddedRows();
    // Keys act when pressed: the release of a key that closed a dialog above
    // the grid (Enter on its OK) must not open or mark anything here.
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        if (!event->isAutoRepeat()) emit keyUp(key);
        return;
    }
    QTableView::keyPressEvent(event);
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
        key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        emit keyUp(key);
}

void ConsoleGrid::keyReleaseEvent(QKeyEvent* event) { QTableView::keyReleaseEvent(event); }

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

// The width the cells of a column need: its widest text and the cell's
// margins; a text sure to fit within fit pixels counts as fitting, unmeasured.
// The view's own measure lays every cell out as it would paint it, which for
// a popup of hundreds of rows stalls the window several ms; each distinct
// text is measured once here, and shaping a text costs some microseconds.
int ConsoleGrid::ContentsWidth(int column, int fit) const {
    if (HasMarkColumn() && column == 0) return sizeHintForColumn(column);  // pictures
    const QFontMetricsF charMetrics(font());
    // The text's margins on both sides, and the grid line the cell gives up.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
    // Latin text below U+0300 (no combining marks): shaped, it is never wider
    // than its characters' own advances and a pixel each for kerning and
    // rounding, which move a Latin glyph by far less. -1: no such bound.
    constexpr char16_t kLatinEnd = 0x300;
    std::array<qreal, kLatinEnd> advance;
    advance.fill(-1);
    auto bound = [&](const QString& text) -> qreal {
        qreal sum = text.size();
        for (const QChar c : text) {
            if (c.unicode() >= kLatinEnd) return -1;
            qreal& a = advance[c.unicode()];
            if (a < 0) a = charMetrics.horizontalAdvance(c);
            sum += a;
        }
        return sum;
    };
    std::unordered_set<std::string> measured;
    int widest = 0;
    for (int row = 0; row < model_->Records(); ++row) {
        const std::string& text = model_->Cell(row, column);
        if (text.empty() || !measured.insert(text).second) continue;
        const QString shown = QString::fromStdString(text);
        const qreal most = bound(shown);
        if (most >= 0 && most + margins <= fit) continue;
        // Painting lays the text out in fractions of a pixel and elides it
        // when it is any wider than the room; its line can come out a
        // fraction wider than the advance: round up, and a pixel more.
        widest = std::max(widest, static_cast<int>(std::ceil(charMetrics.horizontalAdvance(shown))) + 1 + margins);
    }
    return widest;
}

// Columns narrower than their caption or a cell grow to fit them, and the
// popup with them (up to the screen's width): a name or a login time in the
// Japanese bank no longer ends in "...". A width fitted here is the user's.
void ConsoleGrid::WidenToContents(QWidget* popup) {
    const QHeaderView* header = horizontalHeader();
    int extra = 0;
    for (int column = 0; column < columnCount(); ++column) {
        if (isColumnHidden(column)) continue;
        const int need = std::max(ContentsWidth(column, columnWidth(column)), header->sectionSizeHint(column));
        if (need <= columnWidth(column)) continue;
        extra += need - columnWidth(column);
        userWidths_ = true;
        setColumnWidth(column, need);
    }
    if (extra == 0) return;
    const QScreen* screen = popup->screen() ? popup->screen() : QGuiApplication::primaryScreen();
    const int widest = screen ? screen->availableGeometry().width() : popup->width() + extra;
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

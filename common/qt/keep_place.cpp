/*
 * Takes a snapshot of a view's rows as key strings, then finds those keys again in the refilled
 * model. The constructor records the keys in their old order, with current and top kept as
 * positions in that order, and selection and marks as key sets. Restore maps each key to its new
 * row, then puts back marks, current row, selection and scroll position in turn. The destructor
 * runs it unless it was called earlier, so the view must outlive the object.
 */
#include "common/qt/keep_place.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

namespace nimbrel::qt {

RowKey KeyColumn(const QAbstractItemView* view, int column) {
    // The model is looked up on each call, so the same function reads old keys before the refill
    // and new ones after it.
    return [view, column](int row) { return view->model()->index(row, column).data(Qt::DisplayRole).toString(); };
}

KeepPlace::KeepPlace(QAbstractItemView* view, RowKey key, std::function<bool(int)> isMarked,
                     std::function<void(int, bool)> setMarked)
    : view_(view), key_(std::move(key)), isMarked_(std::move(isMarked)), setMarked_(std::move(setMarked)) {
    const QAbstractItemModel* model = view_->model();
    const int currentRow = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
    const QModelIndex topIndex = view_->indexAt(QPoint(1, 1));
    // The selected rows from the selection's ranges in one pass: asking the
    // selection row by row costs more than the rest of a long list's place.
    std::vector<bool> selectedRows(static_cast<std::size_t>(std::max(0, model->rowCount())));
    if (const QItemSelectionModel* selection = view_->selectionModel()) {
        for (const QItemSelectionRange& range : selection->selection()) {
            // Only top-level rows are tracked, so ranges under a parent are skipped.
            if (range.parent().isValid()) continue;
            for (int row = std::max(0, range.top()); row <= range.bottom() && row < model->rowCount(); ++row)
                selectedRows[static_cast<std::size_t>(row)] = true;
        }
    }
    order_.reserve(model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString key = key_(row);
        if (row == currentRow) current_ = static_cast<int>(order_.size());
        if (topIndex.isValid() && row == topIndex.row()) top_ = static_cast<int>(order_.size());
        if (selectedRows[static_cast<std::size_t>(row)]) selected_.insert(key);
        if (isMarked_ && isMarked_(row)) marked_.insert(key);
        order_.push_back(key);
    }
}

KeepPlace::~KeepPlace() { Restore(); }

int KeepPlace::RowOf(const QString& key) const { return rows_.value(key, -1); }

// The row of the first key from start on that is still there, else of the
// nearest one before start.
int KeepPlace::FindFrom(const QStringList& keys, int start) const {
    // A start of -1 means nothing was recorded. With old keys A, B, C, D and start 1, losing B and
    // C gives D's row; losing D too gives A's.
    if (start < 0) return -1;
    for (int i = start; i < keys.size(); ++i)
        if (int row = RowOf(keys[i]); row >= 0) return row;
    for (int i = start - 1; i >= 0; --i)
        if (int row = RowOf(keys[i]); row >= 0) return row;
    return -1;
}

void KeepPlace::Restore() {
    if (restored_) return;
    // Set before any work, so a second call, including the destructor's, does nothing.
    restored_ = true;
    const QAbstractItemModel* model = view_->model();
    QItemSelectionModel* selection = view_->selectionModel();
    // A first fill has no place to find again: what is left is to select nothing.
    if (order_.isEmpty() && !setMarked_) {
        if (selection) selection->select(QItemSelection(), QItemSelectionModel::ClearAndSelect);
        return;
    }
    rows_.clear();
    QStringList keysNow;
    const int rowCount = model->rowCount();
    keysNow.reserve(rowCount);
    rows_.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        keysNow.push_back(key_(row));
        // When keys repeat, the last row with that key wins here, while selection and marks apply
        // to every row that shares it.
        rows_.insert(keysNow.back(), row);
    }
    if (setMarked_) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const bool marked = !marked_.isEmpty() && marked_.contains(keysNow[row]);
            // Without isMarked_ the present state is unknown, so setMarked_ is called for each
            // row.
            if (!isMarked_ || isMarked_(row) != marked) setMarked_(row, marked);
        }
    }
    const int currentRow = FindFrom(order_, current_);
    if (selection) {
        QItemSelection rows;
        for (int row = 0; row < model->rowCount() && !selected_.isEmpty(); ++row)
            if (selected_.contains(keysNow[row])) rows.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
        // NoUpdate moves the current cell without touching the selection, which the select below
        // then replaces whole.
        if (currentRow >= 0)
            selection->setCurrentIndex(model->index(currentRow, view_->currentIndex().isValid() ? view_->currentIndex().column() : 0),
                                       QItemSelectionModel::NoUpdate);
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
    }
    // Scrolling comes last because changing the current index can itself scroll the view.
    const int topRow = FindFrom(order_, top_);
    if (topRow >= 0) view_->scrollTo(model->index(topRow, 0), QAbstractItemView::PositionAtTop);
}

}  // namespace nimbrel::qt

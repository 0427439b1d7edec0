// ConsoleGrid: the one grid of the console (GridUsers, GridVolumes,
// GridJukeboxes and the popup lists). What every one of them shares lives
// here and nowhere else:
//
// - Rows are counted as the console counts them: row 0 is the fixed header
//   (the Qt horizontal header), data rows are 1..Rows()-1. Row() is the
//   current row; 0 means none.
// - The mark column: with a mark column (MarkColumn::Yes) column 0 carries a
//   picture, CheckMarkPicture() or NoCheckMarkPicture(). A row is marked
//   exactly when its picture is the check-mark picture (same cache key, the
//   picture's "handle"): the row's mark state gives its cell that picture,
//   so the two never disagree. The grid keeps the count of marked rows
//   (MarkedCount) in step with every change. A row without a picture
//   (a DOS or virtual volume) can never be marked. Data columns are numbered
//   as the handlers number them: 1.. with a mark column, 0.. without one.
// - Keys act on key press (keyUp() is emitted then, under the handlers' old
//   name): the release of a key that closed a dialog never reaches a grid.
// - Marking: ToggleMark(row) on a data row only; Space on a row and a
//   left click on column 0 of a data row toggle it (HandleMouseUp,
//   HandleKeyUp). The owner learns about it through marksChanged().
// - Highlighting (SignedAllGridRow): the whole current row is selected from
//   column 1 to the last, column 0 stays the current cell; on the header row
//   only column 0. Every click and arrow key ends with it.
// - IsCoordinateWithinGrid(y): y (viewport pixels) lies on a data row.
// - Activation: a double-click, or Enter, on a data row after a left click
//   emits activated(); the owner opens its popup list from there.
// - Popups: PlacePopup() puts a popup window with its own grid below (or
//   above, or where there is more room) the clicked row, sized to its rows,
//   centred horizontally, as frmUsersVolumes and frmVolumesUsers need.
// - Sizes: row and header height are the check-mark picture's (240 twips);
//   SetColumnWidths gives the data columns shares of the width left after
//   the 330-twip mark column, again at every resize until the user sizes a
//   column himself. Hidden columns are hidden (setColumnHidden), so neither
//   copies, exports nor screen readers meet them.
// - Screen readers: a mark cell is a checkable cell, checked when marked,
//   named "Marked" / "Not marked" (also what Copy and Export show there).
// - Sorting (EnableHeaderSort): a header click sorts the rows once by that
//   column; Resort() sorts again after a refill. Rows are never moved while a
//   fill adds them (live sorting would move a row between its cells).
// - Rows are records of the grid's own model (texts and mark state), not one
//   item per cell. AddRow shows its row at once, except while an AddingRows
//   lives: then the rows added reach the views together, once per frame
//   (16 ms) while events run between pages of a fill, at the AddingRows'
//   end, or at the next call that needs the view (Row(), SetRow,
//   SignedAllGridRow, ...).
//   Text, SetText and the marks work on the records at once.
#pragma once

#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

class QDialog;

#include <string>
#include <vector>

namespace nimbrel::console {

enum class MarkColumn { No, Yes };

class GridModel;

class ConsoleGrid : public QTableView {
    Q_OBJECT

public:
    ConsoleGrid(const QString& name, MarkColumn mark, QWidget* parent);

    bool HasMarkColumn() const { return mark_ == MarkColumn::Yes; }
    // The first data column: 1 with a mark column, 0 without.
    int FirstDataColumn() const { return HasMarkColumn() ? 1 : 0; }

    // ---- Rows, counted with the header as row 0 ----
    int Rows() const;
    // Rows = 1 clears every data row (and every mark).
    void SetRows(int rows);
    // Appends a data row and makes it current; returns its number.
    int AddRow();
    int Row() const;
    void SetRow(int row);
    // Lowest row of the selection (a click can leave Row() beyond the rows).
    int SelectionEndRow() const;
    // Lets the views hear now of the rows added since they last did.
    void ShowAddedRows() const;
    // What the table widget offered, 0-based, for the handlers and tests that
    // speak of view rows; each shows the added rows first.
    int rowCount() const;
    int columnCount() const;
    int currentRow() const;
    int currentColumn() const;
    void setCurrentCell(int row, int column);
    void removeRow(int row);
    void setRowHeight(int row, int height);

    // While it lives, AddRow only records its rows (see above).
    class AddingRows {
    public:
        explicit AddingRows(ConsoleGrid& grid);
        ~AddingRows();
        AddingRows(const AddingRows&) = delete;
        AddingRows& operator=(const AddingRows&) = delete;

    private:
        ConsoleGrid& grid_;
    };

    // ---- Cells ----
    // While it lives, the cells of one row change without a signal each; the
    // views hear of the whole row once at its end. Nothing that runs events
    // (a request to the server) may happen while it lives.
    class RowChange {
    public:
        RowChange(ConsoleGrid& grid, int row);
        ~RowChange();
        RowChange(const RowChange&) = delete;
        RowChange& operator=(const RowChange&) = delete;

    private:
        ConsoleGrid& grid_;
        int row_;
    };
    void SetColumnCount(int columns);  // all columns, the mark column included
    void SetHeader(int column, const std::string& text);
    std::string Header(int column) const;
    void SetText(int row, int column, const std::string& text);
    std::string Text(int row, int column) const;
    // Widths of the data columns as shares of (grid width - mark column),
    // each rounded to whole twips; a share of 0 hides the column.
    void SetColumnWidths(const std::vector<double>& shares);
    // A column of exactly one twip: a hidden data column.
    void HideColumn(int column);

    // ---- Marks ----
    // Gives the row the no-check-mark picture (it can then be marked).
    void SetMarkable(int row);
    bool HasPicture(int row) const;
    bool IsMarked(int row) const;
    // Marks or unmarks a data row that has a picture; the count follows.
    // Returns the new state.
    bool ToggleMark(int row);
    void SetMarked(int row, bool marked);
    int MarkedCount() const { return marked_; }
    std::vector<int> MarkedRows() const;

    // ---- Highlighting and hit tests ----
    void SignedAllGridRow();
    bool IsCoordinateWithinGrid(int y) const;

    // ---- What a user does; the owner's handlers call these ----
    // Left button: records y; toggles the mark when the click fell on
    // column 0 of a data row, else highlights. Returns true when it toggled.
    bool HandleMouseUp(Qt::MouseButton button, int y);
    // Space toggles, Enter activates, arrows highlight. Returns true when
    // the key changed the current row or a mark.
    bool HandleKeyUp(int key);
    Qt::MouseButton LastButton() const { return lastButton_; }
    int LastMouseY() const { return lastY_; }
    int LastClickedRow() const { return lastRow_; }

    // ---- Sorting by a header click ----
    void EnableHeaderSort();
    void SortBy(int column, Qt::SortOrder order);
    void Resort();
    int SortColumn() const { return sortColumn_; }

    // Lays out a popup window of this grid: a find box above, the grid taking
    // the rest, header sorting, resizable from the least width given.
    void FillPopup(QDialog* popup, int leastWidth);

    // Places and shows (modally) a popup window holding popupGrid, next to
    // this grid's last clicked row, as wide as its cells need.
    void PlacePopup(QWidget* popup, ConsoleGrid* popupGrid);
    // The geometry PlacePopup would give, for tests: window rect in screen
    // pixels and the grid's height.
    QRect PopupGeometry(QWidget* popup, ConsoleGrid* popupGrid, int* gridHeight) const;

signals:
    void mouseUp(Qt::MouseButton button, int y);
    void keyUp(int key);
    void activated();
    void marksChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void KeepHighlightWhenInactive();
    bool keepingHighlight_ = false;
    bool IsCell(int row, int column) const;
    // Widens the columns a caption or cell would not fit, and the popup
    // window holding this grid with them (up to the screen's width).
    void WidenToContents(QWidget* popup);
    // Texts sure to fit within fit pixels are taken as fitting, not measured.
    int ContentsWidth(int column, int fit) const;
    int RowHeightPx() const;
    void ShowRowsOnly() const;

    // Gives a data row its picture state and tells the views (outside a RowChange).
    void SetMarkState(int row, bool marked);
    void CellsChanged(int row, int first, int last);

    GridModel* model_;
    MarkColumn mark_;
    int quiet_ = 0;   // RowChanges alive
    int adding_ = 0;  // AddingRows alive
    mutable bool newRowCurrent_ = false;  // the last added row becomes current when shown
    QTimer showTimer_;              // shows the rows of a batch once per frame
    mutable QElapsedTimer shownAt_;  // since rows were last shown
    int marked_ = 0;
    std::vector<double> shares_;
    bool applyingWidths_ = false;
    bool userWidths_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    Qt::MouseButton lastButton_ = Qt::NoButton;
    int lastY_ = 0;
    int lastRow_ = 0;
};

}  // namespace nimbrel::console

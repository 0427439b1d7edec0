// Find, copy, export and a context menu for any list or grid (a QTableWidget,
// QTableView or QListWidget), so every window offers them the same way:
//
// - FilterBox(): a line edit the owner puts in its layout; typing hides the
//   rows whose visible cells do not contain the text (any case), Escape
//   clears it. Rows added or changed later are filtered as they come.
//   Ctrl+F on the view goes to the box, Down in the box back to the view.
// - Ctrl+C on the view copies the selected visible rows (all visible rows
//   when none is selected) as tab-separated text, a table's header first.
// - Export... writes the visible rows and columns as CSV (UTF-8) to a file
//   the user picks.
// - The context menu shows the owner's row actions first, then Copy and
//   Export....
// - SetSortable(true): a header click sorts (tables only; only where the
//   order is not the point).
// A cell's text is its display text, or, when that is empty, its
// Qt::AccessibleTextRole (a picture-only cell names what it shows that way).
// Hidden columns (hidden, or narrower than 4 pixels) are left out.
#pragma once

#include "common/table_text.h"

#include <QObject>
#include <QString>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QModelIndex;
class QPoint;

namespace nimbrel::qt {

class ListTools : public QObject {
    Q_OBJECT

public:
    // The tools live as long as the view (they are its child).
    explicit ListTools(QAbstractItemView* view);
    // The tools of a view, or nullptr.
    static ListTools* Of(const QAbstractItemView* view);

    // Created on first use; objectName = the view's name + "Filter".
    QLineEdit* FilterBox();
    void SetFilter(const QString& text);
    QString Filter() const;
    // Hides the rows that do not match again (after a refill that bypassed the model signals).
    void Reapply();

    void AddRowAction(QAction* action);
    void SetSortable(bool sortable);

    // The header row (a table's header, a list's accessible name), then the visible rows (only the selected ones when
    // selectedOnly and something is selected), visible columns only.
    TextRows VisibleRows(bool selectedOnly) const;
    void Copy() const;
    // Writes CsvText(VisibleRows(false)) to path; false (and errorText) when it cannot.
    bool ExportTo(const QString& path, QString* errorText = nullptr) const;
    // Asks for a file name, then exports; a failure is shown in a message box.
    void Export();
    // The context menu's actions, for tests: row actions, then Copy and Export....
    QList<QAction*> MenuActions() const;

signals:
    void filterChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu(const QPoint& globalPos);
    bool RowMatches(int row) const;
    void FilterRows(int first, int last);
    QString CellText(const QModelIndex& index) const;
    std::vector<int> VisibleColumns() const;
    bool IsTable() const;

    bool ViewAlive() const;

    QAbstractItemView* view_;
    QObject* viewObject_;  // the same object, safe to ask while it is destroyed
    QLineEdit* filter_ = nullptr;
    QString text_;
    bool hidRows_ = false;  // some row may still be hidden by a filter
    QList<QAction*> rowActions_;
    QAction* copy_ = nullptr;
    QAction* export_ = nullptr;
};

}  // namespace nimbrel::qt

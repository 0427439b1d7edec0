// grdTrustee: the trustee rights of one user or group, one row per volume and
// the options No Access, Read Only and Read Write, of which the row's mark
// shows the chosen one. The same grid serves the user and the group window;
// module Trustee (admin/core/trustee.h) fills it and writes it back.
#pragma once

#include <QPixmap>
#include <QTableWidget>

#include "admin/core/trustee.h"

namespace nimbrel::admin {

class TrusteeGridWidget : public QTableWidget, public TrusteeGrid {
    Q_OBJECT

public:
    explicit TrusteeGridWidget(QWidget* parent = nullptr);
    // The Trustee tab of an information window: the grid over its find box.
    static QWidget* NewTab(TrusteeGridWidget** grid);

    // Headings and column widths.
    void InitGrid();
    // A click (or Space) on a cell of the grid's own numbering (row 0 = headings).
    void grdTrustee_Click(int row, int column);

    // TrusteeGrid, in the grid's own numbering.
    int Rows() const override;
    void SetRows(int rows) override;
    std::string VolumeText(int row) const override;
    void SetVolumeText(int row, const std::string& text) override;
    Mark CellMark(int row, int column) const override;
    void SetCellMark(int row, int column, Mark mark) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int HeadingWidth(int column) const;
    QPixmap chosen_;   // imgTrustee(0)
    QPixmap offered_;  // imgTrustee(1)
};

}  // namespace nimbrel::admin

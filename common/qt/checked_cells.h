// Cells that show a state with a picture (a mark, a right, a server's
// state): screen readers hear them as checked or not and by name, while the
// view draws only the picture and a click toggles nothing by itself (the
// owner's handlers decide).
#pragma once

#include <QString>

class QAbstractItemView;
class QListWidgetItem;
class QTableWidgetItem;

namespace nimbrel::qt {

// Draws the view's checkable cells without the check box and keeps clicks
// from toggling them.
void ShowChecksAsPictures(QAbstractItemView* view);

// The state and, when given, the spoken name of a picture cell.
void SetCellChecked(QTableWidgetItem* item, bool checked, const QString& name = {});
void SetCellChecked(QListWidgetItem* item, bool checked, const QString& name = {});

}  // namespace nimbrel::qt

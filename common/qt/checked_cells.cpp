/*
 * Stores a state and a spoken name as item data, while a delegate keeps the check box from being
 * drawn and clicks from changing it.
 */
#include "common/qt/checked_cells.h"

#include <QAbstractItemView>
#include <QListWidgetItem>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>

namespace nimbrel::qt {

namespace {

class PictureCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }
    // The base class would toggle a checkable cell here; false leaves the event unhandled.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }
};

template <typename Item>
void SetChecked(Item* item, bool checked, const QString& name) {
    // Makes the cell checkable, so its view needs ShowChecksAsPictures to stay untoggled by
    // clicks.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
    // An empty name leaves an earlier one in place.
    if (!name.isEmpty()) item->setData(Qt::AccessibleTextRole, name);
}

}  // namespace

// The view does not take ownership of a delegate, so it is made the parent.
void ShowChecksAsPictures(QAbstractItemView* view) { view->setItemDelegate(new PictureCheckDelegate(view)); }

void SetCellChecked(QTableWidgetItem* item, bool checked, const QString& name) { SetChecked(item, checked, name); }

void SetCellChecked(QListWidgetItem* item, bool checked, const QString& name) { SetChecked(item, checked, name); }

}  // namespace nimbrel::qt

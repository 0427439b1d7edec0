// A list widget seen by the list procedures of module Global. Names that
// still carry their zero character show up to it, as a list box shows them.
#pragma once

#include <QListWidget>
#include <QStringList>

#include <string>

#include "admin/core/global.h"

namespace nimbrel::admin {

// A name as a list box shows it.
inline QString ListText(const std::string& name) { return QString::fromStdString(CutAtZero(name)); }

// A sorted list refilled with names: sorted once, not at each name.
inline void FillSorted(QListWidget* list, const QStringList& names) {
    list->clear();
    list->setSortingEnabled(false);
    list->addItems(names);
    list->setSortingEnabled(true);
    list->sortItems(Qt::AscendingOrder);  // the order a sorted insertion keeps
}

class ListWidgetBox : public ListBox {
public:
    explicit ListWidgetBox(QListWidget* list) : list_(list) {}
    std::string Name() const override { return list_->objectName().toStdString(); }
    int Count() const override { return list_->count(); }
    std::string Item(int index) const override { return list_->item(index)->text().toStdString(); }
    // A name the find box hides is not acted on, even when it was selected before.
    bool Selected(int index) const override {
        return list_->item(index)->isSelected() && !list_->item(index)->isHidden();
    }
    void Clear() override { list_->clear(); }
    void Add(const std::string& text) override { list_->addItem(ListText(text)); }

private:
    QListWidget* list_;
};

// Every item's text, in order.
inline std::vector<std::string> ListItems(const QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
}

}  // namespace nimbrel::admin

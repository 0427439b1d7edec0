/*
 * Keeps a hidden table with one row per server and answers questions about it by server number.
 * Numbers start at 1 and rows at 0, so each method converts between them. Put writes a row and
 * stores the configured flag beside the state text; PutCaptions later rebuilds that text from the
 * flag. Filtering belongs to ListTools, whose signal is passed on, and Shown reads its result from
 * the hidden rows.
 */
#include "ipsetter/server_texts.h"

#include <QHeaderView>
#include <QTableWidget>

#include "common/qt/list_tools.h"
#include "common/texts.h"

namespace nimbrel::ipsetter {

namespace {

// Must follow the order of the Column enum: Description uses a column as the index into this
// array.
constexpr int kHeaderTexts[ServerTexts::kColumns] = {600, 601, 602, 603};
constexpr int kTextConfigured = 604;
constexpr int kTextNotConfigured = 605;

QString Text(int id) { return QString::fromStdString(LoadText(id)); }

}  // namespace

ServerTexts::ServerTexts(QWidget* parent) : QObject(parent), table_(new QTableWidget(0, kColumns, parent)) {
    setObjectName("ServerTexts");
    table_->setObjectName("grdServers");
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->hide();
    tools_ = new qt::ListTools(table_);
    connect(tools_, &qt::ListTools::filterChanged, this, [this] { emit filterChanged(); });
    PutCaptions();
}

void ServerTexts::PutCaptions() {
    QStringList header;
    for (int id : kHeaderTexts) header << Text(id);
    table_->setHorizontalHeaderLabels(header);
    for (int row = 0; row < table_->rowCount(); ++row)
        if (auto* state = table_->item(row, kState))
            state->setText(Text(state->data(Qt::UserRole).toBool() ? kTextConfigured : kTextNotConfigured));
}

void ServerTexts::Put(int number, const QString& name, const QString& ethernet, const QString& address,
                      bool configured) {
    const int row = number - 1;
    if (row < 0) return;
    // Servers may arrive in any order: Put for number 5 on an empty table makes five rows, and the
    // first four stay without items until their own Put. A number below 1 is ignored.
    if (row >= table_->rowCount()) table_->setRowCount(row + 1);
    const QString cells[kColumns] = {name, ethernet, address, Text(configured ? kTextConfigured : kTextNotConfigured)};
    for (int column = 0; column < kColumns; ++column) {
        // Existing items are reused, so writing a server again replaces its texts in place.
        auto* item = table_->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            table_->setItem(row, column, item);
        }
        item->setText(cells[column]);
    }
    table_->item(row, kState)->setData(Qt::UserRole, configured);
}

void ServerTexts::Clear() { table_->setRowCount(0); }

bool ServerTexts::Shown(int number) const {
    return number >= 1 && number <= table_->rowCount() && !table_->isRowHidden(number - 1);
}

void ServerTexts::Select(int number) {
    if (number >= 1 && number <= table_->rowCount()) table_->selectRow(number - 1);
}

QString ServerTexts::Cell(int number, int column) const {
    // QTableWidget returns null for a position outside the table as well as for an unfilled cell,
    // so both give an empty text.
    const auto* item = table_->item(number - 1, column);
    return item ? item->text() : QString();
}

QString ServerTexts::Description(int number) const {
    QStringList parts;
    for (int column : {kEthernet, kAddress, kState})
        parts << Text(kHeaderTexts[column]) + ": " + Cell(number, column);
    return parts.join(", ");
}

}  // namespace nimbrel::ipsetter

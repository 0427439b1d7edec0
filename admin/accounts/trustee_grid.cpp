#include "admin/accounts/trustee_grid.h"

#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "admin/accounts/spoken.h"
#include "common/qt/checked_cells.h"
#include "common/qt/list_tools.h"
#include "common/texts.h"
#include "common/trace.h"

namespace nimbrel::admin {

namespace {

constexpr int kMarkRole = Qt::UserRole;
constexpr int kDesignColumnWidth = 40;  // column 0 is 4.5 times this
constexpr int kDesignRowHeight = 18;    // the heading row is twice this

QPixmap DrawMark(bool chosen) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    if (chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawEllipse(QRectF(5, 5, 6, 6));
    }
    return picture;
}

// The design text stands in when the text table yields an empty string, so a heading is not left
// blank.
QString Heading(int id, const char* design) {
    const std::string text = LoadText(id);
    return QString::fromStdString(text.empty() ? design : text);
}

}  // namespace

TrusteeGridWidget::TrusteeGridWidget(QWidget* parent)
    : QTableWidget(0, 4, parent), chosen_(DrawMark(true)), offered_(DrawMark(false)) {
    setObjectName("grdTrustee");
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setVisible(false);
    setIconSize(QSize(16, 16));
    // The marks are pictures; screen readers hear each option as checked or not.
    qt::ShowChecksAsPictures(this);
    // Qt reports the first volume as row 0; adding one gives row 1 of the grid's own numbering.
    connect(this, &QTableWidget::cellClicked, this,
            [this](int row, int column) { grdTrustee_Click(row + 1, column); });
}

// The tab is returned without a parent, so the caller must hand it to an owner such as a
// QTabWidget. The grid is the tab's child, and the pointer stored in *grid dies with it.
QWidget* TrusteeGridWidget::NewTab(TrusteeGridWidget** grid) {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    *grid = new TrusteeGridWidget(tab);
    layout->addWidget(*grid, 1);
    // Rows keep the volumes' order: the grid's rows are the trustee table's.
    layout->addWidget((new qt::ListTools(*grid))->FilterBox());
    return tab;
}

void TrusteeGridWidget::InitGrid() {
    TraceScope trace("Trustee", "InitGrid");
    setHorizontalHeaderLabels({Heading(1321, "Network Volumes"), Heading(1322, "No Access"),
                               Heading(1323, "Read Only"), Heading(1324, "Read Write")});
    horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 1; c <= 3; ++c) horizontalHeaderItem(c)->setTextAlignment(Qt::AlignCenter);
    horizontalHeader()->setMinimumHeight(kDesignRowHeight * 2);
    setAccessibleName(Spoken(Heading(1315, "&Trustee")));
    setColumnWidth(0, kDesignColumnWidth * 9 / 2);
    // Applies the heading-based widths at once, without waiting for a real resize; the null event
    // skips the base handler.
    resizeEvent(nullptr);
}

// Room for a heading: its text and the header's margins.
int TrusteeGridWidget::HeadingWidth(int column) const {
    const QTableWidgetItem* heading = horizontalHeaderItem(column);
    return heading ? horizontalHeader()->fontMetrics().horizontalAdvance(heading->text()) + 16 : 0;
}

void TrusteeGridWidget::resizeEvent(QResizeEvent* event) {
    if (event) QTableWidget::resizeEvent(event);
    // The option columns as wide as their headings; the volumes take the rest,
    // but never less than the design width or their own heading.
    int option = 40;
    for (int c = 1; c <= 3; ++c) option = std::max(option, HeadingWidth(c));
    const int least = std::max(kDesignColumnWidth * 2, HeadingWidth(0));
    const int volumes = std::max(least, viewport()->width() - 3 * option);
    setColumnWidth(0, volumes);
    for (int c = 1; c <= 3; ++c) setColumnWidth(c, option);
    // The window grows rather than cut a heading (a longer bank's words).
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setMinimumWidth(least + 3 * option + 2 * frameWidth() + scrollBar);
}

void TrusteeGridWidget::grdTrustee_Click(int row, int column) {
    // A handler of the window that holds the grid (the user's or the group's).
    TraceScope trace(window()->objectName().toStdString(), "grdTrustee_Click");
    TrusteeGridClick(*this, row, column);
}

void TrusteeGridWidget::keyPressEvent(QKeyEvent* event) {
    // Qt gives -1 as the current row when no cell is current. Space is consumed here so that the
    // table's own key handling does not act on it too.
    if (event->key() == Qt::Key_Space && currentRow() >= 0) {
        grdTrustee_Click(currentRow() + 1, currentColumn());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Counts the heading row, so a grid without volumes reports 1; UserInfoForm takes that as not
// filled yet.
int TrusteeGridWidget::Rows() const { return rowCount() + 1; }

// Creates the missing cells only: cells that survive a change of row count keep their old text and
// mark until the caller overwrites them.
void TrusteeGridWidget::SetRows(int rows) {
    setRowCount(std::max(0, rows - 1));
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            if (!item(r, c)) {
                auto* cell = new QTableWidgetItem;
                if (c > 0) cell->setTextAlignment(Qt::AlignCenter);
                setItem(r, c, cell);
            }
}

std::string TrusteeGridWidget::VolumeText(int row) const {
    const QTableWidgetItem* cell = item(row - 1, 0);
    return cell ? cell->text().toStdString() : std::string();
}

// The row must lie within the last SetRows, because item() gives null outside it. The reading
// methods accept such a row and return an empty text or Mark::None.
void TrusteeGridWidget::SetVolumeText(int row, const std::string& text) {
    item(row - 1, 0)->setText(QString::fromStdString(text));
}

Mark TrusteeGridWidget::CellMark(int row, int column) const {
    const QTableWidgetItem* cell = item(row - 1, column);
    return cell ? static_cast<Mark>(cell->data(kMarkRole).toInt()) : Mark::None;
}

void TrusteeGridWidget::SetCellMark(int row, int column, Mark mark) {
    QTableWidgetItem* cell = item(row - 1, column);
    cell->setData(kMarkRole, static_cast<int>(mark));
    cell->setIcon(mark == Mark::Chosen ? QIcon(chosen_) : mark == Mark::Offered ? QIcon(offered_) : QIcon());
    if (mark == Mark::None) {
        // An option the volume does not offer: nothing to check, nothing to hear.
        cell->setFlags(cell->flags() & ~Qt::ItemIsUserCheckable);
        // An invalid QVariant removes the check state altogether, whereas Qt::Unchecked would
        // still count as an option that can be checked.
        cell->setData(Qt::CheckStateRole, QVariant());
        cell->setData(Qt::AccessibleTextRole, QVariant());
    } else {
        const bool chosen = mark == Mark::Chosen;
        qt::SetCellChecked(cell, chosen, QString::fromStdString(LoadText(chosen ? 1454 : 1455)));
    }
}

}  // namespace nimbrel::admin

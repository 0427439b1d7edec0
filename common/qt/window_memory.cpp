/*
 * Stores a window's geometry, table column widths and current tabs as text settings and puts them
 * back. RememberPlace restores first and then attaches a PlaceSaver, an event filter that calls
 * SavePlace when the window hides or closes. Lists of numbers travel as comma-separated text
 * through Joined and Numbers. Tables, their models and tab widgets must be in place before
 * restoring, because only what is found then gets its values.
 */
#include "common/qt/window_memory.h"

#include "common/settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

namespace nimbrel::qt {

namespace {

// Narrower columns are the hidden ones of the grids: neither saved nor restored.
constexpr int kNarrowestVisibleColumn = 4;

std::string Section(const QWidget* window, const QString& key) {
    return (key.isEmpty() ? window->objectName() : key).toStdString();
}

std::string Read(const std::string& section, const QString& name) {
    return ReadSettingText(section, name.toStdString(), "", kWindowsFile);
}

void Write(const std::string& section, const QString& name, const QString& value) {
    WriteSettingText(section, name.toStdString(), value.toStdString(), kWindowsFile);
}

// One part that is not a number discards the whole list: "10,x,30" gives an empty one. A missing
// setting also gives an empty list, so callers need only compare the count.
QList<int> Numbers(const std::string& text) {
    QList<int> numbers;
    for (const QString& part : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok) return {};
        numbers.push_back(n);
    }
    return numbers;
}

QString Joined(const QList<int>& numbers) {
    QStringList parts;
    for (int n : numbers) parts << QString::number(n);
    return parts.join(',');
}

// A child of the window it watches, so it is destroyed with it and needs no other owner.
class PlaceSaver : public QObject {
public:
    PlaceSaver(QWidget* window, const QString& key) : QObject(window), key_(key) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow()) SavePlace(window, key_);
        // The event is only observed; returning true would keep the window from handling its own
        // hide or close.
        return false;
    }

private:
    QString key_;
};

}  // namespace

void RestorePlace(QWidget* window, const QString& key) {
    const std::string section = Section(window, key);
    const QList<int> g = Numbers(Read(section, "Geometry"));
    if (g.size() == 4) {
        QRect rect(g[0], g[1], std::max(g[2], window->minimumWidth()), std::max(g[3], window->minimumHeight()));
        // The centre decides which screen the window belongs to. When it lies on none, say after a
        // monitor was unplugged, the saved position is dropped and only the size is used.
        if (const QScreen* screen = QGuiApplication::screenAt(rect.center()); screen) {
            const QRect room = screen->availableGeometry();
            // Shrinks to the free area first and grows to the minimum size last, so the minimum
            // wins on a small screen.
            rect.setSize(rect.size().boundedTo(room.size()).expandedTo(window->minimumSize()));
            // Pulls the window back inside. With a free area from 0 to 1919, a window 800 wide
            // saved at 1500 moves to 1119. The inner max keeps the upper bound from falling below
            // the lower one, which std::clamp does not allow.
            rect.moveLeft(std::clamp(rect.left(), room.left(), std::max(room.left(), room.right() - rect.width())));
            rect.moveTop(std::clamp(rect.top(), room.top(), std::max(room.top(), room.bottom() - rect.height())));
            window->move(rect.topLeft());
        }
        window->resize(rect.size());
    }
    for (QTableView* table : window->findChildren<QTableView*>()) {
        if (table->objectName().isEmpty()) continue;
        const QList<int> widths = Numbers(Read(section, table->objectName() + ".Columns"));
        // The widths are matched by position, so a different column count makes them meaningless.
        if (widths.size() != table->model()->columnCount()) continue;
        for (int column = 0; column < widths.size(); ++column)
            if (!table->isColumnHidden(column) && table->columnWidth(column) >= kNarrowestVisibleColumn &&
                widths[column] >= kNarrowestVisibleColumn)
                table->setColumnWidth(column, widths[column]);
    }
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (tabs->objectName().isEmpty()) continue;
        bool ok = false;
        const int index = QString::fromStdString(Read(section, tabs->objectName() + ".Tab")).toInt(&ok);
        // An index that is missing, out of range or of a disabled tab leaves the current tab
        // alone.
        if (ok && index >= 0 && index < tabs->count() && tabs->isTabEnabled(index)) tabs->setCurrentIndex(index);
    }
}

void SavePlace(const QWidget* window, const QString& key) {
    const std::string section = Section(window, key);
    const QRect g = window->geometry();
    Write(section, "Geometry", Joined({g.x(), g.y(), g.width(), g.height()}));
    for (const QTableView* table : window->findChildren<QTableView*>()) {
        if (table->objectName().isEmpty()) continue;
        QList<int> widths;
        // A hidden column is written as 0 to keep its place in the list; restoring skips it as too
        // narrow.
        for (int column = 0; column < table->model()->columnCount(); ++column)
            widths << (table->isColumnHidden(column) ? 0 : table->columnWidth(column));
        Write(section, table->objectName() + ".Columns", Joined(widths));
    }
    for (const QTabWidget* tabs : window->findChildren<QTabWidget*>())
        if (!tabs->objectName().isEmpty()) Write(section, tabs->objectName() + ".Tab", QString::number(tabs->currentIndex()));
}

void RememberPlace(QWidget* window, const QString& key) {
    // Restoring comes first, so the saver cannot overwrite the stored place with the initial one.
    RestorePlace(window, key);
    new PlaceSaver(window, key);
}

}  // namespace nimbrel::qt

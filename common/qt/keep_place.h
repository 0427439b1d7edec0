// Keeps a list's place across a refill by row identity, never by position:
// the current row, the selected rows, the row at the top of the view and,
// when the owner names them, the marks. A row that disappeared is dropped
// (from the marks too); the current row then moves to the next row that is
// still there, else the one before it.
//
//     {
//         KeepPlace place(GridVolumes, KeyColumn(GridVolumes, 1), isMarked, setMarked);
//         ... clear and refill the grid ...
//     }   // restored here (or call Restore() earlier)
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;

namespace nimbrel::qt {

using RowKey = std::function<QString(int row)>;

// The text of one column as the row's identity.
RowKey KeyColumn(const QAbstractItemView* view, int column);

class KeepPlace {
public:
    KeepPlace(QAbstractItemView* view, RowKey key, std::function<bool(int row)> isMarked = {},
              std::function<void(int row, bool marked)> setMarked = {});
    ~KeepPlace();
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

    void Restore();

private:
    int FindFrom(const QStringList& keys, int start) const;
    int RowOf(const QString& key) const;

    QAbstractItemView* view_;
    RowKey key_;
    std::function<bool(int)> isMarked_;
    std::function<void(int, bool)> setMarked_;
    QStringList order_;  // keys in the old order
    int current_ = -1;   // index into order_
    int top_ = -1;       // index into order_
    QSet<QString> selected_;
    QSet<QString> marked_;
    QHash<QString, int> rows_;  // key -> row after the refill
    bool restored_ = false;
};

}  // namespace nimbrel::qt

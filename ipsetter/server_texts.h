// The found servers as rows of text, one per server number: name, Ethernet
// address, IP address and state. It is what the tiles of the main window say
// in words: the find box narrows it and the tiles follow, Copy and Export...
// write it, and the tiles' accessible descriptions come from it.
#pragma once

#include <QObject>
#include <QString>

class QTableWidget;
class QWidget;

namespace nimbrel::qt {
class ListTools;
}

namespace nimbrel::ipsetter {

class ServerTexts : public QObject {
    Q_OBJECT

public:
    enum Column { kName, kEthernet, kAddress, kState, kColumns };

    // The table (objectName grdServers) is a hidden child of parent.
    explicit ServerTexts(QWidget* parent);

    QTableWidget* Table() const { return table_; }
    qt::ListTools& Tools() const { return *tools_; }

    void PutCaptions();
    void Put(int number, const QString& name, const QString& ethernet, const QString& address, bool configured);
    void Clear();
    // False when the find box hides the server.
    bool Shown(int number) const;
    // The server whose row Copy takes when something is selected.
    void Select(int number);
    // "Ethernet address: ..., IP address: ..., State: ..." for a tile.
    QString Description(int number) const;

signals:
    // The find box changed what is shown.
    void filterChanged();

private:
    QString Cell(int number, int column) const;

    QTableWidget* table_;
    qt::ListTools* tools_;
};

}  // namespace nimbrel::ipsetter

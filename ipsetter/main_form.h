// MainForm: the IP setter's one window. Servers that answered are shown as a
// picture with the name and the Ethernet address under it; the toolbar and the
// menus search again, show a server's properties and reboot it. The datagram
// module calls back into it through DatagramWindow.
#pragma once

#include <QMainWindow>

#include <map>
#include <string>
#include <unordered_map>

#include "datagram/steps.h"
#include "ipsetter/found_servers.h"
#include "ipsetter/server_texts.h"
#include "platform/udp_settings.h"
#include "platform/udp_socket.h"

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollBar;
class QTimer;
class QToolButton;

namespace nimbrel::ipsetter {

inline constexpr const char* kProgramTitle = "Tarlow";

class MainForm : public QMainWindow, public datagram::DatagramWindow {
    Q_OBJECT

public:
    explicit MainForm(const platform::DatagramSettings& settings,
                      platform::UdpSocketApi& sockets = platform::SystemUdpSockets(), QWidget* parent = nullptr);
    ~MainForm() override;

    // Start-up: texts, sockets, the first search, the timer. False when the
    // sockets could not be opened; the program then ends.
    bool FormLoad();

    // Called by the datagram dispatcher.
    void AddOrUpdateServer(const datagram::ServerDescription& description) override;
    int FindServerByEthernet(const datagram::EthernetAddress& ethernet) override;
    int FindRowByNumber(int number) override;
    std::string RowServerName(int row) override;
    void ClearServerList() override;
    void QueueFindServers() override;
    void QueueReboot(int row) override;
    // Queues a reboot of the server with this Ethernet address; false when it
    // is no longer in the table (nothing is sent).
    bool QueueRebootOf(const datagram::EthernetAddress& ethernet);
    void EndProgram() override;

    void SelectRow(int row);
    int SelectedRow() const { return selectedRow_; }
    // The Ethernet text shown in a row; empty when there is no such row.
    std::string RowEthernetText(int row) const;
    const FoundServerTable& Servers() const { return servers_; }
    // The servers in words: the find box, Copy and Export... work on it.
    ServerTexts& Texts() { return *texts_; }
    datagram::DatagramStation& Station() { return station_; }
    bool SocketsOpen() const { return station_.socketsOpen; }

    // Event handlers, public so that the properties dialog and tests reach them
    // the way a click does.
    void TimerTCPIP_Timer();
    void c3dFindServers_Click();
    void c3dSetServerProperties_Click();
    void c3dRebootServer_Click();
    void VScrollMain_Change(int value);
    void mnuFILE_EXIT_Click();

signals:
    // The program must end with this exit code (a socket failure).
    void programEnded(int code);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QLabel* picture = nullptr;
        QLabel* name = nullptr;
        QLabel* ethernet = nullptr;
        int number = 0;
        int element = 0;
        // Place on the window, 1 up: the server number, or the place among
        // the servers the find box shows.
        int slot = 0;
    };

    void BuildControls();
    void PutCaptions();
    Row* LoadRow(int number);
    void LayOutRow(Row& row, bool hasAddress);
    void ApplyScrollRule();
    int Columns() const;
    // Lays every row out again: after the find box changed or the area was resized.
    void RelayAll();
    void LayOutArea();
    bool RowKey(Row& row, QKeyEvent* key);
    void ShowRowMenu(const QPoint& globalPos);
    void ScrollToRow(const Row& row);
    void Colour(const Row& row, bool selected);
    int RowOfControl(QObject* control) const;
    void FormUnload();

    datagram::DatagramStation station_;
    FoundServerTable servers_;
    std::map<int, Row> rows_;  // by element number, 1 up
    // Server number -> element, and the highest number shown: the lowest row
    // on the window, which the scroll rule follows.
    std::unordered_map<int, int> elementOfNumber_;
    int lowestSlot_ = 0;
    int lowestElement_ = 0;
    ServerTexts* texts_ = nullptr;
    QWidget* central_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QAction* actProperties_ = nullptr;
    QAction* actReboot_ = nullptr;
    int rowCounter_ = 0;
    int selectedRow_ = -1;
    int fraImagesTop_ = 0;

    QFrame* fraMain_ = nullptr;
    QWidget* fraImages_ = nullptr;
    QScrollBar* vScrollMain_ = nullptr;
    QFrame* ssPanel1_ = nullptr;
    QToolButton* c3dFindServers_ = nullptr;
    QToolButton* c3dSetServerProperties_ = nullptr;
    QToolButton* c3dRebootServer_ = nullptr;
    QLabel* pictureIPComputer_ = nullptr;
    QLabel* pictureNoIPComputer_ = nullptr;
    Row template_;
    QTimer* timerTCPIP_ = nullptr;
    QAction* mnuFile_ = nullptr;
    QAction* mnuFileExit_ = nullptr;
    QAction* mnuFindServers_ = nullptr;
    QAction* mnuProperties_ = nullptr;
    QAction* mnuReboot_ = nullptr;
};

}  // namespace nimbrel::ipsetter

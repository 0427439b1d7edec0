// frmServer: Quillon's main window. One grid row per known server; the
// status cell logs in and out, a logged-in row is the selected server on
// which the toolbar acts. Handlers keep their names and are public so that
// tests reach them the way a click does.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QTableWidget;
class QToolButton;

namespace nimbrel::platform {
class DBusAutomationServer;
}

namespace nimbrel::admin {

class ConsoleLink;
class LoginDialog;

class ServerForm : public QMainWindow {
    Q_OBJECT

public:
    explicit ServerForm(QWidget* parent = nullptr);
    ~ServerForm() override;

    // Start-up after the instance check; false when the program must end
    // (the network layer did not start).
    bool Form_Load();
    // The first activation builds the server list; later ones do nothing.
    void Form_Activate();
    void Form_Unload();

    void grdServerList_Click();
    void grdServerList_DblClick();
    void grdServerList_SelChange();
    void c3dConsole_Click(int member = 0);
    void c3dUser_Click(int member = 0);
    void c3dGroup_Click(int member = 0);
    void c3dOptions_Click();
    void c3dHelp_Click();
    void c3dExit_Click();

    void InitServerListGrid();
    void SetServerListScrollbar();
    void LoadServerCaptions();
    void DisplayServerInfo(std::int16_t index);
    // knownRights: the supervisor answer already known for this login (a
    // refill marking the same server again asks the server nothing).
    void MarkServerGrid(std::int16_t index, std::optional<std::int16_t> knownRights = std::nullopt);
    void DisplayServerList();
    // A new search that keeps the logins, the selected server and the
    // grid's place (F5, and the options' Refresh).
    void RefreshServerList();

    // Grid cursor in the grid's own numbering: row 0 is the heading row.
    void SetCurrentCell(int row, int column);
    int CurrentRow() const;
    int CurrentColumn() const;
    int GridRowCount() const;  // heading row included
    int VisibleRows() const { return visibleRows_; }
    bool FirstActivationPending() const { return firstActivation_; }
    // Picture member shown in a server row's status cell (-1: none), and a cell's text.
    int StatusPictureMember(int row) const;
    QString CellText(int row, int column) const;
    // The label that carries the search progress (the program's status line).
    QLabel* StatusLabel() const;
    // The line with the counts and the time of the last refresh.
    QLabel* CountsLabel() const { return lblCounts_; }
    // What the status line says while no server is chosen.
    static std::string IdleHint();

    // The console link (RemoteConsole); made at load.
    ConsoleLink& Console() { return *console_; }
    // Where Corvane and the help live; the program's folder by default.
    void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
    const std::string& ProgramFolder() const { return programFolder_; }

signals:
    // The program must end (no servers found, exit button, failed start).
    void programEnded(int code);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ShowActiveMembers(bool active);
    void ProtectStartServer();
    // Starts the network layer; false with the reason (when one is known) if it cannot.
    bool LoadNetworkModule(std::string& problem);
    void Form_Resize();
    void EndProgram(int code);
    std::int16_t ServerIndexOfRow(int row) const;
    void SetStatusPicture(int row, int member);
    void SetColumnWidths();
    void SetCellText(int row, int column, const std::string& text);
    void ConnectRow(std::int16_t r);
    void DisconnectRow(std::int16_t r);
    void SetShortcuts();
    void AddRowActions();
    void ShowCounts();
    std::string StatusText(int member) const;

    std::unique_ptr<platform::DBusAutomationServer> bus_;
    std::unique_ptr<ConsoleLink> console_;
    std::unique_ptr<LoginDialog> loginDialog_;  // kept between logins
    std::string programFolder_;
    bool firstActivation_ = false;
    bool unloaded_ = false;
    bool inSelChange_ = false;
    bool filling_ = false;  // DisplayServerList is running
    int visibleRows_ = 0;

    QFrame* panel3D2_ = nullptr;
    QToolButton* c3dConsole_[2] = {};
    QToolButton* c3dUser_[2] = {};
    QToolButton* c3dGroup_[2] = {};
    QToolButton* c3dOptions_ = nullptr;
    QToolButton* c3dHelp_ = nullptr;
    QToolButton* c3dExit_ = nullptr;
    QTableWidget* grdServerList_ = nullptr;
    QLabel* lblServerInfo_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* lblCounts_ = nullptr;
    QString lastRefresh_;
};

}  // namespace nimbrel::admin

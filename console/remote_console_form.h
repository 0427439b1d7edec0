// frmRemoteConsole: the console's one main window, for the one server of
// this process (server table element 1). Toolbar on top, three tabs (server
// information, users, volumes with jukeboxes) and the status panel below.
//
// The class is split over files by responsibility:
//   remote_console_form.cpp   creation, layout, captions, toolbar, tab switch
//   remote_console_load.cpp   load, unload, close, timer and the refresh rules
//   server_info_tab.cpp       the server information tab
//   users_tab.cpp             the users list and its operations
//   reboot.cpp                the reboot button
//   volumes_tab.cpp           the volumes tab (jukeboxes, Mirrorplex, scan,
//                             diagnostics grow from here)
//
// Handlers keep their names and are public, so that the program's other
// windows and the tests "click" them exactly as a user does.
#pragma once

#include <QTime>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QToolButton;

namespace nimbrel::console {

class ConsoleGrid;
class MirrorplexTracker;
class ScanTracker;
class VolumesSide;
}  // namespace nimbrel::console

#include "common/error.h"
#include "netmgt/server_requests.h"

namespace nimbrel::console {

// "4.10" for 4100, "4.10a" for 4101.
std::string VersionText(std::int16_t version);

inline constexpr const char* kFormName = "frmRemoteConsole";
inline constexpr int kTimerIntervalMs = 10000;

class RemoteConsoleForm : public QWidget {
    Q_OBJECT

public:
    explicit RemoteConsoleForm(QWidget* parent = nullptr);
    ~RemoteConsoleForm() override;

    // ---- Properties the automation class sets before the load ----
    void SetServerName(const std::string& name);
    std::string ServerName() const;
    void SetProtocol(std::int16_t protocol);
    void SetUserName(const std::string& name);
    void SetPassword(const std::string& password);
    std::int32_t UserConnectionID = 0;

    // ---- Life cycle ----
    // True when the window is shown and ready; false when it unloaded itself.
    bool Form_Load();
    // Unloads the window (Form_Unload, then hidden for good). Safe to call twice.
    void Unload();
    bool Unloaded() const { return unloaded_; }
    // True while Form_Load runs (it may let the bus deliver a ConsoleTerminate).
    bool Loading() const { return loading_; }
    // The bus is gone: tells the server the console closes (as Close does),
    // unloads, and logs out of the connection the console made itself.
    void CloseWithoutBus();
    // Called once after the unload (the automation class ends the process).
    std::function<void()> onUnloaded;
    // Set by the program: started by automation (the normal case).
    bool startedByAutomation = true;

    // ---- Window members other windows use ----
    std::int16_t RemoteConsoleFillServerInfo();
    // The labels of the information tab for a record (the fill's second half).
    void ShowServerInformation(const ServerInformation& info);
    // Why the last RemoteConsoleFillServerInfo failed, when a transfer failed.
    std::optional<RaisedError> LastInfoError;
    // Reports LastInfoError (if any) through the handler that runs.
    void ThrowInfoError() const;
    // The information fill of the refreshes: a server that stops answering is
    // reported once per outage (at every failure when reportEveryFailure);
    // during an outage the protocol file is opened anew first, so that a
    // server that restarted is followed again. False when it failed.
    bool RefreshServerInformation(bool reportEveryFailure);
    void RemoteConsoleFillUsersList();
    void RemoteConsoleFillVolumesList();
    void RefreshUsersList();
    void RefreshVolumesList();
    void SetConsoleCaptions();
    // Accessible names of the grids and the information values, and the row
    // actions' texts, after the captions of the bank.
    void NameControls();
    // The status line: users, volumes, marks of the tab shown, time of the last refresh.
    void UpdateStatusLine();
    // A list or the information was read anew just now.
    void NoteRefresh();
    QTime LastRefresh;
    void ArrangeToolbarButtons();
    void SetUserButtonsEnabledMode();
    void SetVolumeButtonsEnabledMode();
    void SignUnsignUserItem();
    void TabInformationAutoRefresh();
    std::int32_t MirrorProgressRefreshInterval = 5;

    // ---- Event handlers ----
    void TimerRemoteConsole_Timer();
    void TabRemoteConsole_Click(int previousTab);
    void c3dRefresh_Click();
    void c3dClose_Click();
    void c3dReboot_Click();
    void c3dDisconnect_Click();
    void c3dSendMessage_Click();
    void GridUsers_MouseUp(Qt::MouseButton button, int y);
    void GridUsers_KeyUp(int key);
    void GridUsers_DblClick();

    // ---- Volumes tab: volumes, jukeboxes, Mirrorplex, scan, diagnostics ----
    // (volumes_tab.cpp, jukeboxes_tab.cpp, volume_operations.cpp, volume_dialogs.cpp)
    void GridVolumes_MouseUp(Qt::MouseButton button, int y);
    void GridVolumes_KeyUp(int key);
    void GridVolumes_DblClick();
    void SignUnsignVolumeItem();
    void c3dDismount_Click();
    void c3dReplace_Click();
    void c3dRename_Click();
    void c3dMirror_Click();
    void GridJukeboxes_MouseUp(Qt::MouseButton button, int y);
    void GridJukeboxes_KeyUp(int key);
    void SetJukeboxGridInitializationProperties();
    void RemoteConsoleFillJukeboxesList();
    void SetJukeboxButtonsEnabledMode();
    void SignUnsignJukeboxItem();
    std::int16_t HandleJukeboxAccordingToScreens(std::int16_t jukeboxNumber);
    void c3dMount_Click();
    void c3dScan_Click();
    void c3dDiagnostics_Click();
    void DisplayMirrorplexProgressBar(bool firstCalling = false);
    void FinishMirroringProcess();
    MirrorplexTracker& Mirrorplex();
    ScanTracker& Scan();
    // What the volumes tab's dialogs see of this window (VolumesHost).
    VolumesSide& Volumes();
    bool MountInProgress = false;

    // ---- Window state (the public variables of the window) ----
    std::int16_t NumOfJukeboxes = 0;
    std::int16_t NumberOfSelectedUsers = 0;
    std::int16_t NumberOfSelectedVolumes = 0;
    std::int16_t NumberOfSelectedJukeboxes = 0;
    std::int16_t FoundedUsersCounter = 0;
    std::int16_t FoundedVolumesCounter = 0;
    bool UsersListStale = true;
    bool VolumesListStale = true;
    bool JukeboxesListStale = true;
    std::int32_t LastEventCount = 0;
    bool MirrorplexInProgress = false;
    std::int32_t SecondsSinceRefresh = 0;
    std::int32_t ServerRefreshRate = 180;
    bool ConsoleReady = false;
    std::int32_t MirrorProgressSeconds = 0;
    std::int32_t ScanProgressSeconds = 0;
    std::vector<std::int16_t> SelectedJukeboxesIndexesCollection;

    // ---- Controls (also found by objectName) ----
    QTabWidget* tabRemoteConsole = nullptr;
    QFrame* p3dToolBar = nullptr;
    QFrame* p3dStatusLines = nullptr;
    QPlainTextEdit* TextStatusLines = nullptr;
    QLabel* lblConsoleStatus = nullptr;
    QTimer* TimerRemoteConsole = nullptr;
    QToolButton* c3dRefresh = nullptr;
    QToolButton* c3dReboot = nullptr;
    QToolButton* c3dRename = nullptr;
    QToolButton* c3dSendMessage = nullptr;
    QToolButton* c3dMount = nullptr;
    QToolButton* c3dDisconnect = nullptr;
    QToolButton* c3dMirror = nullptr;
    QToolButton* c3dDismount = nullptr;
    QToolButton* c3dReplace = nullptr;
    QToolButton* c3dScan = nullptr;
    QToolButton* c3dDiagnostics = nullptr;
    QToolButton* c3dClose = nullptr;
    ConsoleGrid* GridUsers = nullptr;
    ConsoleGrid* GridVolumes = nullptr;
    ConsoleGrid* GridJukeboxes = nullptr;
    QWidget* tabInformation = nullptr;
    QWidget* tabUsers = nullptr;
    QWidget* tabVolumes = nullptr;

    // A label of the information tab by its objectName.
    QLabel* InfoLabel(const char* name) const;

    static constexpr int kTabInformation = 0;
    static constexpr int kTabUsers = 1;
    static constexpr int kTabVolumes = 2;
    // GridJukeboxes' designed height; its rows may ask for more.
    static constexpr int kJukeboxGridHeight = 1020;

signals:
    // The window has unloaded (after onUnloaded ran).
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Minimum size: the designed size, or more when the captions need it.
    void FitMinimumSize();
    QHBoxLayout* toolbarLayout_ = nullptr;
    void BuildToolbar();
    void BuildInformationTab();
    void BuildUsersTab();
    void BuildVolumesTab();
    void Form_Unload();
    bool ConnectOrAskForUser();
    void SetOperationButtonsForTab(int tab);
    void RefreshMirrorProgressAcomulator();
    void ScanJukeboxShelvesRefresh();

    // Volumes tab (volume_dialogs.cpp): the trackers and the face the dialogs use.
    friend class VolumesSide;
    void WireVolumesTab();
    void CloseVolumeWindowsForUnload();
    void LayOutVolumeGrids();
    void RefreshAfterMirrorplex();
    bool DismountSingleVolume(int row);
    bool ReplaceSingleVolume(std::int16_t volumeNumber, int row);
    int TargetVolumeRow(bool* stop) const;
    bool VolumeRowIsFree(int row) const;
    bool VolumeRowIsCopying(int row) const;
    bool VolumeRowShowsACopy(int row) const;
    void FitJukeboxGridToItsRows();
    void UnmarkCopyingRows();
    VolumesSide* volumesSide_ = nullptr;
    int volumeGridsTop_ = -1;

    bool ReopenProtocolFile();
    bool serverOut_ = false;  // the last refresh found the server not answering

    bool unloaded_ = false;
    bool loading_ = false;
    int currentTab_ = 0;
};

}  // namespace nimbrel::console

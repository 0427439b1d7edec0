#include "console/remote_console_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>

#include "common/helpers.h"
#include "common/qt/qt_ui.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "console/console_grid.h"
#include "console/handler.h"
#include "console/pictures.h"
#include "console/twips.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/console_connect.h"

namespace nimbrel::console {

namespace {

constexpr int kFormWidth = 10455;
constexpr int kToolbarHeight = 840;
constexpr int kButtonWidth = 1035;
constexpr int kTabHeight = 3855;
constexpr int kStatusHeight = 795;
constexpr int kGridWidth = 10335;
constexpr int kGridHeight = 3435;
constexpr int kJukeboxGridHeight = 1020;

QToolButton* MakeButton(QWidget* parent, const char* name, const char* caption, ToolPicture picture, int left) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(ToolbarIcon(picture));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setGeometry(Px(left), 0, Px(kButtonWidth), Px(kToolbarHeight));
    return b;
}

}  // namespace

RemoteConsoleForm::RemoteConsoleForm(QWidget* parent) : QWidget(parent) {
    setObjectName(kFormName);
    // Creation: defaults, the one-element server table, the two rates.
    ConsoleReady = false;
    UsersListStale = VolumesListStale = JukeboxesListStale = true;
    MirrorplexInProgress = false;
    SecondsSinceRefresh = 0;
    ServerStructure.assign(2, ServerStructureElement{});
    ServerCount = 1;
    ServerRefreshRate = ReadSettingInt("Init", "ServerRefreshRate", 180, "mavren.ini");
    MirrorProgressRefreshInterval = ReadSettingInt("Init", "MirroringRefreshRate", 5, "mavren.ini");
    BuildControls();
}

RemoteConsoleForm::~RemoteConsoleForm() = default;

void RemoteConsoleForm::BuildControls() {
    setWindowTitle("Server :");
    setWindowIcon(ConsoleIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const int width = Px(kFormWidth);
    const int height = Px(kToolbarHeight) + Px(kTabHeight) + Px(kStatusHeight);
    setFixedSize(width, height);

    TimerRemoteConsole = new QTimer(this);
    TimerRemoteConsole->setObjectName("TimerRemoteConsole");
    TimerRemoteConsole->setInterval(kTimerIntervalMs);
    connect(TimerRemoteConsole, &QTimer::timeout, this, &RemoteConsoleForm::TimerRemoteConsole_Timer);

    BuildToolbar();

    tabRemoteConsole = new QTabWidget(this);
    tabRemoteConsole->setObjectName("tabRemoteConsole");
    tabRemoteConsole->setGeometry(0, Px(kToolbarHeight), width, Px(kTabHeight));
    tabInformation = new QWidget;
    tabInformation->setObjectName("tabInformation");
    tabUsers = new QWidget;
    tabUsers->setObjectName("tabUsers");
    tabVolumes = new QWidget;
    tabVolumes->setObjectName("tabVolumes");
    tabRemoteConsole->addTab(tabInformation, "&Server Information");
    tabRemoteConsole->addTab(tabUsers, "&Users List");
    tabRemoteConsole->addTab(tabVolumes, "&Volumes List");
    BuildInformationTab();
    BuildUsersTab();
    BuildVolumesTab();
    connect(tabRemoteConsole, &QTabWidget::currentChanged, this, [this](int) {
        const int previous = currentTab_;
        currentTab_ = tabRemoteConsole->currentIndex();
        TabRemoteConsole_Click(previous);
    });

    p3dStatusLines = new QFrame(this);
    p3dStatusLines->setObjectName("p3dStatusLines");
    p3dStatusLines->setFrameShape(QFrame::Panel);
    p3dStatusLines->setFrameShadow(QFrame::Raised);
    p3dStatusLines->setGeometry(0, height - Px(kStatusHeight), width, Px(kStatusHeight));
    TextStatusLines = new QPlainTextEdit(p3dStatusLines);
    TextStatusLines->setObjectName("TextStatusLines");
    TextStatusLines->setReadOnly(true);
    TextStatusLines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextStatusLines->setGeometry(4, 4, width - 8, Px(kStatusHeight) - 8);
}

void RemoteConsoleForm::BuildToolbar() {
    p3dToolBar = new QFrame(this);
    p3dToolBar->setObjectName("p3dToolBar");
    p3dToolBar->setFrameShape(QFrame::NoFrame);
    p3dToolBar->setGeometry(0, 0, Px(kFormWidth), Px(kToolbarHeight));
    c3dRefresh = MakeButton(p3dToolBar, "c3dRefresh", "Refresh", ToolPicture::Refresh, 0);
    c3dReboot = MakeButton(p3dToolBar, "c3dReboot", "Reboot", ToolPicture::Reboot, 1020);
    c3dRename = MakeButton(p3dToolBar, "c3dRename", "Rename", ToolPicture::Rename, 2160);
    c3dSendMessage = MakeButton(p3dToolBar, "c3dSendMessage", "Message", ToolPicture::Message, 2160);
    c3dMount = MakeButton(p3dToolBar, "c3dMount", "Mount", ToolPicture::Mount, 3180);
    c3dDisconnect = MakeButton(p3dToolBar, "c3dDisconnect", "Disconnect", ToolPicture::Disconnect, 3180);
    c3dMirror = MakeButton(p3dToolBar, "c3dMirror", "Mirrorplex", ToolPicture::Mirror, 4200);
    c3dDismount = MakeButton(p3dToolBar, "c3dDismount", "Dismount", ToolPicture::Dismount, 5220);
    c3dReplace = MakeButton(p3dToolBar, "c3dReplace", "Replace", ToolPicture::Replace, 6240);
    c3dScan = MakeButton(p3dToolBar, "c3dScan", "Scan", ToolPicture::Scan, 7260);
    c3dDiagnostics = MakeButton(p3dToolBar, "c3dDiagnostics", "Diagnostics", ToolPicture::Diagnostics, 8280);
    c3dClose = MakeButton(p3dToolBar, "c3dClose", "Close", ToolPicture::Close, 9420);
    c3dMount->hide();
    c3dReplace->hide();
    c3dScan->hide();
    connect(c3dRefresh, &QToolButton::clicked, this, &RemoteConsoleForm::c3dRefresh_Click);
    connect(c3dReboot, &QToolButton::clicked, this, &RemoteConsoleForm::c3dReboot_Click);
    connect(c3dClose, &QToolButton::clicked, this, &RemoteConsoleForm::c3dClose_Click);
    connect(c3dDisconnect, &QToolButton::clicked, this, &RemoteConsoleForm::c3dDisconnect_Click);
    connect(c3dSendMessage, &QToolButton::clicked, this, &RemoteConsoleForm::c3dSendMessage_Click);
}

void RemoteConsoleForm::BuildUsersTab() {
    GridUsers = new ConsoleGrid("GridUsers", MarkColumn::Yes, tabUsers);
    GridUsers->setGeometry(Px(60), Px(360) - tabRemoteConsole->tabBar()->sizeHint().height(), Px(kGridWidth),
                           Px(kGridHeight));
    connect(GridUsers, &ConsoleGrid::mouseUp, this, &RemoteConsoleForm::GridUsers_MouseUp);
    connect(GridUsers, &ConsoleGrid::keyUp, this, &RemoteConsoleForm::GridUsers_KeyUp);
    connect(GridUsers, &ConsoleGrid::activated, this, &RemoteConsoleForm::GridUsers_DblClick);
}

void RemoteConsoleForm::BuildVolumesTab() {
    const int top = Px(360) - tabRemoteConsole->tabBar()->sizeHint().height();
    GridJukeboxes = new ConsoleGrid("GridJukeboxes", MarkColumn::Yes, tabVolumes);
    GridJukeboxes->setGeometry(Px(60), top, Px(kGridWidth), Px(kJukeboxGridHeight));
    GridJukeboxes->hide();
    GridVolumes = new ConsoleGrid("GridVolumes", MarkColumn::Yes, tabVolumes);
    GridVolumes->setGeometry(Px(60), top, Px(kGridWidth), Px(kGridHeight));
    WireVolumesTab();
}

void RemoteConsoleForm::SetServerName(const std::string& name) { ServerStructure[1].ServerName = name; }
std::string RemoteConsoleForm::ServerName() const {
    return ServerStructure.size() > 1 ? ServerStructure[1].ServerName : std::string();
}
void RemoteConsoleForm::SetProtocol(std::int16_t protocol) { ServerStructure[1].Protocol = protocol; }
void RemoteConsoleForm::SetUserName(const std::string& name) { ConsoleUserName = name; }
void RemoteConsoleForm::SetPassword(const std::string& password) { ConsolePassword = password; }

std::string VersionText(std::int16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", (version / 10) / 100.0);
    std::string result = text;
    const int letter = version % 10;
    if (letter > 0) result += static_cast<char>('a' + letter - 1);
    return result;
}

void RemoteConsoleForm::SetConsoleCaptions() {
    TraceScope trace(kFormName, "SetConsoleCaptions");
    std::int16_t state = 3;
    std::int32_t id = UserConnectionID;
    NetMgtRemoteConsole(1, id, state);
    const ServerInformation& info = LastServerInformation;
    std::string name = info.Name;
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string caption = LoadText(1536, {{"|1", name}, {"|2", VersionText(info.Version)}});
    if (info.Features & 1) caption += LoadText(1537);
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    const QString t0 = QString::fromStdString(LoadText(1538)), t1 = QString::fromStdString(LoadText(1539)),
                  t2 = QString::fromStdString(LoadText(1540));
    if (!t0.isEmpty()) tabRemoteConsole->setTabText(kTabInformation, t0);
    if (!t1.isEmpty()) tabRemoteConsole->setTabText(kTabUsers, t1);
    if (!t2.isEmpty()) tabRemoteConsole->setTabText(kTabVolumes, t2);
    const std::pair<QWidget*, int> buttons[] = {
        {c3dRefresh, 1541}, {c3dReboot, 1542}, {c3dRename, 1543},  {c3dMirror, 1544},      {c3dMount, 1545},
        {c3dDismount, 1546}, {c3dClose, 258},  {c3dReplace, 1547}, {c3dScan, 1548},        {c3dDiagnostics, 1549},
        {c3dDisconnect, 1550}, {c3dSendMessage, 1551}};
    for (const auto& [w, id] : buttons) ApplyCaption(w, id);
    const std::pair<const char*, int> labels[] = {
        {"fraResources", 1552}, {"lblUsers", 1553}, {"lblConnectedUsersCaption", 1554},
        {"lblMaxUsersCaption", 1555}, {"lblVolumes", 1556}, {"lblMountedVolumesCaption", 1557},
        {"lblMaxVolumesCaption", 1555}, {"lblCache", 1558}, {"lblCacheSizeCaption", 1559},
        {"lblCacheReadsCaption", 1560}, {"lblCacheHitsCaption", 1561}, {"fraProtocols", 1562},
        {"lblTcpipCaption", 1563}, {"lblMaskCaption", 1564}, {"lblRouterCaption", 1565}, {"lblWeb", 1566},
        {"lblMicrosoft", 1567}, {"lblSmbNameCaption", 1568}, {"lblDomainCaption", 1569},
        {"lblSmbSecurityServer", 1570}, {"lblIPX", 1571}, {"lblNetware", 1572}, {"lblNcpNameCaption", 1568},
        {"lblNcpSecurityServer", 1570}, {"lblServerUpTimeCaption", 1573}};
    for (const auto& [name, id] : labels) ApplyCaption(findChild<QWidget*>(name), id);
}

void RemoteConsoleForm::ArrangeToolbarButtons() {
    TraceScope trace(kFormName, "ArrangeToolbarButtons");
    const int w = c3dDismount->width();
    const int start = c3dReboot->x() + w + Px(120);
    std::vector<QToolButton*> order;
    if (NumOfJukeboxes > 0)
        order = {c3dRename, c3dMirror, c3dMount, c3dDismount, c3dReplace, c3dScan, c3dDiagnostics};
    else
        order = {c3dRename, c3dMirror, c3dDismount};
    int x = start;
    for (auto* b : order) {
        b->move(x, 0);
        x += w;
    }
    c3dSendMessage->move(start, 0);
    c3dDisconnect->move(start + w, 0);
    c3dRefresh->move(0, 0);
    c3dReboot->move(c3dRefresh->x() + c3dRefresh->width() - 1, 0);
    c3dClose->move(p3dToolBar->width() - c3dClose->width(), 0);
}

void RemoteConsoleForm::SetOperationButtonsForTab(int tab) {
    const bool users = tab == kTabUsers, volumes = tab == kTabVolumes, jukes = NumOfJukeboxes > 0;
    c3dSendMessage->setVisible(users);
    c3dDisconnect->setVisible(users);
    c3dRename->setVisible(volumes);
    c3dDismount->setVisible(volumes);
    c3dMirror->setVisible(volumes);
    c3dMount->setVisible(volumes && jukes);
    c3dScan->setVisible(volumes && jukes);
    c3dReplace->setVisible(volumes && jukes);
    c3dDiagnostics->setVisible(volumes && jukes);
}

void RemoteConsoleForm::TabRemoteConsole_Click(int) {
    EnterBusy();
    RunHandler(kFormName, "TabRemoteConsole_Click", [this] {
        const int tab = tabRemoteConsole->currentIndex();
        SetOperationButtonsForTab(tab);
        if (tab == kTabUsers) {
            if (UsersListStale) {
                RemoteConsoleFillServerInfo();
                RefreshUsersList();
            }
        } else if (tab == kTabVolumes) {
            if (VolumesListStale || JukeboxesListStale) {
                RemoteConsoleFillServerInfo();
                RefreshVolumesList();
            }
        }
    }, [] { LeaveBusy(); });
}

QLabel* RemoteConsoleForm::InfoLabel(const char* name) const { return findChild<QLabel*>(name); }

void RemoteConsoleForm::closeEvent(QCloseEvent* event) {
    // The window's close box closes the console as the Close button does.
    if (!unloaded_) {
        event->ignore();
        c3dClose_Click();
        return;
    }
    event->accept();
}

}  // namespace nimbrel::console

#include "console/remote_console_form.h"

#include <QCloseEvent>
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/helpers.h"
#include "common/qt/list_tools.h"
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

// Ids in the text bank, read with LoadText.
constexpr int kTextStatusLine = 1711;
constexpr int kTextJukeboxes = 1712;
constexpr int kTextStatusLines = 1713;

// Removes every '&', since the result is used for accessible names, where a shortcut marker has no
// place.
QString Caption(int id) { return QString::fromStdString(LoadText(id)).remove('&'); }

// The parent owns the button. The object name matters beyond lookup: RowAction derives its
// action's name from it.
QToolButton* MakeButton(QWidget* parent, const char* name, const char* caption, ToolPicture picture, int left) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(ToolbarIcon(picture));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::StrongFocus);
    // The left edge is only a starting place, because the toolbar's layout positions the button
    // once it takes effect.
    b->setGeometry(Px(left), 0, Px(kButtonWidth), Px(kToolbarHeight));
    // The designed size is the least; a longer caption (another bank, a larger font) widens the button.
    b->setMinimumSize(Px(kButtonWidth), Px(kToolbarHeight));
    // Minimum lets the layout widen the button but not squeeze it below its size hint; the height
    // stays fixed.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

// A grid's row action for its context menu: the toolbar button's, when the button could be clicked.
QAction* RowAction(QToolButton* button) {
    // The button is the action's parent, which deletes the action with it and lets NameControls
    // find the button again through parent().
    auto* action = new QAction(button->text(), button);
    // NameControls recognises row actions by this "Action" suffix; with another ending their texts
    // would no longer follow the captions.
    action->setObjectName(button->objectName() + "Action");
    QObject::connect(action, &QAction::triggered, button, [button] {
        // Qt's click() does nothing on a disabled button but still fires on a hidden one, so the
        // visibility test is what stops, for example, a jukebox operation when its button isn't
        // offered.
        if (button->isVisible() && button->isEnabled()) button->click();
    });
    return action;
}

}  // namespace

RemoteConsoleForm::RemoteConsoleForm(QWidget* parent) : QWidget(parent) {
    setObjectName(kFormName);
    // Creation: defaults, the one-element server table, the two rates.
    ConsoleReady = false;
    // With the three flags set, the first visit to the users or volumes tab reads its data from
    // the server.
    UsersListStale = VolumesListStale = JukeboxesListStale = true;
    MirrorplexInProgress = false;
    SecondsSinceRefresh = 0;
    // Two elements for one server: index 0 is a filler and index 1 is the server, which the
    // setters below write without a range check. The table isn't a member, so constructing another
    // window clears it as well.
    ServerStructure.assign(2, ServerStructureElement{});
    ServerCount = 1;
    ServerRefreshRate = ReadSettingInt("Init", "ServerRefreshRate", 180, "mavren.ini");
    MirrorProgressRefreshInterval = ReadSettingInt("Init", "MirroringRefreshRate", 5, "mavren.ini");
    BuildControls();
}

RemoteConsoleForm::~RemoteConsoleForm() = default;

// The order matters. The toolbar comes before the tabs because their context menus are made from
// its buttons, and the grids and the status label must exist before UpdateStatusLine reads them.
void RemoteConsoleForm::BuildControls() {
    setWindowTitle("Server :");
    setWindowIcon(ConsoleIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    const int width = Px(kFormWidth);
    // Each part is converted on its own and then added, so rounding in Px can't make the window
    // differ from the sum of its parts.
    const int height = Px(kToolbarHeight) + Px(kTabHeight) + Px(kStatusHeight);
    // The designed size is the default and the least; the window resizes and the grids take the room.
    resize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A QTimer is created stopped; this only sets its interval and its handler.
    TimerRemoteConsole = new QTimer(this);
    TimerRemoteConsole->setObjectName("TimerRemoteConsole");
    TimerRemoteConsole->setInterval(kTimerIntervalMs);
    connect(TimerRemoteConsole, &QTimer::timeout, this, &RemoteConsoleForm::TimerRemoteConsole_Timer);

    BuildToolbar();
    layout->addWidget(p3dToolBar);

    tabRemoteConsole = new QTabWidget(this);
    tabRemoteConsole->setObjectName("tabRemoteConsole");
    tabRemoteConsole->setGeometry(0, Px(kToolbarHeight), width, Px(kTabHeight));
    tabInformation = new QWidget;
    tabInformation->setObjectName("tabInformation");
    tabUsers = new QWidget;
    tabUsers->setObjectName("tabUsers");
    tabVolumes = new QWidget;
    tabVolumes->setObjectName("tabVolumes");
    // The order of the addTab calls must match kTabInformation, kTabUsers and kTabVolumes (0, 1,
    // 2), which are used as tab indexes throughout.
    tabRemoteConsole->addTab(tabInformation, "&Server Information");
    tabRemoteConsole->addTab(tabUsers, "&Users List");
    tabRemoteConsole->addTab(tabVolumes, "&Volumes List");
    layout->addWidget(tabRemoteConsole, 1);
    BuildInformationTab();
    BuildUsersTab();
    BuildVolumesTab();
    // Connected only after the pages are added and filled: adding the first page moves the index
    // from -1 to 0 and emits currentChanged, which would run the handler before the grids exist.
    connect(tabRemoteConsole, &QTabWidget::currentChanged, this, [this](int) {
        // Qt's signal carries only the new index, so the one being left is remembered in
        // currentTab_.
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
    // The text area alone takes the designed panel height less two 4 pixel margins. The label
    // below it and the 2 pixel gap come on top, so the panel needs more than kStatusHeight, which
    // FitMinimumSize picks up from the layout.
    TextStatusLines->setFixedHeight(Px(kStatusHeight) - 8);
    p3dStatusLines->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TextStatusLines->setAccessibleName(Caption(kTextStatusLines));
    lblConsoleStatus = new QLabel(p3dStatusLines);
    lblConsoleStatus->setObjectName("lblConsoleStatus");
    auto* status = new QVBoxLayout(p3dStatusLines);
    status->setContentsMargins(4, 4, 4, 4);
    status->setSpacing(2);
    status->addWidget(TextStatusLines);
    status->addWidget(lblConsoleStatus);
    layout->addWidget(p3dStatusLines);
    // The jukebox grid isn't connected here, as the status line doesn't count its marks.
    connect(GridUsers, &ConsoleGrid::marksChanged, this, &RemoteConsoleForm::UpdateStatusLine);
    connect(GridVolumes, &ConsoleGrid::marksChanged, this, &RemoteConsoleForm::UpdateStatusLine);
    UpdateStatusLine();
    FitMinimumSize();
}

// Needs the window's layout and p3dToolBar to exist. Runs again after each change of captions or
// of visible buttons, since hidden buttons take no room in a layout and the needed width changes
// with them.
void RemoteConsoleForm::FitMinimumSize() {
    const QSize part(Px(kFormWidth), Px(kToolbarHeight) + Px(kTabHeight) + Px(kStatusHeight));
    // A button is never narrower than its caption and picture need.
    for (QToolButton* b : p3dToolBar->findChildren<QToolButton*>())
        b->setMinimumWidth(std::max(Px(kButtonWidth), b->sizeHint().width()));
    // Drops the cached sizes, so that the next line measures the new button widths.
    layout()->invalidate();
    // Takes the larger value in each direction: a design of 700 by 370 against a need of 760 by
    // 350 gives 760 by 370.
    const QSize least = layout()->totalMinimumSize().expandedTo(part);
    setMinimumSize(least);
    // The window only grows here; a size the user has made larger is kept.
    if (width() < least.width() || height() < least.height()) resize(size().expandedTo(least));
}

// Rows() counts one row beyond the entries, so a grid reporting 5 rows shows as 4. The information
// tab shows 0 marks, and the time is "-" until NoteRefresh has run once, because a default QTime
// is invalid.
void RemoteConsoleForm::UpdateStatusLine() {
    const int tab = tabRemoteConsole->currentIndex();
    const int marked = tab == kTabUsers ? GridUsers->MarkedCount() : tab == kTabVolumes ? GridVolumes->MarkedCount() : 0;
    const std::string time = LastRefresh.isValid() ? LastRefresh.toString("HH:mm:ss").toStdString() : std::string("-");
    lblConsoleStatus->setText(QString::fromStdString(
        LoadText(kTextStatusLine, {{"|1", std::to_string(GridUsers->Rows() - 1)},
                                   {"|2", std::to_string(GridVolumes->Rows() - 1)},
                                   {"|3", std::to_string(marked)},
                                   {"|4", time}})));
}

// Keeps the local time of day without a date. Call it after the new data is in the grids, as it
// recounts their rows at once.
void RemoteConsoleForm::NoteRefresh() {
    LastRefresh = QTime::currentTime();
    UpdateStatusLine();
}

// Some buttons share a left edge, such as Rename and Message at 2160 or Mount and Disconnect at
// 3180. They belong to different tabs, and SetOperationButtonsForTab doesn't show both of such a
// pair.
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
    // An explicit hide() outlasts showing the parent, so these three stay away until
    // SetOperationButtonsForTab finds a jukebox.
    c3dMount->hide();
    c3dReplace->hide();
    c3dScan->hide();
    toolbarLayout_ = new QHBoxLayout(p3dToolBar);
    toolbarLayout_->setContentsMargins(0, 0, 0, 0);
    toolbarLayout_->setSpacing(0);
    p3dToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Needs the layout made just above and the finished buttons; from here on the layout decides
    // the order.
    ArrangeToolbarButtons();
    connect(c3dRefresh, &QToolButton::clicked, this, &RemoteConsoleForm::c3dRefresh_Click);
    // F5 refreshes as the button does, whatever the button's caption is in the bank.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setObjectName("shortcutRefresh");
    // A shortcut works across the whole window by default, so F5 also acts while a grid has the
    // focus. Going through the button keeps one path and ignores the key while Refresh is
    // unavailable.
    connect(f5, &QShortcut::activated, this, [this] {
        if (c3dRefresh->isVisible() && c3dRefresh->isEnabled()) c3dRefresh->click();
    });
    connect(c3dReboot, &QToolButton::clicked, this, &RemoteConsoleForm::c3dReboot_Click);
    connect(c3dClose, &QToolButton::clicked, this, &RemoteConsoleForm::c3dClose_Click);
    connect(c3dDisconnect, &QToolButton::clicked, this, &RemoteConsoleForm::c3dDisconnect_Click);
    connect(c3dSendMessage, &QToolButton::clicked, this, &RemoteConsoleForm::c3dSendMessage_Click);
}

void RemoteConsoleForm::BuildUsersTab() {
    GridUsers = new ConsoleGrid("GridUsers", MarkColumn::Yes, tabUsers);
    // 360 is measured from the top of the tab control, but the grid's parent is the page below the
    // tab bar, so the bar's height is taken off. With 24 pixels against a bar of 22, the grid
    // starts at 2. The layout below then takes over.
    GridUsers->setGeometry(Px(60), Px(360) - tabRemoteConsole->tabBar()->sizeHint().height(), Px(kGridWidth),
                           Px(kGridHeight));
    auto* tools = new qt::ListTools(GridUsers);
    // Uses buttons made by BuildToolbar, so the toolbar must be built first.
    tools->AddRowAction(RowAction(c3dDisconnect));
    tools->AddRowAction(RowAction(c3dSendMessage));
    GridUsers->EnableHeaderSort();
    auto* layout = new QVBoxLayout(tabUsers);
    layout->setContentsMargins(Px(60), Px(60), Px(60), Px(60));
    layout->addWidget(tools->FilterBox());
    // Stretch 1 gives the grid the spare height, while the filter box keeps its own.
    layout->addWidget(GridUsers, 1);
    connect(GridUsers, &ConsoleGrid::mouseUp, this, &RemoteConsoleForm::GridUsers_MouseUp);
    connect(GridUsers, &ConsoleGrid::keyUp, this, &RemoteConsoleForm::GridUsers_KeyUp);
    connect(GridUsers, &ConsoleGrid::activated, this, &RemoteConsoleForm::GridUsers_DblClick);
}

// Both grids start at the same top because the jukebox grid is hidden at first. The layout gives a
// hidden widget no room, so the volumes fill the page until jukeboxes are shown.
void RemoteConsoleForm::BuildVolumesTab() {
    const int top = Px(360) - tabRemoteConsole->tabBar()->sizeHint().height();
    GridJukeboxes = new ConsoleGrid("GridJukeboxes", MarkColumn::Yes, tabVolumes);
    GridJukeboxes->setGeometry(Px(60), top, Px(kGridWidth), Px(kJukeboxGridHeight));
    GridJukeboxes->hide();
    GridVolumes = new ConsoleGrid("GridVolumes", MarkColumn::Yes, tabVolumes);
    GridVolumes->setGeometry(Px(60), top, Px(kGridWidth), Px(kGridHeight));
    // Once shown, the jukebox grid keeps this height, and the volumes grid below gives up the room
    // and takes the resizing.
    GridJukeboxes->setFixedHeight(Px(kJukeboxGridHeight));
    GridJukeboxes->horizontalHeader()->setStretchLastSection(true);
    auto* jukeboxTools = new qt::ListTools(GridJukeboxes);
    jukeboxTools->AddRowAction(RowAction(c3dMount));
    jukeboxTools->AddRowAction(RowAction(c3dScan));
    jukeboxTools->AddRowAction(RowAction(c3dDiagnostics));
    // Only the volumes list gets sorting and a visible filter box; the jukebox list has row
    // actions alone.
    auto* tools = new qt::ListTools(GridVolumes);
    for (QToolButton* b : {c3dDismount, c3dRename, c3dMirror, c3dReplace}) tools->AddRowAction(RowAction(b));
    GridVolumes->EnableHeaderSort();
    auto* layout = new QVBoxLayout(tabVolumes);
    layout->setContentsMargins(Px(60), Px(60), Px(60), Px(60));
    layout->addWidget(GridJukeboxes);
    layout->addWidget(tools->FilterBox());
    layout->addWidget(GridVolumes, 1);
    // Called last, when both grids, their tools and the layout are in place.
    WireVolumesTab();
}

// Relies on the constructor having sized the table to two elements, as does SetProtocol; there is
// no bounds check.
void RemoteConsoleForm::SetServerName(const std::string& name) { ServerStructure[1].ServerName = name; }
// Unlike the setters, this tolerates a table without element 1 and returns an empty name.
std::string RemoteConsoleForm::ServerName() const {
    return ServerStructure.size() > 1 ? ServerStructure[1].ServerName : std::string();
}
void RemoteConsoleForm::SetProtocol(std::int16_t protocol) { ServerStructure[1].Protocol = protocol; }
// User name and password go to variables outside the class, so they aren't tied to this window's
// lifetime.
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

// Texts from the bank replace the ones set while building. An empty title or tab text is skipped,
// so the earlier one stays instead of going blank.
void RemoteConsoleForm::SetConsoleCaptions() {
    TraceScope trace(kFormName, "SetConsoleCaptions");
    std::int16_t state = 3;
    // A copy is passed, so UserConnectionID keeps its value whatever the call does with its
    // argument.
    std::int32_t id = UserConnectionID;
    NetMgtRemoteConsole(1, id, state);
    const ServerInformation& info = LastServerInformation;
    std::string name = info.Name;
    // Trims spaces only: in "  SRV1 " the first kept character is at 2 and the last at 5, so 5 - 2
    // + 1 = 4 characters remain. A name of nothing but spaces becomes empty, which also avoids
    // substr with npos.
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string caption = LoadText(1536, {{"|1", name}, {"|2", VersionText(info.Version)}});
    // Only the lowest bit of Features is tested; when set, a further text is added to the title.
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
    // Labels are looked up by objectName, so a rename on one side isn't caught by the compiler.
    // Some ids appear twice, as 1555 for both maximum captions.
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
    // Must stay last, because it copies the button, tab and label texts set above.
    NameControls();
}

void RemoteConsoleForm::NameControls() {
    // The row actions of the context menus follow their buttons' captions.
    for (QAction* action : findChildren<QAction*>())
        if (auto* button = qobject_cast<QToolButton*>(action->parent()); button && action->objectName().endsWith("Action"))
            action->setText(button->text());
    // The tab text can carry an '&' shortcut marker, which shouldn't be part of the spoken name.
    GridUsers->setAccessibleName(tabRemoteConsole->tabText(kTabUsers).remove('&'));
    GridVolumes->setAccessibleName(tabRemoteConsole->tabText(kTabVolumes).remove('&'));
    GridJukeboxes->setAccessibleName(Caption(kTextJukeboxes));
    TextStatusLines->setAccessibleName(Caption(kTextStatusLines));
    // Each value is read out by its caption (and the group of rows it belongs to).
    const struct {
        const char* value;
        const char* caption;
        // Null when the caption is clear without a group.
        const char* group;
    } values[] = {
        {"lblConnectedUsers", "lblConnectedUsersCaption", "lblUsers"},
        {"lblMaxUsers", "lblMaxUsersCaption", "lblUsers"},
        {"lblMountedVolumes", "lblMountedVolumesCaption", "lblVolumes"},
        {"lblMaxVolumes", "lblMaxVolumesCaption", "lblVolumes"},
        {"lblCacheSize", "lblCacheSizeCaption", "lblCache"},
        {"lblCacheReads", "lblCacheReadsCaption", "lblCache"},
        {"lblCacheHits", "lblCacheHitsCaption", "lblCache"},
        {"lblTcpipAddress", "lblTcpipCaption", nullptr},
        {"lblIPMask", "lblMaskCaption", nullptr},
        {"lblRouterAddress", "lblRouterCaption", nullptr},
        {"lblWebLoaded", "lblWeb", nullptr},
        {"lblMicrosoftLoaded", "lblMicrosoft", nullptr},
        {"lblSmbName", "lblSmbNameCaption", "lblMicrosoft"},
        {"lblDomain", "lblDomainCaption", "lblMicrosoft"},
        {"lblSmbSecurityServerName", "lblSmbSecurityServer", "lblMicrosoft"},
        {"lblIPXAddress", "lblIPX", nullptr},
        {"lblNetwareLoaded", "lblNetware", nullptr},
        {"lblNcpName", "lblNcpNameCaption", "lblNetware"},
        {"lblNcpSecurityServerName", "lblNcpSecurityServer", "lblNetware"},
        {"lblServerUpTime", "lblServerUpTimeCaption", nullptr},
    };
    // Cuts trailing dots and colons, then outer spaces, so "Reads....:" becomes "Reads". A label
    // that isn't found gives an empty text.
    auto plain = [this](const char* name) {
        const QLabel* l = findChild<QLabel*>(name);
        QString text = l ? l->text() : QString();
        while (text.endsWith('.') || text.endsWith(':')) text.chop(1);
        return text.trimmed();
    };
    for (const auto& v : values) {
        QLabel* value = findChild<QLabel*>(v.value);
        if (!value) continue;
        const QString caption = plain(v.caption);
        // The group tells equal captions apart: the maximum captions for users and volumes both
        // come from text 1555 and would otherwise sound the same.
        value->setAccessibleName(v.group ? plain(v.group) + " " + caption : caption);
        // As a buddy, the value is tied to its caption: a shortcut in the caption leads to it.
        if (QLabel* label = findChild<QLabel*>(v.caption)) label->setBuddy(value);
    }
    // The new captions may need wider buttons.
    FitMinimumSize();
}

// Empties and refills the layout, so repeated calls don't add a button twice. While the window
// isn't visible it also places the buttons by hand further down.
void RemoteConsoleForm::ArrangeToolbarButtons() {
    TraceScope trace(kFormName, "ArrangeToolbarButtons");
    // The layout's order: Refresh, Reboot, a gap, the tab's operations, and Close at the far end.
    if (toolbarLayout_) {
        // takeAt hands the item over: delete it (the button stays).
        while (QLayoutItem* item = toolbarLayout_->takeAt(0)) delete item;
        toolbarLayout_->addWidget(c3dRefresh);
        toolbarLayout_->addWidget(c3dReboot);
        toolbarLayout_->addSpacing(Px(120));
        toolbarLayout_->addWidget(c3dSendMessage);
        toolbarLayout_->addWidget(c3dDisconnect);
        // The jukebox buttons are added even without jukeboxes, since a hidden button takes no
        // room.
        for (QToolButton* b : {c3dRename, c3dMirror, c3dMount, c3dDismount, c3dReplace, c3dScan, c3dDiagnostics})
            toolbarLayout_->addWidget(b);
        // The stretch absorbs the free width and pushes Close to the right edge.
        toolbarLayout_->addStretch(1);
        toolbarLayout_->addWidget(c3dClose);
        FitMinimumSize();
        // In a visible window the layout does the placing, and manual moves would only disturb it.
        if (isVisible()) return;
    }
    // One width serves for every step, so the manual placing assumes operation buttons as wide as
    // Dismount.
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
    // Message and Disconnect reuse the first two places of the volume buttons, as the two groups
    // appear on different tabs.
    c3dSendMessage->move(start, 0);
    c3dDisconnect->move(start + w, 0);
    c3dRefresh->move(0, 0);
    // The one pixel overlap makes the neighbouring borders fall together.
    c3dReboot->move(c3dRefresh->x() + c3dRefresh->width() - 1, 0);
    c3dClose->move(p3dToolBar->width() - c3dClose->width(), 0);
}

// On the information tab both users and volumes are false, so the nine operation buttons are
// hidden; Refresh, Reboot and Close aren't touched. Row actions depend on this too, as they check
// their button's visibility. Call it again when NumOfJukeboxes changes, because the count is read
// only here.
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
    if (toolbarLayout_) FitMinimumSize();
}

// The tab is read from the widget and the parameter is ignored, so a direct call acts on the page
// shown. EnterBusy is paired with the LeaveBusy handed to RunHandler; keep the two together.
void RemoteConsoleForm::TabRemoteConsole_Click(int) {
    EnterBusy();
    RunHandler(kFormName, "TabRemoteConsole_Click", [this] {
        const int tab = tabRemoteConsole->currentIndex();
        SetOperationButtonsForTab(tab);
        // Runs before the lists are read, so the mark count already belongs to the new tab while
        // the server is asked.
        UpdateStatusLine();
        if (tab == kTabUsers) {
            // An up-to-date list is shown again without asking the server.
            if (UsersListStale) {
                RemoteConsoleFillServerInfo();
                RefreshUsersList();
            }
            GridUsers->setFocus();  // the keyboard starts on the list, at its current (first) row
        } else if (tab == kTabVolumes) {
            // Volumes and jukeboxes share this tab, so either stale flag is enough to refresh it.
            if (VolumesListStale || JukeboxesListStale) {
                RemoteConsoleFillServerInfo();
                RefreshVolumesList();
            }
            GridVolumes->setFocus();
        }
    }, [] { LeaveBusy(); });
}

// Searches the whole window, not only the information tab, and returns null when no QLabel has
// that name.
QLabel* RemoteConsoleForm::InfoLabel(const char* name) const { return findChild<QLabel*>(name); }

// The first close request is refused and turned into a click on Close, so the normal closing steps
// run. Only when unloaded_ is set does Qt get to close the window; accepting earlier would skip
// those steps.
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

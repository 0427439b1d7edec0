/*
 * Runs the administrator's main window: a table of servers, a toolbar that follows the selected
 * server, and a status line. Form_Load must succeed before the window is shown; it starts the
 * network and sets firstActivation_, so that showEvent queues Form_Activate, which fills the list.
 * Server numbers start at 1, so server r is ServerStructure[r] and table row r - 1, and 0 means
 * none. MarkServerGrid ties a choice in the table to SelectedServer, IsSupervisor and the buttons,
 * while inSelChange_ mutes selection signals caused by the code itself. Closing and EndProgram
 * both end in Form_Unload, which does its work once.
 */
#include "admin/server_form.h"

#include <cstdlib>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "admin/accounts_windows.h"
#include "admin/admin_state.h"
#include "admin/console_bus.h"
#include "admin/console_link.h"
#include "admin/help_window.h"
#include "admin/login_dialog.h"
#include "admin/network_setup_dialog.h"
#include "admin/options_dialog.h"
#include "admin/pictures.h"
#include "admin/server_type_text.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/qt/keep_place.h"
#include "common/qt/list_tools.h"
#include "common/qt/qt_ui.h"
#include "common/qt/window_memory.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/channel.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"
#include "network/wnet.h"
#include "platform/network_client.h"
#include "platform/unc_path.h"
#include "platform/qt/dbus_automation.h"

namespace nimbrel::admin {

namespace {

// These pixel sizes are the twips divided by 15: 915 / 15 gives 61.
constexpr int kToolbarHeight = 61;       // 915 twips
constexpr int kToolButtonWidth = 85;     // 1275 twips
constexpr int kToolButtonStep = 84;      // 1260 twips
constexpr int kGap = 8;                  // 120 twips
constexpr int kRowHeight = 36;
constexpr int kDefaultWidth = 505;       // 7575 twips
constexpr int kDefaultHeight = 349;      // 5235 twips
// Status texts of the three pictures: not connected, logged in, still connected.
constexpr int kTextStatus[3] = {1430, 1431, 1432};
constexpr int kTextCounts = 1433;
constexpr int kTextServerList = 1434;
constexpr int kTextStatusLine = 1435;
constexpr int kTextLogInOrOut = 1436;
constexpr int kTextRefresh = 1437;
constexpr const char* kVersionText = "4.10c";

// Strips spaces only, so tabs and line ends stay. For "  AB " the first letter is at 2 and the
// last at 3, which gives substr(2, 2), "AB". A text of nothing but spaces becomes empty.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A Boolean setting given as text: True/False in any case, or a number.
std::int16_t BooleanSetting(const std::string& key) {
    // "True" is passed as the default. Text that is neither a word nor a number below, such as
    // "yes" or an empty value, also counts as true; only "false" in any case or a number equal to
    // 0 switches the setting off.
    const std::string text = Trim(ReadSettingText("Init", key, "True", GetProgramIdentity().settingsFile));
    QString value = QString::fromStdString(text).toLower();
    if (value == "true") return kTrue;
    if (value == "false") return kFalse;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok) return number != 0 ? kTrue : kFalse;
    return kTrue;
}

class BusyScope {
public:
    BusyScope() { EnterBusy(); }
    ~BusyScope() { LeaveBusy(); }
};

}  // namespace

// The controls must exist before the first resize event, because resizeEvent leads to Form_Resize,
// which reads the grid's height.
ServerForm::ServerForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmServer");
    BuildControls();
    resize(kDefaultWidth, kDefaultHeight);
    programFolder_ = QCoreApplication::applicationDirPath().toStdString();
    qt::RememberPlace(this);
}

ServerForm::~ServerForm() = default;

// Builds the widgets once; their Qt parents own them. The English captions given here stand until
// LoadServerCaptions applies the text bank. AddRowActions and SetShortcuts come near the end
// because they use the grid's tools and the finished buttons.
void ServerForm::BuildControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    panel3D2_ = new QFrame(central);
    panel3D2_->setObjectName("Panel3D2");
    panel3D2_->setFrameShape(QFrame::StyledPanel);
    panel3D2_->setFrameShadow(QFrame::Raised);
    panel3D2_->setFixedHeight(kToolbarHeight);
    auto* toolbar = new QHBoxLayout(panel3D2_);
    toolbar->setContentsMargins(0, 0, 0, 0);
    // 84 - 85 + 1 gives 0, so the buttons stand edge to edge.
    toolbar->setSpacing(kToolButtonStep - kToolButtonWidth + 1);

    // The buttons keep their width and grow only when a caption needs more.
    auto makeButton = [this, toolbar](const QString& name, const QString& caption) {
        auto* b = new QToolButton(panel3D2_);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 32));
        b->setMinimumSize(kToolButtonWidth, kToolbarHeight);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        b->setAutoRaise(false);
        toolbar->addWidget(b);
        return b;
    };
    const QString names[3] = {"c3dConsole", "c3dUser", "c3dGroup"};
    const QString captions[3] = {"Console", "Users", "Groups"};
    // Pointers into the form's own arrays, so the loop stores each button straight into its field.
    QToolButton** arrays[3] = {c3dConsole_, c3dUser_, c3dGroup_};
    for (int k = 0; k < 3; ++k) {
        for (int member = 0; member < 2; ++member) {
            // Both members share one place: only one of them is ever shown.
            arrays[k][member] = makeButton(names[k] + "(" + QString::number(member) + ")", captions[k]);
            // Member 0 is the look without a selected server: it does nothing.
            arrays[k][member]->setEnabled(member == 1);
            // The same state that ShowActiveMembers(false) produces: the form starts without a
            // selected server.
            arrays[k][member]->setVisible(member == 0);
        }
    }
    c3dOptions_ = makeButton("c3dOptions", "Options");
    c3dHelp_ = makeButton("c3dHelp", "Help");
    c3dExit_ = makeButton("c3dExit", "Exit");
    toolbar->addStretch(1);

    grdServerList_ = new QTableWidget(central);
    grdServerList_->setObjectName("grdServerList");
    grdServerList_->setColumnCount(4);
    grdServerList_->verticalHeader()->setVisible(false);
    grdServerList_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grdServerList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdServerList_->horizontalHeader()->setStretchLastSection(false);
    grdServerList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdServerList_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Tab leaves the grid for the next control instead of walking through the cells.
    grdServerList_->setTabKeyNavigation(false);
    // Lets eventFilter see the grid's key presses and resizes before the grid does.
    grdServerList_->installEventFilter(this);
    // Rows stand for the server table's entries by position: no sorting.
    auto* tools = new qt::ListTools(grdServerList_);

    lblServerInfo_ = new QLabel(central);
    lblServerInfo_->setObjectName("lblServerInfo");
    lblServerInfo_->setFrameShape(QFrame::Panel);
    lblServerInfo_->setFrameShadow(QFrame::Sunken);
    lblServerInfo_->setFixedHeight(22);
    lblCounts_ = new QLabel(central);
    lblCounts_->setObjectName("lblCounts");
    lblCounts_->setFrameShape(QFrame::Panel);
    lblCounts_->setFrameShadow(QFrame::Sunken);
    lblCounts_->setFixedHeight(22);
    label1_ = new QLabel(central);
    label1_->setObjectName("Label1");
    label1_->setFixedHeight(8);

    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    outer->addWidget(panel3D2_);
    outer->addWidget(tools->FilterBox());
    // Only the grid stretches vertically, so extra window height goes to it, and Form_Resize turns
    // that height into rows.
    outer->addWidget(grdServerList_, 1);
    auto* status = new QHBoxLayout;
    status->setSpacing(2);
    status->addWidget(lblServerInfo_, 1);
    status->addWidget(lblCounts_);
    outer->addLayout(status);
    outer->addWidget(label1_);

    // The lambdas drop the row and column of the signal, since the handlers take no position.
    // Callers that imitate a click therefore set the current cell first.
    connect(grdServerList_, &QTableWidget::cellClicked, this, [this](int, int) { grdServerList_Click(); });
    connect(grdServerList_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { grdServerList_DblClick(); });
    // Qt sends this for moves made by the code as well as by the user. Code that moves the current
    // cell has to raise inSelChange_ first, as SetCurrentCell does.
    connect(grdServerList_, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { grdServerList_SelChange(); });
    for (int member = 0; member < 2; ++member) {
        connect(c3dConsole_[member], &QToolButton::clicked, this, [this, member] { c3dConsole_Click(member); });
        connect(c3dUser_[member], &QToolButton::clicked, this, [this, member] { c3dUser_Click(member); });
        connect(c3dGroup_[member], &QToolButton::clicked, this, [this, member] { c3dGroup_Click(member); });
    }
    connect(c3dOptions_, &QToolButton::clicked, this, &ServerForm::c3dOptions_Click);
    connect(c3dHelp_, &QToolButton::clicked, this, &ServerForm::c3dHelp_Click);
    connect(c3dExit_, &QToolButton::clicked, this, &ServerForm::c3dExit_Click);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, [this] {
        // F5 does nothing while the first activation is still to come, or once the form is
        // unloaded.
        if (!firstActivation_ && !unloaded_) RefreshServerList();
    });
    AddRowActions();
    SetShortcuts();

    // The smallest window still shows the toolbar, the find box, two rows and the status line.
    setMinimumHeight(kToolbarHeight + tools->FilterBox()->sizeHint().height() + grdServerList_->horizontalHeader()->sizeHint().height() +
                     22 + 8 + 2 * kRowHeight + kGap);
}

// Captions replace a button's shortcut with their own mnemonic (none here),
// so the keys are set again after every caption change.
void ServerForm::SetShortcuts() {
    // Only member 1 of each pair gets a key, because member 0 is disabled and does nothing.
    c3dConsole_[1]->setShortcut(QKeySequence("Alt+C"));
    c3dUser_[1]->setShortcut(QKeySequence("Alt+U"));
    c3dGroup_[1]->setShortcut(QKeySequence("Alt+G"));
    c3dOptions_->setShortcut(QKeySequence("Alt+O"));
    c3dHelp_->setShortcut(QKeySequence(Qt::Key_F1));
    c3dExit_->setShortcut(QKeySequence("Alt+X"));
    QToolButton* all[] = {c3dConsole_[0], c3dConsole_[1], c3dUser_[0], c3dUser_[1], c3dGroup_[0],
                          c3dGroup_[1], c3dOptions_, c3dHelp_, c3dExit_};
    for (QToolButton* b : all) {
        // The mnemonic mark is taken out so that it is neither read aloud nor shown in the tip.
        const QString caption = b->text().remove('&');
        // Member 0 has no key of its own and borrows the one of member 1. Both looks of a button
        // thus show the same tip, such as "Console (Alt+C)", and the tip does not change when a
        // server is selected.
        const QString key = (b == c3dConsole_[0] ? c3dConsole_[1] : b == c3dUser_[0] ? c3dUser_[1]
                             : b == c3dGroup_[0] ? c3dGroup_[1] : b)->shortcut().toString(QKeySequence::NativeText);
        b->setAccessibleName(caption);
        b->setToolTip(key.isEmpty() ? caption : caption + " (" + key + ")");
    }
}

// The row's actions in the grid's context menu: log in or out, then what the toolbar opens.
void ServerForm::AddRowActions() {
    // Finds the helper that BuildControls attached to the grid, so this must run after that step.
    auto* tools = qt::ListTools::Of(grdServerList_);
    auto* login = new QAction(this);
    login->setObjectName("actLogInOrOut");
    connect(login, &QAction::triggered, this, [this] {
        // The current row may be 0 for none, or one of the blank rows that SetServerListScrollbar
        // adds below the last server.
        if (CurrentRow() < 1 || CurrentRow() > ServerCount) return;
        // Column 0 is the status cell, so the command works like a click on the connection
        // picture, whichever column the menu was opened in.
        SetCurrentCell(CurrentRow(), 0);
        grdServerList_Click();
    });
    tools->AddRowAction(login);
    // The toolbar handlers are called with 1, the member that acts on the selected server;
    // ShowActiveMembers disables these three actions while none is selected.
    const struct {
        const char* name;
        std::function<void()> act;
    } actions[] = {{"actConsole", [this] { c3dConsole_Click(1); }},
                   {"actUsers", [this] { c3dUser_Click(1); }},
                   {"actGroups", [this] { c3dGroup_Click(1); }},
                   {"actRefresh", [this] { RefreshServerList(); }}};
    for (const auto& a : actions) {
        auto* action = new QAction(this);
        // LoadServerCaptions and ShowActiveMembers look the actions up by this name, so a changed
        // name has to be changed there too. They skip a name that is not found, without any
        // message.
        action->setObjectName(a.name);
        // The connection keeps its own copy of the function, so the local array may end with this
        // method.
        connect(action, &QAction::triggered, this, a.act);
        tools->AddRowAction(action);
    }
}

QLabel* ServerForm::StatusLabel() const { return lblServerInfo_; }

// The demo script sets NIMBREL_DEMO=1: with no server chosen the status line
// tells a newcomer what to click and which password the simulated lab knows.
std::string ServerForm::IdleHint() {
    const char* demo = std::getenv("NIMBREL_DEMO");
    // An unset variable gives a null pointer, which must be tested before string_view reads it.
    // Any value other than exactly "1" gives an empty text, which clears the status line.
    return demo && std::string_view(demo) == "1" ? LoadText(1410) : std::string();
}

// Can run again while the list is filled: it then also renews the meaning texts of the status
// pictures already in the rows.
void ServerForm::LoadServerCaptions() {
    const std::string title = LoadText(1280);
    // The version follows directly, so a space between them has to be part of the title text. An
    // empty title leaves the window's title as it was.
    if (!title.empty()) setWindowTitle(QString::fromStdString(title + kVersionText));
    const qreal scale = devicePixelRatioF();
    const ToolIcon icons[3] = {ToolIcon::Console, ToolIcon::Users, ToolIcon::Groups};
    QToolButton** arrays[3] = {c3dConsole_, c3dUser_, c3dGroup_};
    for (int k = 0; k < 3; ++k)
        for (int member = 0; member < 2; ++member) {
            // Both arrays keep the order of the texts: k = 0 takes 1281 for Console, 1 takes 1282
            // for Users and 2 takes 1283 for Groups. The menu actions below use the same numbers.
            ApplyCaption(arrays[k][member], 1281 + k);
            arrays[k][member]->setIcon(QIcon(ToolbarPicture(icons[k], member == 1, scale)));
        }
    ApplyCaption(c3dOptions_, 1284);
    ApplyCaption(c3dHelp_, 1285);
    ApplyCaption(c3dExit_, 1286);
    c3dOptions_->setIcon(QIcon(ToolbarPicture(ToolIcon::Options, true, scale)));
    c3dHelp_->setIcon(QIcon(ToolbarPicture(ToolIcon::Help, true, scale)));
    c3dExit_->setIcon(QIcon(ToolbarPicture(ToolIcon::Exit, true, scale)));
    // Has to follow the last ApplyCaption, and the tips are built from the new captions as well.
    SetShortcuts();
    const auto text = [](int id) { return QString::fromStdString(LoadText(id)); };
    grdServerList_->setAccessibleName(text(kTextServerList));
    lblServerInfo_->setAccessibleName(text(kTextStatusLine));
    lblCounts_->setAccessibleName(text(kTextStatusLine));
    const struct {
        const char* name;
        int textId;
    } actions[] = {{"actLogInOrOut", kTextLogInOrOut}, {"actConsole", 1281}, {"actUsers", 1282},
                   {"actGroups", 1283}, {"actRefresh", kTextRefresh}};
    for (const auto& a : actions)
        if (auto* action = findChild<QAction*>(a.name)) action->setText(text(a.textId));
    // The status pictures speak the bank's words.
    for (int row = 1; row <= ServerCount && row <= grdServerList_->rowCount(); ++row)
        if (StatusPictureMember(row) >= 0) SetStatusPicture(row, StatusPictureMember(row));
    ShowCounts();
}

// member indexes the array directly and must be 0, 1 or 2. The -1 that StatusPictureMember returns
// for a row without a picture has to be filtered out before.
std::string ServerForm::StatusText(int member) const { return LoadText(kTextStatus[member]); }

// Servers known, servers logged in, and when the list was last searched or read.
void ServerForm::ShowCounts() {
    // Only kTrue counts as logged in; a server with status 2 is still connected but left out. With
    // statuses kTrue, 2 and 0 the line shows 3 servers known and 1 logged in. The size test in the
    // loop keeps the index inside the vector if ServerCount exceeds it.
    int loggedIn = 0;
    for (std::int16_t i = 1; i <= ServerCount && static_cast<std::size_t>(i) < ServerStructure.size(); ++i)
        if (ServerStructure[static_cast<std::size_t>(i)].Status == kTrue) ++loggedIn;
    lblCounts_->setText(QString::fromStdString(LoadText(kTextCounts, {{"|1", std::to_string(ServerCount)},
                                                                       {"|2", std::to_string(loggedIn)},
                                                                       {"|3", lastRefresh_.toStdString()}})));
}

// Prepares everything that does not need a visible window and returns whether the network started.
// After false the form counts as unloaded: the log is closed, and neither the console link nor the
// grid headings were set up.
bool ServerForm::Form_Load() {
    EnterBusy();
    SelectTextBank();
    ApplyDisplayFont(this);
    LoadServerCaptions();
    CenterForm(this);
    SelectedServer = 0;
    // "SUPERVISOR" has 10 letters; spaces fill the name up to the fixed width
    // kSupervisorUserWidth.
    SupervisorUser = std::string("SUPERVISOR").append(kSupervisorUserWidth - 10, ' ');
    // Opened before the network starts, so that a problem found there can be logged. The failure
    // branch below and Form_Unload each close it.
    LogOpen();
    TracePush(kModuleFrmServer, "Form_Load");

    std::string problem;
    bool loaded = LoadNetworkModule(problem);
    // A first run with no network at all asks for one rather than ending.
    if (!loaded && platform::ReadNetworkConfiguration().client.empty()) {
        // The busy state is lifted while the user works in the dialog and taken again afterwards,
        // so the LeaveBusy on either path below still has its partner.
        LeaveBusy();
        const bool chosen = AskNetworkSetup(this);
        EnterBusy();
        if (chosen) {
            platform::SetNetworkClient(nullptr);  // read the new settings
            loaded = LoadNetworkModule(problem);
        }
    }
    if (!loaded) {
        // The problem can be empty although loading failed, namely when NetMgtStart returned a
        // code other than 0 and the configuration had nothing to report. The box then shows text
        // 1842 alone.
        if (!problem.empty()) LogLine(problem);
        std::string text = LoadText(1842);
        if (!problem.empty()) text += "\n\n" + problem;
        LeaveBusy();
        Ui().MessageBox(text, kStyleStop, kProgramTitle);
        TracePop();
        LogClose();
        // Makes a later Form_Unload return at once, since the log is already closed here.
        unloaded_ = true;
        return false;
    }
    AllowToDisconnect = BooleanSetting("ServerAllowToDisconnect");
    // The D-Bus server is created when the link first exports an object, and later exports reuse
    // it. The callback holds a bare pointer to this form, so the link must not outlive it.
    console_ = std::make_unique<ConsoleLink>(programFolder_, StartConsoleProgram,
                                             [this](std::shared_ptr<platform::AutomationObject> object) {
                                                 if (!bus_) bus_ = std::make_unique<platform::DBusAutomationServer>();
                                                 return bus_->ExportObject(std::move(object));
                                             });
    InitServerListGrid();
    // Must be set before the window is shown, because showEvent queues Form_Activate only while it
    // is true.
    firstActivation_ = true;
    SearchServers = BooleanSetting("AutoSearchServers");
    LeaveBusy();
    TracePop();
    return true;
}

// Succeeds only if the start returns 0 and the configuration has no problem. problem is
// overwritten on each call, so after the second try in Form_Load it describes that try and not the
// first.
bool ServerForm::LoadNetworkModule(std::string& problem) {
    TraceScope trace("NetWareCalls", "LoadNetworkModule");
    std::int16_t flags = 0;
    const std::int16_t started = NetMgtStart(flags, this);
    problem = platform::NetworkConfigurationProblem(platform::ReadNetworkConfiguration());
    return started == 0 && problem.empty();
}

void ServerForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After the window is on the screen, so that the search shows its progress.
    if (firstActivation_) QMetaObject::invokeMethod(this, &ServerForm::Form_Activate, Qt::QueuedConnection);
}

void ServerForm::Form_Activate() {
    // Two show events before the queue is served queue two calls; the second one ends here.
    if (!firstActivation_) return;
    // Taken before TracePush: a raised error skips TracePop, and ReportError is given the depth
    // from before this call.
    const std::int16_t depth = TraceDepth();
    try {
        TracePush(kModuleFrmServer, "Form_Activate for the first time.");
        // Cleared before events are processed, so that a second queued call cannot start another
        // filling of the list.
        firstActivation_ = false;
        Ui().DoEvents();
        DisplayServerList();
        // The form may have been unloaded while the list was being filled. The log is then closed
        // and the lists are emptied, so nothing more is done.
        if (unloaded_) return;
        // Only without a selection; otherwise the hint would overwrite the user and server that
        // MarkServerGrid has put there.
        if (SelectedServer == 0) lblServerInfo_->setText(QString::fromStdString(IdleHint()));
        // Follows the filling of the list, because it marks entries of the server table.
        ProtectStartServer();
        TracePop();
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void ServerForm::ProtectStartServer() {
    // The program's folder on a server's share: the program runs from that
    // server, which must then never be disconnected.
    std::string remote;
    const std::string root = platform::SharesRoot();
    // With root "/net" and folder "/net/ALPHA/admin" the rest is "ALPHA/admin" and remote becomes
    // "\\ALPHA". The added slash keeps a folder such as "/network/x" from matching.
    if (!root.empty() && programFolder_.rfind(root + "/", 0) == 0) {
        const std::string rest = programFolder_.substr(root.size() + 1);
        remote = "\\\\" + rest.substr(0, rest.find('/'));
    } else {
        // Tries the drives in order and stops at the first one that holds the program and yields a
        // network name.
        for (char drive = 'A'; drive <= 'Z' && remote.empty(); ++drive) {
            const std::string mount = platform::DriveMountPoint(drive);
            // The folder must be the mount point itself or lie below it. For a mount "/mnt/f",
            // "/mnt/f/admin" fits and "/mnt/f2" does not.
            if (mount.empty() || (programFolder_ != mount && programFolder_.rfind(mount + "/", 0) != 0)) continue;
            std::string name;
            // A return other than 0 means here that a name was found.
            if (wnGetNetworkConnection(std::string(1, drive) + ":", name) != 0) remote = name;
        }
    }
    // No network name was found for the folder, so no server is marked.
    if (remote.empty()) return;
    // An entry without a name has to be left out: searching for an empty string succeeds at
    // position 0, which would protect that entry.
    for (std::int16_t i = 1; i <= ServerCount; ++i) {
        ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(i)];
        if (!record.ServerName.empty() && remote.find(record.ServerName) != std::string::npos) record.Protected = kTrue;
    }
}

// With status pictures 32 wide, column 0 gets 36. If the room left is 486, w is 450 / 4 = 112 and
// the last column takes 486 - 36 - 224 = 226, so the four widths add up to 486 and the remainder
// of the division goes to the last one. The scroll bar policy must be current, since it decides
// whether room is kept for the bar.
void ServerForm::SetColumnWidths() {
    const int column0 = ConnectionStatusSize(1).width() + 4;
    // The room beside the vertical bar, when there is one: the columns fill
    // it exactly, so no horizontal bar appears for a pixel of rounding.
    int room = grdServerList_->contentsRect().width();
    if (grdServerList_->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        room -= grdServerList_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grdServerList_);
    const int w = std::max(0, room - column0) / 4;
    grdServerList_->setColumnWidth(0, column0);
    grdServerList_->setColumnWidth(1, w);
    grdServerList_->setColumnWidth(2, w);
    grdServerList_->setColumnWidth(3, std::max(2 * w, room - column0 - 2 * w));
}

void ServerForm::InitServerListGrid() {
    grdServerList_->setCurrentCell(-1, -1);
    SetColumnWidths();
    // The first heading stays empty because its column holds only the pictures.
    QStringList headings{QString()};
    for (int id : {1287, 1288, 1289}) headings << QString::fromStdString(LoadText(id));
    grdServerList_->setHorizontalHeaderLabels(headings);
}

// Fills the visible part of the grid with blank rows. Here rows includes the heading: with 3
// servers and 9 visible rows, 4 is raised to 9, the table gets 8 rows and the bar stays off. With
// 12 servers it is 13, the table gets 12 and the bar may appear. Without servers the table is left
// as it is.
void ServerForm::SetServerListScrollbar() {
    if (ServerCount <= 0) return;
    int rows = ServerCount + 1;
    if (rows < visibleRows_) rows = visibleRows_;
    grdServerList_->setRowCount(rows - 1);
    // Rows that belonged to a longer list may still hold text and pictures and now become blank.
    // takeItem hands the item over to the caller, so it must be deleted here; deleting null for an
    // empty cell does nothing.
    for (int r = ServerCount; r < rows - 1; ++r) {
        grdServerList_->removeCellWidget(r, 0);
        for (int c = 0; c < 4; ++c) delete grdServerList_->takeItem(r, c);
    }
    grdServerList_->setVerticalScrollBarPolicy(rows > visibleRows_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    grdServerList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Reads back the number that SetStatusPicture stored in the label, or -1 when the row has no
// picture.
int ServerForm::StatusPictureMember(int row) const {
    auto* label = qobject_cast<QLabel*>(grdServerList_->cellWidget(row - 1, 0));
    return label ? label->property("member").toInt() : -1;
}

QString ServerForm::CellText(int row, int column) const {
    const QTableWidgetItem* item = grdServerList_->item(row - 1, column);
    return item ? item->text() : QString();
}

void ServerForm::SetStatusPicture(int row, int member) {
    auto* label = qobject_cast<QLabel*>(grdServerList_->cellWidget(row - 1, 0));
    if (!label) {
        label = new QLabel;
        label->setObjectName("imgConnStatus");
        label->setAlignment(Qt::AlignCenter);
        // From here on the table owns the label, and later calls for this row reuse it.
        grdServerList_->setCellWidget(row - 1, 0, label);
    }
    label->setPixmap(ConnectionStatusPicture(member, devicePixelRatioF()));
    label->setProperty("member", member);
    // The picture's meaning as text: read aloud, shown as a tip, copied and exported.
    const QString meaning = QString::fromStdString(StatusText(member));
    label->setAccessibleName(meaning);
    label->setToolTip(meaning);
    // The item under the label carries the meaning for reading aloud. It goes into the accessible
    // text and not the display text, so CellText still returns an empty string for column 0.
    QTableWidgetItem* item = grdServerList_->item(row - 1, 0);
    if (!item) {
        item = new QTableWidgetItem;
        grdServerList_->setItem(row - 1, 0, item);
    }
    item->setData(Qt::AccessibleTextRole, meaning);
    item->setToolTip(meaning);
}

void ServerForm::SetCellText(int row, int column, const std::string& text) {
    QTableWidgetItem* item = grdServerList_->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        grdServerList_->setItem(row - 1, column, item);
    }
    item->setText(QString::fromStdString(text));
}

void ServerForm::DisplayServerInfo(std::int16_t index) {
    TraceScope trace(kModuleFrmServer, "DisplayServerInfo");
    const ServerStructureElement& record = ServerRecord(index);
    SetCurrentCell(index, 0);
    // kTrue gives picture 1, status 2 gives picture 2, and any other value counts as not
    // connected.
    const int member = record.Status == kTrue ? 1 : (record.Status == 2 ? 2 : 0);
    SetStatusPicture(index, member);
    SetCellText(index, 1, record.ServerName);
    SetCellText(index, 2, record.UserName);
    // Stays empty unless the server is logged in and has an entry in ServerInfoTable. It is
    // written either way, so the type disappears from the row after a logout.
    std::string type;
    if (record.Status == kTrue && static_cast<std::size_t>(index) < ServerInfoTable.size())
        type = Trim(ServerInfoTable[static_cast<std::size_t>(index)].ServerTypeText);
    SetCellText(index, 3, type);
    SetCurrentCell(index, 0);
}

// Swaps the two looks of each button pair, so that exactly one of them is shown.
void ServerForm::ShowActiveMembers(bool active) {
    QToolButton** arrays[3] = {c3dUser_, c3dConsole_, c3dGroup_};
    for (auto* members : arrays) {
        members[1]->setVisible(active);
        members[0]->setVisible(!active);
    }
    // The menu has one action for each command, so these are disabled rather than swapped. Logging
    // in and refreshing remain possible without a selected server.
    for (const char* name : {"actConsole", "actUsers", "actGroups"})
        if (auto* action = findChild<QAction*>(name)) action->setEnabled(active);
}

// Makes index the selected server, or none with 0, and brings the status line, the rights and the
// buttons into line with it. A caller that already knows the rights passes them in knownRights,
// which saves asking the server.
void ServerForm::MarkServerGrid(std::int16_t index, std::optional<std::int16_t> knownRights) {
    TraceScope trace(kModuleFrmServer, "MarkServerGrid");
    SelectedServer = index;
    const bool wasInSelChange = inSelChange_;
    // The selection is moved several times below. Unmuted, those moves would reach
    // grdServerList_SelChange, which calls this method again.
    inSelChange_ = true;
    if (index > 0) {
        const ServerStructureElement& record = ServerRecord(index);
        grdServerList_->clearSelection();
        grdServerList_->setRangeSelected(QTableWidgetSelectionRange(index - 1, 0, index - 1, 3), true);
        lblServerInfo_->setText(
            QString::fromStdString(LoadText(1290, {{"|1", Trim(record.UserName)}, {"|2", Trim(record.ServerName)}})));
        IsSupervisor = knownRights ? *knownRights : NetMgtGetIsSupervisorRights(index, record.UserName);
        ShowActiveMembers(true);
    } else {
        lblServerInfo_->setText(QString::fromStdString(IdleHint()));
        // Without a server there are no rights, so none are kept from the previous choice.
        IsSupervisor = 0;
        ShowActiveMembers(false);
    }
    ShowCounts();
    grdServerList_->viewport()->update();
    // Stays in the column that was current, or takes column 0 if there was none. With index 0 the
    // table ends up without a current row.
    SetCurrentCell(index, CurrentColumn() < 0 ? 0 : CurrentColumn());
    if (index > 0) grdServerList_->setRangeSelected(QTableWidgetSelectionRange(index - 1, 0, index - 1, 3), true);
    inSelChange_ = wasInSelChange;
}

void ServerForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

// The grid's height is rounded to whole rows, with at least 2: 250 / 36 is 6.94 and gives 7. The
// heading counts as one of them.
void ServerForm::Form_Resize() {
    // A minimized window says nothing about the room for rows, so the last count is kept.
    if (isMinimized()) return;
    // The layout has given the grid its room; the rows that fit follow from it.
    visibleRows_ = std::max(2, static_cast<int>(std::lround(static_cast<double>(grdServerList_->height()) / kRowHeight)));
    // Sets the scroll bar policy that SetColumnWidths reads, so it has to come first.
    SetServerListScrollbar();
    // The columns share the grid's width, whatever it was when the grid was made.
    SetColumnWidths();
}

// Blank rows below the last server and the missing row both give 0, the value that SelectedServer
// uses for none.
std::int16_t ServerForm::ServerIndexOfRow(int row) const {
    return row >= 1 && row <= ServerCount ? static_cast<std::int16_t>(row) : 0;
}

// Moves the current cell without touching the selection, which NoUpdate ensures, and without
// setting off grdServerList_SelChange. Row 0 or less clears the current cell.
void ServerForm::SetCurrentCell(int row, int column) {
    // The former value is put back, not false: MarkServerGrid calls this while muted and must
    // still be muted afterwards.
    const bool was = inSelChange_;
    inSelChange_ = true;
    if (row <= 0) grdServerList_->setCurrentCell(-1, column < 0 ? -1 : column, QItemSelectionModel::NoUpdate);
    else grdServerList_->setCurrentCell(row - 1, column, QItemSelectionModel::NoUpdate);
    inSelChange_ = was;
}

// Qt's -1 for no current row becomes 0.
int ServerForm::CurrentRow() const { return grdServerList_->currentRow() + 1; }
int ServerForm::CurrentColumn() const { return grdServerList_->currentColumn(); }
// Counts the heading as a row, so it is one more than the table's own count.
int ServerForm::GridRowCount() const { return grdServerList_->rowCount() + 1; }

// Reacts to the user moving through the rows. A logged-in server becomes the selected one; any
// other server only gets its status cell marked, and SelectedServer keeps its value.
void ServerForm::grdServerList_SelChange() {
    if (inSelChange_) return;
    const int r = CurrentRow();
    if (r >= 1 && r <= ServerCount) {
        // Status 2 does not count as logged in here, so moving to such a row does not select its
        // server.
        if (ServerStructure[static_cast<std::size_t>(r)].Status == kTrue) {
            const std::int16_t depth = TraceDepth();
            try {
                MarkServerGrid(static_cast<std::int16_t>(r));
            } catch (const RaisedError& e) {
                ReportError(depth, e.Number(), e.Source(), e.Description());
            }
            return;
        }
        inSelChange_ = true;
        grdServerList_->clearSelection();
        grdServerList_->setRangeSelected(QTableWidgetSelectionRange(r - 1, 0, r - 1, 0), true);
        inSelChange_ = false;
    } else if (r > ServerCount && ServerCount > 0) {
        inSelChange_ = true;
        grdServerList_->clearSelection();
        // On a blank row the mark goes to the status cell of the last server: with 3 servers,
        // moving to row 6 marks table row 2.
        grdServerList_->setRangeSelected(QTableWidgetSelectionRange(ServerCount - 1, 0, ServerCount - 1, 0), true);
        inSelChange_ = false;
    }
}

void ServerForm::grdServerList_DblClick() {
    // Ignored while the list is being filled, when the rows are still changing.
    if (filling_) return;
    TraceScope trace(kModuleFrmServer, "grdServerList_DblClick");
    // Whatever column was hit, the action is that of the status cell.
    if (CurrentRow() >= 1) SetCurrentCell(CurrentRow(), 0);
    grdServerList_Click();
}

bool ServerForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter or Space on a row acts on its status cell, like a double click.
    if (watched == grdServerList_ && event->type() == QEvent::Resize) Form_Resize();
    if (watched == grdServerList_ && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            // A held key that just closed a dialog repeats here: it must not
            // open the next one (only a fresh press acts).
            if (!press->isAutoRepeat()) grdServerList_DblClick();
            // Swallows the key even when it only repeats, so the grid never handles it itself.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ServerForm::closeEvent(QCloseEvent* event) {
    // Disconnects and closes the log before the window goes; the close is not refused.
    Form_Unload();
    QMainWindow::closeEvent(event);
}

void ServerForm::c3dExit_Click() { close(); }

// Ends the program with a code from within. The listener to programEnded learns the code after the
// unloading is done, and a close event that follows finds nothing left to unload.
void ServerForm::EndProgram(int code) {
    Form_Unload();
    hide();
    emit programEnded(code);
}

void ServerForm::Form_Unload() {
    if (unloaded_) return;
    // Set before the work starts, so that a second call arriving during the disconnects returns at
    // once.
    unloaded_ = true;
    TracePush(kModuleFrmServer, "Form_Unload");
    for (std::int16_t i = 1; i <= ServerCount; ++i) {
        // Each server has its own try, so a failure at one does not keep the others connected.
        try {
            NetMgt_ServerProtocolDisable(i);
        } catch (const RaisedError&) {
            // Closing at the end: a failure changes nothing now.
        }
    }
    SizeServerInfoTable(0);
    // One blank entry stays in each list while the count is 0, matching lists whose counted
    // entries start at 1.
    UserList.assign(1, UserListEntry{});
    UserCount = 0;
    GroupList.assign(1, std::string());
    GroupCount = 0;
    // The link is missing if Form_Load did not get as far as creating it.
    if (console_) console_->Terminate();
    TracePop();
    // Comes last, after the trace entry of this method has been taken off.
    LogClose();
}

}  // namespace nimbrel::admin

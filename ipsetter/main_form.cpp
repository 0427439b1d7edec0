/*
 * Shows the servers that answer a network search as a grid of pictures with two labels each,
 * scrolling under a toolbar. FormLoad opens the sockets, queues the first search and starts a
 * timer; each tick hands station_ to the datagram module, which calls back into this window to add
 * rows. A server's number is its place in servers_ counted from 1, while its labels are found in
 * rows_ by a separate element number. LayOutRow places a row by its slot, and RelayAll repeats
 * that when the filter or the size changes. eventFilter turns the labels' mouse and key events
 * into selections and commands.
 */
#include "ipsetter/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "common/helpers.h"
#include "common/qt/list_tools.h"
#include "common/qt/qt_ui.h"
#include "common/qt/window_memory.h"
#include "common/texts.h"
#include "common/ui.h"
#include "datagram/requests.h"
#include "ipsetter/pictures.h"
#include "ipsetter/server_properties.h"

namespace nimbrel::ipsetter {

namespace dg = nimbrel::datagram;

namespace {

// Sizes of the row layout are kept in twips, 15 to a pixel.
constexpr int kTwipsPerPixel = 15;
int Twips(int pixels) { return pixels * kTwipsPerPixel; }
// Rounds to the nearest pixel, so the small gaps below are not exact: 100 twips become 7 pixels,
// 40 become 3, 300 become 20.
int Pixels(int twips) { return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel))); }

// The area's size is its smallest, and the one it opens with the first time.
constexpr int kAreaWidth = 720;   // pixels
constexpr int kAreaHeight = 460;
constexpr int kFilterWidth = 200;
constexpr int kTextServersFound = 606;
constexpr int kTimerInterval = 55;  // milliseconds
// Kept below the timer interval: 55 - 40 leaves about 15 ms between ticks for painting and input.
constexpr int kDispatchBudgetMs = 40;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A menu text as a toolbar caption: no access key, no trailing "!".
QString ToolbarCaption(int id) {
    QString t = Q(LoadText(id));
    // The bracketed form has to go before the bare '&': "Reboot(&R)!" becomes "Reboot", while
    // removing '&' first would leave "Reboot(R)".
    t.remove(QRegularExpression("\\(&.\\)"));
    t.remove('&');
    t.remove('!');
    return t.trimmed();
}

// The field is zero-padded text. A name that fills all 16 bytes has no zero; find then gives npos
// and substr keeps the whole text.
std::string NameText(const std::array<std::uint8_t, 16>& field) {
    std::string text = BytesToText(field);
    return text.substr(0, text.find('\0'));
}

bool IsFactoryAddress(const dg::Ipv4Address& a) { return a == dg::Ipv4Address{1, 1, 1, 1}; }

}  // namespace

MainForm::MainForm(const platform::DatagramSettings& settings, platform::UdpSocketApi& sockets, QWidget* parent)
    : QMainWindow(parent) {
    // Only the pointer is kept, and the destructor may still close sockets through it, so the
    // socket object must outlive this form.
    station_.sockets.api = &sockets;
    station_.sockets.settings = settings;
    // A whole network answering at once is shown a slice per dispatch step,
    // so that the window paints and takes input in between.
    station_.dispatchBudget = std::chrono::milliseconds(kDispatchBudgetMs);
    setObjectName("MainForm");
    BuildControls();
}

// The timer is a child object and is deleted only after this body has run, so FormUnload can still
// stop it here.
MainForm::~MainForm() { FormUnload(); }

void MainForm::BuildControls() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* bar = menuBar();
    auto* file = bar->addMenu("&File");
    mnuFile_ = file->menuAction();
    mnuFile_->setObjectName("mnuFILE");
    mnuFileExit_ = file->addAction("E&xit");
    mnuFileExit_->setObjectName("mnuFILE_EXIT");
    mnuFindServers_ = bar->addAction("Find &Servers!");
    mnuFindServers_->setObjectName("mnuFINDSERVERS");
    mnuFindServers_->setShortcut(Qt::Key_F5);
    mnuProperties_ = bar->addAction("&Properties!");
    mnuProperties_->setObjectName("mnuPROPERTIES");
    mnuReboot_ = bar->addAction("&Reboot!");
    mnuReboot_->setObjectName("mnuREBOOT");

    auto* central = new QWidget(this);
    central_ = central;
    central->setMinimumSize(kAreaWidth, kAreaHeight);
    central->resize(kAreaWidth, kAreaHeight);
    // From here on resizes of the central widget arrive in eventFilter, even while the controls
    // below do not exist yet; eventFilter ignores them until actReboot_ is set.
    central->installEventFilter(this);
    setCentralWidget(central);

    fraMain_ = new QFrame(central);
    fraMain_->setObjectName("FraMain");
    fraMain_->setGeometry(0, 0, kAreaWidth, kAreaHeight);

    fraImages_ = new QWidget(fraMain_);
    fraImages_->setObjectName("FraImages");
    fraImages_->setAutoFillBackground(true);
    fraImages_->setGeometry(0, 0, kAreaWidth, kAreaHeight);
    fraImages_->setAccessibleName(Q(LoadText(kTextServersFound)));

    // The toolbar lies over the top of the scrolling area; rows scroll under it.
    ssPanel1_ = new QFrame(central);
    ssPanel1_->setObjectName("SSPanel1");
    ssPanel1_->setFrameShape(QFrame::StyledPanel);
    ssPanel1_->setFrameShadow(QFrame::Raised);
    ssPanel1_->setAutoFillBackground(true);
    auto makeButton = [this](const char* name, const QPixmap& picture) {
        auto* b = new QToolButton(ssPanel1_);
        b->setObjectName(name);
        b->setIcon(QIcon(picture));
        b->setIconSize(QSize(kToolbarPictureSize, kToolbarPictureSize));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumSize(96, 58);
        b->setMaximumHeight(58);
        return b;
    };
    c3dFindServers_ = makeButton("c3dFindServers", FindServersPicture());
    c3dSetServerProperties_ = makeButton("c3dSetServerProperties", PropertiesPicture());
    c3dRebootServer_ = makeButton("c3dRebootServer", RebootPicture());
    // ServerTexts supplies the find box, which is moved into the toolbar here. Its filterChanged
    // signal lays the rows out again, as a new filter changes which rows are shown and in which
    // slots.
    texts_ = new ServerTexts(central);
    filter_ = texts_->Tools().FilterBox();
    filter_->setParent(ssPanel1_);
    connect(texts_, &ServerTexts::filterChanged, this, &MainForm::RelayAll);
    ssPanel1_->setGeometry(0, 0, kAreaWidth, 64);
    ssPanel1_->raise();

    // Created after fraImages_ under the same parent, so it is stacked above the rows.
    vScrollMain_ = new QScrollBar(Qt::Vertical, fraMain_);
    vScrollMain_->setObjectName("VScrollMain");
    const int barWidth = vScrollMain_->sizeHint().width();
    vScrollMain_->setGeometry(kAreaWidth - barWidth, ssPanel1_->height(), barWidth,
                              kAreaHeight - ssPanel1_->height());
    vScrollMain_->setRange(0, 0);
    vScrollMain_->setSingleStep(1);
    vScrollMain_->setPageStep(3);
    vScrollMain_->setAccessibleName(Q(LoadText(kTextServersFound)));
    vScrollMain_->hide();

    // Element 0 of the three row arrays: invisible templates.
    template_.picture = new QLabel(fraImages_);
    template_.picture->setObjectName("PictureComputer");
    template_.picture->setProperty("Index", 0);
    template_.picture->setGeometry(0, 0, kComputerPictureSize, kComputerPictureSize);
    template_.name = new QLabel(fraImages_);
    template_.name->setObjectName("lblServerName");
    template_.name->setProperty("Index", 0);
    template_.ethernet = new QLabel(fraImages_);
    template_.ethernet->setObjectName("lblEthernetAddress");
    template_.ethernet->setProperty("Index", 0);
    for (QLabel* l : {template_.picture, template_.name, template_.ethernet}) l->hide();

    // These two hidden labels only hold the pixmaps that the rows take over. Pixmaps share their
    // data, so a long list does not multiply the image.
    pictureIPComputer_ = new QLabel(central);
    pictureIPComputer_->setObjectName("PictureIPComputer");
    pictureIPComputer_->setPixmap(ComputerWithAddressPicture());
    pictureIPComputer_->hide();
    pictureNoIPComputer_ = new QLabel(central);
    pictureNoIPComputer_->setObjectName("PictureNoIPComputer");
    pictureNoIPComputer_->setPixmap(ComputerWithoutAddressPicture());
    pictureNoIPComputer_->hide();

    timerTCPIP_ = new QTimer(this);
    timerTCPIP_->setObjectName("TimerTCPIP");
    timerTCPIP_->setInterval(kTimerInterval);

    connect(timerTCPIP_, &QTimer::timeout, this, &MainForm::TimerTCPIP_Timer);
    connect(c3dFindServers_, &QToolButton::clicked, this, &MainForm::c3dFindServers_Click);
    connect(mnuFindServers_, &QAction::triggered, this, &MainForm::c3dFindServers_Click);
    connect(c3dSetServerProperties_, &QToolButton::clicked, this, &MainForm::c3dSetServerProperties_Click);
    connect(mnuProperties_, &QAction::triggered, this, &MainForm::c3dSetServerProperties_Click);
    connect(c3dRebootServer_, &QToolButton::clicked, this, &MainForm::c3dRebootServer_Click);
    connect(mnuReboot_, &QAction::triggered, this, &MainForm::c3dRebootServer_Click);
    connect(vScrollMain_, &QScrollBar::valueChanged, this, &MainForm::VScrollMain_Change);
    connect(mnuFileExit_, &QAction::triggered, this, &MainForm::mnuFILE_EXIT_Click);

    // A row's own actions first in its context menu, then Copy and Export....
    actProperties_ = new QAction(this);
    actProperties_->setObjectName("actProperties");
    connect(actProperties_, &QAction::triggered, this, &MainForm::c3dSetServerProperties_Click);
    actReboot_ = new QAction(this);
    actReboot_->setObjectName("actReboot");
    connect(actReboot_, &QAction::triggered, this, &MainForm::c3dRebootServer_Click);
    texts_->Tools().AddRowAction(actProperties_);
    texts_->Tools().AddRowAction(actReboot_);
    LayOutArea();

    // The rows' background is the button face; a selected row is highlighted.
    QPalette face = fraImages_->palette();
    // fraImages_ fills itself with its Window colour, so that role is given the button colour.
    // Unselected labels are transparent and rely on it.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    fraImages_->setPalette(face);
}

void MainForm::PutCaptions() {
    const std::string version = LoadText(kTextVersion);
    setWindowTitle(QString(kProgramTitle) + Q(version.empty() ? std::string(" - Version ") : version) + "4" + "." + "10" + "c");
    const std::pair<QAction*, int> menus[] = {
        {mnuFile_, 577}, {mnuFileExit_, 578}, {mnuFindServers_, 579}, {mnuProperties_, 580}, {mnuReboot_, 581}};
    // A text missing from the bank leaves the English menu caption from BuildControls in place.
    for (auto [action, id] : menus)
        if (!LoadText(id).empty()) action->setText(Q(LoadText(id)));
    const std::pair<QToolButton*, int> buttons[] = {
        {c3dFindServers_, 579}, {c3dSetServerProperties_, 580}, {c3dRebootServer_, 581}};
    for (auto [button, id] : buttons) {
        button->setText(ToolbarCaption(id));
        button->setToolTip(ToolbarCaption(id));
        button->setAccessibleName(ToolbarCaption(id));
    }
    // F5 searches again in either bank: a caption from the bank keeps the shortcut.
    mnuFindServers_->setShortcut(Qt::Key_F5);
    mnuFindServers_->setToolTip(ToolbarCaption(579) + " (F5)");
    c3dFindServers_->setToolTip(ToolbarCaption(579) + " (F5)");
    actProperties_->setText(ToolbarCaption(580));
    actReboot_->setText(ToolbarCaption(581));
    const QString areaName = Q(LoadText(kTextServersFound));
    fraImages_->setAccessibleName(areaName);
    vScrollMain_->setAccessibleName(areaName);
    texts_->PutCaptions();
    filter_->setPlaceholderText(Q(LoadText(kTextFind)).remove('&'));
    filter_->setAccessibleName(Q(LoadText(kTextFind)).remove('&'));
    // The new captions change the width the buttons ask for, so the toolbar has to be arranged
    // again.
    LayOutArea();
}

// The text bank and the font come first because captions and their widths depend on them. The
// timer starts last, when the sockets are open and the first search is already queued.
bool MainForm::FormLoad() {
    SelectTextBank();
    ApplyDisplayFont(this);
    PutCaptions();
    selectedRow_ = -1;
    // The unscrolled position of the area; VScrollMain_Change measures every offset from it, so it
    // must be taken before any scrolling.
    fraImagesTop_ = fraImages_->y();
    station_.socketsOpen = false;

    if (!dg::OpenDatagramSockets(station_.sockets)) {
        // Opening may have failed part of the way, so what was opened is closed here. socketsOpen
        // stays false, which keeps FormUnload from closing again.
        dg::CloseDatagramSockets(station_.sockets);
        return false;
    }
    station_.socketsOpen = true;
    QueueFindServers();
    adjustSize();
    CenterForm(this);
    qt::RememberPlace(this);
    timerTCPIP_->start();
    return true;
}

// Reached from closeEvent, EndProgram and the destructor, often more than once in a run. The flag
// makes the second call harmless, and stopping the timer first means no tick works on closed
// sockets.
void MainForm::FormUnload() {
    timerTCPIP_->stop();
    if (station_.socketsOpen) {
        station_.socketsOpen = false;
        dg::CloseDatagramSockets(station_.sockets);
    }
}

void MainForm::closeEvent(QCloseEvent* event) {
    FormUnload();
    event->accept();
}

// Hides the window instead of closing it, so closeEvent is not involved; whoever listens to
// programEnded ends the program with code 1.
void MainForm::EndProgram() {
    FormUnload();
    hide();
    emit programEnded(1);
}

// The form is passed as the DatagramWindow, so rows can be added, cleared or rebooted from inside
// this call.
void MainForm::TimerTCPIP_Timer() { dg::TimerPhase(station_, *this); }

void MainForm::QueueFindServers() { dg::QueueFindServersRequest(station_.sendQueue); }

void MainForm::c3dFindServers_Click() {
    // Emptying the list first lets the answers build it anew, so servers that no longer answer
    // disappear.
    ClearServerList();
    QueueFindServers();
}

void MainForm::c3dSetServerProperties_Click() {
    if (selectedRow_ == -1) return;
    frmServerProperties dialog(*this);
    // The dialog is opened only when its own FormLoad succeeds. exec runs an event loop, so the
    // timer goes on and the list may change before this returns.
    if (dialog.FormLoad()) dialog.exec();
}

void MainForm::c3dRebootServer_Click() {
    if (selectedRow_ == -1) return;
    // The timer runs under the question: a new search may empty and refill the
    // list and move the selection. Yes is for the server asked about.
    const auto chosen = dg::ParseEthernetAddress(RowEthernetText(selectedRow_));
    if (!chosen) return;
    // No is the default: an Enter meant for something else reboots nothing.
    const int answer = Ui().MessageBox(LoadText(582, {{"|1", RowServerName(selectedRow_)}}),
                                       kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(583));
    if (answer != kAnswerYes) return;
    if (!QueueRebootOf(*chosen)) Ui().MessageBox(LoadText(535), kStyleExclamation, "");
}

void MainForm::QueueReboot(int row) {
    // Goes by way of the Ethernet address shown in the row, because an element number says nothing
    // about the place in servers_.
    if (auto ethernet = dg::ParseEthernetAddress(RowEthernetText(row))) QueueRebootOf(*ethernet);
}

bool MainForm::QueueRebootOf(const dg::EthernetAddress& ethernet) {
    // Looked up at the moment of queueing, so the version and address come from the current table
    // and not from what a row showed earlier.
    const int i = FindServerByEthernet(ethernet);
    if (i < 0) return false;
    const FoundServer& s = servers_.At(i);
    dg::QueueRebootRequest(station_.sendQueue, static_cast<std::uint8_t>(s.version), s.ethernet);
    return true;
}

void MainForm::mnuFILE_EXIT_Click() { close(); }

// Gives the table index, counted from 0 and negative when absent; FindRowByNumber below wants that
// index plus 1.
int MainForm::FindServerByEthernet(const dg::EthernetAddress& ethernet) { return servers_.Find(ethernet); }

int MainForm::FindRowByNumber(int number) {
    auto it = elementOfNumber_.find(number);
    return it == elementOfNumber_.end() ? -1 : it->second;
}

std::string MainForm::RowServerName(int row) {
    auto it = rows_.find(row);
    return it == rows_.end() ? std::string() : it->second.name->text().toStdString();
}

std::string MainForm::RowEthernetText(int row) const {
    auto it = rows_.find(row);
    return it == rows_.end() ? std::string() : it->second.ethernet->text().toStdString();
}

MainForm::Row* MainForm::LoadRow(int number) {
    // The counter is not reset when the list is cleared, so an element number is not used twice.
    // After a first search with elements 1 to 3, server 1 of the next search gets element 4, and
    // labels still waiting for deletion cannot be mistaken for its own.
    const int element = ++rowCounter_;
    Row row;
    row.number = number;
    row.element = element;
    row.slot = number;
    row.picture = new QLabel(fraImages_);
    row.picture->setObjectName("PictureComputer");
    // Only the picture takes the keyboard focus; it stands for the whole row.
    row.picture->setFocusPolicy(Qt::StrongFocus);
    row.name = new QLabel(fraImages_);
    row.name->setObjectName("lblServerName");
    row.ethernet = new QLabel(fraImages_);
    row.ethernet->setObjectName("lblEthernetAddress");
    for (QLabel* l : {row.picture, row.name, row.ethernet}) {
        l->setProperty("Index", element);
        l->setProperty("Tag", QString::number(number));
        l->setFont(template_.name->font());
        l->installEventFilter(this);
    }
    for (QLabel* l : {row.name, row.ethernet}) l->setContentsMargins(3, 1, 3, 1);
    Colour(row, false);
    elementOfNumber_[number] = element;
    // The row is copied into the map. Map entries stay where they are when others are added, so
    // the pointer holds until the list is cleared.
    return &(rows_[element] = row);
}

// Called for each description the dispatcher delivers. A new server gets its own labels; a known
// one has the texts and picture of its existing row renewed in place.
void MainForm::AddOrUpdateServer(const dg::ServerDescription& description) {
    bool isNew = false;
    const int i = servers_.AddOrUpdate(description, isNew);
    if (i < 0) return;  // the table is full: a new server is not shown
    const FoundServer& s = servers_.At(i);
    const int number = i + 1;

    Row* row = nullptr;
    if (isNew) {
        row = LoadRow(number);
    } else {
        const int element = FindRowByNumber(number);
        if (element < 0) return;
        row = &rows_[element];
    }
    const bool hasAddress = !IsFactoryAddress(s.ipAddress);
    row->name->setText(Q(NameText(s.serverName)));
    row->ethernet->setText(Q(dg::EthernetAddressText(s.ethernet)));
    // Must come before the filter is consulted: RelayAll asks texts_ whether this number is shown,
    // and that depends on the texts stored here.
    texts_->Put(number, row->name->text(), row->ethernet->text(), Q(dg::IpAddressText(s.ipAddress)), hasAddress);
    // The picture says in words what it shows.
    row->picture->setAccessibleName(row->name->text());
    row->picture->setAccessibleDescription(texts_->Description(number));
    row->picture->setToolTip(texts_->Description(number));
    // Without a filter the slot equals the server number, so this row can be placed alone. With
    // one, a single changed text may shift the slots of all rows after it.
    if (texts_->Tools().Filter().isEmpty()) {
        LayOutRow(*row, hasAddress);
        for (QLabel* l : {row->picture, row->name, row->ethernet}) l->show();
    } else {
        row->picture->setPixmap(hasAddress ? pictureIPComputer_->pixmap() : pictureNoIPComputer_->pixmap());
        // RelayAll reads this property back to choose the picture, so it is set before the call.
        row->picture->setProperty("HasAddress", hasAddress);
        RelayAll();
    }

    if (selectedRow_ == -1 && !rows_.empty()) {
        SelectRow(rows_.begin()->first);
        // The list takes the keyboard, unless the user is typing in the find box.
        auto first = rows_.find(selectedRow_);
        if (first != rows_.end() && focusWidget() != filter_ && first->second.picture->isVisibleTo(this))
            first->second.picture->setFocus();
    }
}

// Each cell is four pictures wide and three high. With a 32-pixel picture (480 twips) and 6
// columns, slot 8 gives left = 1 * 1920 + 300 = 2220 and top = 1 * 1440 + 960 + 100 = 2500 twips
// below a 64-pixel toolbar, so the picture lands at pixel 148, 167.
void MainForm::LayOutRow(Row& row, bool hasAddress) {
    row.picture->setPixmap(hasAddress ? pictureIPComputer_->pixmap() : pictureNoIPComputer_->pixmap());
    row.picture->setProperty("HasAddress", hasAddress);

    const int w = Twips(template_.picture->width()), h = Twips(template_.picture->height());
    const int columns = Columns();
    const int pitch = 3 * h;
    const int n = row.slot;
    const int left = ((n - 1) % columns) * 4 * w + 300;
    const int top = ((n - 1) / columns) * pitch + Twips(ssPanel1_->height()) + 100;
    row.picture->setGeometry(Pixels(left), Pixels(top), template_.picture->width(), template_.picture->height());

    auto centreUnder = [&](QLabel* label, int labelTop) {
        // The label must have its final width before it can be centred.
        label->adjustSize();
        // A text wider than its cell is kept from running off the left edge: in the first column a
        // 100-pixel label would start at 300 + 240 - 750 = -210 twips and is put at 40 instead.
        const int labelLeft = std::max(40, left + w / 2 - Twips(label->width()) / 2);
        label->move(Pixels(labelLeft), Pixels(labelTop));
    };
    const int nameTop = top + h + 100;
    centreUnder(row.name, nameTop);
    centreUnder(row.ethernet, nameTop + Twips(row.name->height()) + 100);
    // Equality counts too, so the lowest row stays recorded when it is refreshed. The mark only
    // rises here; RelayAll and ClearServerList set it back to 0.
    if (n >= lowestSlot_) {
        lowestSlot_ = n;
        lowestElement_ = row.element;
    }
    ApplyScrollRule();
}

// Rounds instead of cutting off, since the last cell needs no full gap to its right: 720 pixels
// with a 32-pixel picture give 10800 / 1920 = 5.6, so 6 columns. The lower bound of 1 keeps
// LayOutRow from dividing by zero.
int MainForm::Columns() const {
    const int w = Twips(template_.picture->width());
    return std::max(1, static_cast<int>(std::lround(Twips(fraImages_->width()) / (4.0 * w))));
}

// The scroll bar follows the lowest row, so refreshing an upper row never
// hides rows further down.
void MainForm::ApplyScrollRule() {
    int lowestTop = -1;
    if (auto it = rows_.find(lowestElement_); it != rows_.end()) lowestTop = it->second.picture->y();
    const int h = Twips(template_.picture->height()), pitch = 3 * h;
    const int windowHeight = Twips(fraMain_->height());
    const int top = Twips(lowestTop);
    // No row at all, or a lowest row that fits with its labels: no scrolling is needed. Setting
    // the maximum to 0 also brings the value back to 0, and VScrollMain_Change then returns the
    // area to its start before its y is read below.
    if (lowestTop < 0 || windowHeight > top + pitch) {
        vScrollMain_->setMaximum(0);
        vScrollMain_->hide();
        fraImages_->setGeometry(0, fraImages_->y(), fraMain_->width(), fraMain_->height());
        return;
    }
    fraImages_->resize(vScrollMain_->x() - Pixels(20), Pixels(top + 2 * pitch));
    // One step of the bar is one grid line, and one extra is added before rounding. With a pitch
    // of 1440, a lowest top of 7500 and a window of 6900 twips: (8940 - 6900) / 1440 + 1 = 2.4, so
    // the maximum is 2.
    vScrollMain_->setMaximum(static_cast<int>(std::lround(((top + pitch) - windowHeight) / double(pitch) + 1)));
    vScrollMain_->show();
}

void MainForm::RelayAll() {
    const bool all = texts_->Tools().Filter().isEmpty();
    const int columnsBefore = Columns();
    // Reset first, or a row now hidden or moved up would still decide the scroll range.
    lowestSlot_ = 0;
    lowestElement_ = 0;
    int slot = 0;
    // Elements follow the server numbers: rows_ is in the order of the list.
    for (auto& [element, row] : rows_) {
        const bool shown = all || texts_->Shown(row.number);
        for (QLabel* l : {row.picture, row.name, row.ethernet}) l->setVisible(shown);
        if (!shown) continue;
        // Filtered rows close up: if servers 2, 5 and 9 match, they take slots 1, 2 and 3.
        row.slot = all ? row.number : ++slot;
        LayOutRow(row, row.picture->property("HasAddress").toBool());
    }
    ApplyScrollRule();
    // The scroll bar may have taken or given back room for a column.
    if (Columns() != columnsBefore && !rows_.empty()) {
        for (auto& [element, row] : rows_)
            if (row.picture->isVisibleTo(fraImages_)) LayOutRow(row, row.picture->property("HasAddress").toBool());
        ApplyScrollRule();
    }
    vScrollMain_->setValue(std::min(vScrollMain_->value(), vScrollMain_->maximum()));
    // A row the find box hides is not acted on: the first one shown is.
    auto selected = rows_.find(selectedRow_);
    // isVisibleTo asks about the label within the area, so the answer is right even while the
    // window itself is hidden or minimized.
    if (selected != rows_.end() && !selected->second.picture->isVisibleTo(fraImages_)) {
        for (auto& [element, row] : rows_)
            if (row.picture->isVisibleTo(fraImages_)) {
                SelectRow(element);
                break;
            }
    }
}

// The area follows the window's size; the toolbar stays over its top.
void MainForm::LayOutArea() {
    const QSize area = central_->size();
    fraMain_->setGeometry(0, 0, area.width(), area.height());
    ssPanel1_->setGeometry(0, 0, area.width(), ssPanel1_->height());
    int x = 4;
    for (QToolButton* b : {c3dFindServers_, c3dSetServerProperties_, c3dRebootServer_}) {
        b->resize(std::max(b->minimumWidth(), b->sizeHint().width()), 58);
        b->move(x, 3);
        x += b->width() + 2;
    }
    // The find box gets what the buttons leave, between 80 and 200 pixels. If they end at x = 560
    // in an area of 720, it is 720 - 560 - 16 = 144 wide.
    const int filterWidth = std::min(kFilterWidth, std::max(80, area.width() - x - 16));
    filter_->setGeometry(area.width() - filterWidth - 8, (ssPanel1_->height() - filter_->sizeHint().height()) / 2,
                         filterWidth, filter_->sizeHint().height());
    const int barWidth = vScrollMain_->sizeHint().width();
    vScrollMain_->setGeometry(area.width() - barWidth, ssPanel1_->height(), barWidth,
                              area.height() - ssPanel1_->height());
    // isHidden tells whether the bar was switched off explicitly, which also holds before the
    // window is first shown.
    if (vScrollMain_->isHidden()) fraImages_->resize(area.width(), std::max(fraImages_->height(), area.height()));
    else fraImages_->resize(vScrollMain_->x() - Pixels(20), fraImages_->height());
    if (!rows_.empty()) RelayAll();
}

void MainForm::VScrollMain_Change(int value) {
    // The area is moved up by whole grid lines of three picture heights: with 32-pixel pictures,
    // value 2 moves it 192 pixels.
    fraImages_->move(fraImages_->x(), fraImagesTop_ - 3 * template_.picture->height() * value);
}

void MainForm::ScrollToRow(const Row& row) {
    if (vScrollMain_->isHidden()) return;
    const int line = (row.slot - 1) / Columns();
    const int visibleLines = std::max(1, (fraMain_->height() - ssPanel1_->height()) / (3 * template_.picture->height()));
    if (line < vScrollMain_->value()) vScrollMain_->setValue(line);
    else if (line >= vScrollMain_->value() + visibleLines) vScrollMain_->setValue(line - visibleLines + 1);
}

void MainForm::Colour(const Row& row, bool selected) {
    for (QLabel* l : {row.name, row.ethernet}) {
        QPalette pal = l->palette();
        const QPalette& base = QApplication::palette();
        pal.setColor(QPalette::Window, base.color(selected ? QPalette::Highlight : QPalette::Button));
        pal.setColor(QPalette::WindowText, base.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        l->setPalette(pal);
        // Only the selected row paints its own back colour: the others show
        // the area's, which is the same button face. A thousand opaque
        // siblings would make every repaint of one row walk all the others.
        l->setAutoFillBackground(selected);
    }
}

void MainForm::SelectRow(int row) {
    if (servers_.Count() == 0 || row <= 0) return;
    auto it = rows_.find(row);
    if (it == rows_.end() || it->second.number > servers_.Count()) return;
    auto previous = rows_.find(selectedRow_);
    // The old row loses its colour before the new one gains it. When the selected row is chosen
    // again, as the focus event after a click does, it therefore ends up highlighted.
    if (previous != rows_.end() && previous->second.number <= servers_.Count()) Colour(previous->second, false);
    Colour(it->second, true);
    selectedRow_ = row;
    // texts_ counts by server number, not by element.
    texts_->Select(it->second.number);
}

void MainForm::ClearServerList() {
    for (auto& [element, row] : rows_)
        for (QLabel* l : {row.picture, row.name, row.ethernet}) {
            // The filter goes first so that no late event of a discarded label reaches
            // eventFilter. The labels vanish at once and are destroyed later by the event loop.
            l->removeEventFilter(this);
            l->hide();
            l->deleteLater();
        }
    rows_.clear();
    elementOfNumber_.clear();
    lowestSlot_ = 0;
    lowestElement_ = 0;
    servers_.Clear();
    texts_->Clear();
    selectedRow_ = -1;
    ApplyScrollRule();
}

int MainForm::RowOfControl(QObject* control) const {
    bool ok = false;
    const int element = control->property("Index").toInt(&ok);
    // Gives -1 for an object without an Index, for the templates and for labels of a list already
    // cleared, so callers may use the result in rows_ without creating an empty row.
    return ok && rows_.count(element) ? element : -1;
}

// Arrows, Home and End move through the rows shown, as they lie on the
// window; Enter opens the properties; Ctrl+C copies the row; the menu key
// opens the row's menu. Everything acts on the key press, so the release of
// a key that closed a dialog does nothing here.
bool MainForm::RowKey(Row& row, QKeyEvent* key) {
    if (key->matches(QKeySequence::Copy)) {
        texts_->Tools().Copy();
        return true;
    }
    std::vector<Row*> shown;
    for (auto& [element, r] : rows_)
        if (r.picture->isVisibleTo(fraImages_)) shown.push_back(&r);
    // Sorting by slot makes the position in this list the place on the grid, so Up and Down are
    // steps of one column count.
    std::sort(shown.begin(), shown.end(), [](const Row* a, const Row* b) { return a->slot < b->slot; });
    const auto at = std::find(shown.begin(), shown.end(), &row);
    if (at == shown.end()) return false;
    const int index = static_cast<int>(at - shown.begin()), last = static_cast<int>(shown.size()) - 1;
    const int columns = Columns();
    int target = index;
    switch (key->key()) {
        case Qt::Key_Left: target = index - 1; break;
        case Qt::Key_Right: target = index + 1; break;
        case Qt::Key_Up: target = index - columns; break;
        case Qt::Key_Down: target = index + columns; break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = last; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The dialog's event loop may let a search clear rows_, so neither row nor the
            // pointers in shown are used after this call.
            c3dSetServerProperties_Click();
            return true;
        case Qt::Key_Menu:
            ShowRowMenu(row.picture->mapToGlobal(row.picture->rect().center()));
            return true;
        default: return false;
    }
    // The key still counts as handled. With 10 rows in 6 columns, Down from index 5 would reach
    // 11, past the last index 9, and the selection does not move.
    if (target < 0 || target > last) return true;  // at an edge: stays
    Row* next = shown[static_cast<std::size_t>(target)];
    SelectRow(next->element);
    ScrollToRow(*next);
    next->picture->setFocus(Qt::OtherFocusReason);
    return true;
}

void MainForm::ShowRowMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.setObjectName("mnuRow");
    // The actions are only lent to the menu; they belong to others and outlive it.
    menu.addActions(texts_->Tools().MenuActions());
    menu.exec(globalPos);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == central_ && event->type() == QEvent::Resize && actReboot_) {
        LayOutArea();
        return false;
    }
    const int row = RowOfControl(watched);
    if (row > 0) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // The focus goes with the choice: a focus that came back to
                // another row's picture later would choose that row again.
                SelectRow(row);
                rows_[row].picture->setFocus(Qt::MouseFocusReason);
                // Selecting does not use up the click; the label still gets it.
                return false;
            case QEvent::FocusIn:
                // Covers focus that arrives by keyboard, so that tabbing to a picture selects its
                // row.
                if (watched == rows_[row].picture) SelectRow(row);
                return false;
            case QEvent::MouseButtonDblClick:
                SelectRow(row);
                c3dSetServerProperties_Click();
                return true;
            case QEvent::KeyPress:
                // Keys RowKey does not know, such as Tab, give false and keep their normal effect.
                return RowKey(rows_[row], static_cast<QKeyEvent*>(event));
            case QEvent::ContextMenu:
                SelectRow(row);
                rows_[row].picture->setFocus(Qt::MouseFocusReason);
                ShowRowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            default: break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace nimbrel::ipsetter

// The server information tab of frmRemoteConsole: its labels and their fill.
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "console/forwarders.h"
#include "console/remote_console_form.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/console_connect.h"
#include "network/workstation_connection.h"

namespace nimbrel::console {

namespace {

// Makes a bold label. The object name matters beyond styling: ShowServerInformation asks InfoLabel
// for labels by these names, so a renamed label must be renamed there as well.
QLabel* Caption(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Makes a label for a value, selectable with the mouse so that it can be copied. The text passed
// in is a placeholder that stands until ShowServerInformation replaces it.
QLabel* Value(QWidget* parent, const char* name, const char* text, bool right = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QPalette p = l->palette();
    // Only this label's palette copy changes: its text takes the colour the palette uses for
    // highlights, which sets values apart from the bold captions.
    p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
    l->setPalette(p);
    if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Strips blanks only, not tabs or line ends. For "  AB " the first other character is at 2 and the
// last at 3, so the length is 3 - 2 + 1 = 2. An all-blank text must return early, since substr
// with npos as its start would throw.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void RemoteConsoleForm::BuildInformationTab() {
    auto* outer = new QVBoxLayout(tabInformation);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    auto* frames = new QHBoxLayout;
    // The stretch of 1 gives the two frames the spare height; the up time row added at the end has
    // none and stays at the bottom.
    outer->addLayout(frames, 1);

    auto* resources = new QGroupBox("Resources", tabInformation);
    resources->setObjectName("fraResources");
    auto* r = new QGridLayout(resources);
    r->setContentsMargins(6, 2, 6, 2);
    r->setVerticalSpacing(1);
    // Section headings span both columns, while the rows below them hold a caption in column 0 and
    // a right-aligned value in column 1.
    r->addWidget(Caption(resources, "lblUsers", "Users......."), 0, 0, 1, 2);
    r->addWidget(Caption(resources, "lblConnectedUsersCaption", "Currently Connected:"), 1, 0);
    r->addWidget(Value(resources, "lblConnectedUsers", "000", true), 1, 1);
    r->addWidget(Caption(resources, "lblMaxUsersCaption", "Maximum Number:"), 2, 0);
    r->addWidget(Value(resources, "lblMaxUsers", "000", true), 2, 1);
    r->addWidget(Caption(resources, "lblVolumes", "Volumes..."), 3, 0, 1, 2);
    r->addWidget(Caption(resources, "lblMountedVolumesCaption", "Mounted Volumes:"), 4, 0);
    r->addWidget(Value(resources, "lblMountedVolumes", "000", true), 4, 1);
    r->addWidget(Caption(resources, "lblMaxVolumesCaption", "Maximum Number:"), 5, 0);
    r->addWidget(Value(resources, "lblMaxVolumes", "000", true), 5, 1);
    r->addWidget(Caption(resources, "lblCache", "CD-ROM Cache"), 6, 0, 1, 2);
    r->addWidget(Caption(resources, "lblCacheSizeCaption", "Size:"), 7, 0);
    r->addWidget(Value(resources, "lblCacheSize", "00000", true), 7, 1);
    r->addWidget(Caption(resources, "lblCacheReadsCaption", "Reads:"), 8, 0);
    r->addWidget(Value(resources, "lblCacheReads", "00000", true), 8, 1);
    r->addWidget(Caption(resources, "lblCacheHitsCaption", "Hits:"), 9, 0);
    r->addWidget(Value(resources, "lblCacheHits", "00000 (0%)", true), 9, 1);
    frames->addWidget(resources, 2);

    auto* protocols = new QGroupBox("Protocols", tabInformation);
    protocols->setObjectName("fraProtocols");
    auto* p = new QGridLayout(protocols);
    p->setContentsMargins(6, 2, 6, 2);
    p->setVerticalSpacing(1);
    p->addWidget(Caption(protocols, "lblTcpipCaption", "TCP/IP:"), 0, 0);
    p->addWidget(Value(protocols, "lblTcpipAddress", "000.000.000.000"), 0, 1);
    p->addWidget(Caption(protocols, "lblMaskCaption", "Mask:"), 0, 2);
    p->addWidget(Value(protocols, "lblIPMask", "000.000.000.000"), 0, 3);
    p->addWidget(Caption(protocols, "lblRouterCaption", "Router:"), 1, 2);
    p->addWidget(Value(protocols, "lblRouterAddress", "000.000.000.000"), 1, 3);
    p->addWidget(Caption(protocols, "lblWeb", "Web:"), 1, 0);
    p->addWidget(Value(protocols, "lblWebLoaded", "Not Loaded"), 1, 1);
    p->addWidget(Caption(protocols, "lblMicrosoft", "Microsoft:"), 2, 0);
    p->addWidget(Value(protocols, "lblMicrosoftLoaded", "Not Loaded"), 2, 1);
    p->addWidget(Caption(protocols, "lblSmbNameCaption", "Name:"), 3, 0);
    p->addWidget(Value(protocols, "lblSmbName", ""), 3, 1);
    p->addWidget(Caption(protocols, "lblDomainCaption", "Domain:"), 3, 2);
    p->addWidget(Value(protocols, "lblDomain", ""), 3, 3);
    p->addWidget(Caption(protocols, "lblSmbSecurityServer", "Security Server:"), 4, 0);
    p->addWidget(Value(protocols, "lblSmbSecurityServerName", "N / A"), 4, 1, 1, 3);
    p->addWidget(Caption(protocols, "lblIPX", "IPX:"), 5, 0);
    p->addWidget(Value(protocols, "lblIPXAddress", "00000000:000000000000"), 5, 1, 1, 3);
    p->addWidget(Caption(protocols, "lblNetware", "NetWare:"), 6, 0);
    p->addWidget(Value(protocols, "lblNetwareLoaded", "Not Loaded"), 6, 1);
    p->addWidget(Caption(protocols, "lblNcpNameCaption", "Name:"), 7, 0);
    p->addWidget(Value(protocols, "lblNcpName", ""), 7, 1, 1, 3);
    p->addWidget(Caption(protocols, "lblNcpSecurityServer", "Security Server:"), 8, 0);
    p->addWidget(Value(protocols, "lblNcpSecurityServerName", "N / A"), 8, 1, 1, 3);
    // The value columns take the spare width, so long names and addresses get the room and not
    // their captions.
    p->setColumnStretch(1, 1);
    p->setColumnStretch(3, 1);
    frames->addWidget(protocols, 3);

    auto* upTime = new QHBoxLayout;
    upTime->addWidget(Caption(tabInformation, "lblServerUpTimeCaption", "Server Up Time:"));
    upTime->addWidget(Value(tabInformation, "lblServerUpTime", "12 Days 12 Hours 12 Minutes"), 1);
    outer->addLayout(upTime);
}

// Answers -1 when the labels were filled and 0 when the read failed. An error raised by the read
// does not leave this method; it waits in LastInfoError until a caller passes it on with
// ThrowInfoError.
std::int16_t RemoteConsoleForm::RemoteConsoleFillServerInfo() {
    TraceScope trace(kFormName, "RemoteConsoleFillServerInfo");
    // A failed read answers false and leaves the labels; the error is kept
    // for the caller, which reports it once.
    LastInfoError.reset();
    // Marks this method's own level. An error can cut calls short with their trace entries still
    // in place, and the handler pops down to this level.
    const std::int16_t depth = TraceDepth();
    try {
        // A plain zero leaves LastInfoError empty, so a later ThrowInfoError throws nothing and
        // the caller has only the return value to go by.
        if (fw::NetMgtGetServerInfo() == 0) return 0;
    } catch (const RaisedError& e) {
        while (TraceDepth() > depth) TracePop();
        LastInfoError = e;
        return 0;
    }
    ShowServerInformation(LastServerInformation);
    NoteRefresh();
    return -1;
}

// Reads the server information and keeps track of an outage in serverOut_. With reportEveryFailure
// false, the first failure throws the kept error; on the next call wasOut is true, and a failed
// reopening returns false quietly. With it true, each failure that left an error throws it. A
// successful read ends the outage, so the next failure is reported again.
bool RemoteConsoleForm::RefreshServerInformation(bool reportEveryFailure) {
    TraceScope trace(kFormName, "RefreshServerInformation");
    const bool wasOut = serverOut_;
    // When every failure is to be reported, a failed reopening does not end the call: the read
    // below is still tried, as it is the read that supplies the error to throw.
    if (wasOut && !ReopenProtocolFile() && !reportEveryFailure) return false;
    if (RemoteConsoleFillServerInfo() != 0) {
        serverOut_ = false;
        return true;
    }
    // Must be set before the throw below, or the next call would take the same outage for a new
    // one and report it again.
    serverOut_ = true;
    if (!wasOut || reportEveryFailure) ThrowInfoError();
    return false;
}

// Tries the protocol file alone first, then a new connection followed by the protocol file. On
// success the server entry holds a new handle and the old one is closed; on failure the old handle
// and status are put back, so a later call can start again from the same state.
bool RemoteConsoleForm::ReopenProtocolFile() {
    TraceScope trace(kFormName, "ReopenProtocolFile");
    // A restarted server no longer knows the old handle. The old one is closed
    // only once a new one is open; until then it keeps giving the error.
    ServerStructureElement& server = ServerStructure[1];
    const std::int16_t old = server.ProtocolHandle;
    server.ProtocolHandle = 0;
    std::int16_t index = 1;
    bool opened = NetMgt_ServerProtocolEnable(index) == 0;
    if (!opened) {
        // It may have forgotten this workstation's connection as well: connect
        // again as the load does, without a message while it is still away.
        const std::int16_t status = server.Status;
        const std::int16_t depth = TraceDepth();
        try {
            // The order counts: the protocol file is tried again only after the connection has
            // answered 0, which means success for both calls.
            opened = NetMgtConnect(1, server.ServerName, ConsoleUserName, ConsolePassword, server.Status,
                                   server.ConnectionHandle) == 0 &&
                     NetMgt_ServerProtocolEnable(index) == 0;
        } catch (const RaisedError& e) {
            // Logged and not passed on. The assignment to opened never completed, so it is still
            // false and the failure path below runs.
            LogError(e.Code());
            while (TraceDepth() > depth) TracePop();
        }
        // The connection attempt was handed server.Status, so a failed one must not leave its
        // value behind.
        if (!opened) server.Status = status;
    }
    if (!opened) {
        server.ProtocolHandle = old;
        return false;
    }
    // Values below 1 are not treated as open handles, so there is nothing to close for them.
    if (old >= 1) Channel().Close(old);
    // A new connection has a new number; the own row of the users list follows it.
    const std::int32_t id = FindWorkstationConnection(1);
    // When no connection is found the previous number stays.
    if (id > 0) UserConnectionID = id;
    return true;
}

// Writes one set of server data into the labels. L marks a protocol whose bit is set in Protocols,
// X one that is off or has no address, and N a detail that is blank or that an older server does
// not supply.
void RemoteConsoleForm::ShowServerInformation(const ServerInformation& info) {
    const std::string N = LoadText(266), L = LoadText(1587), X = LoadText(1588);
    auto set = [this](const char* name, const std::string& text) {
        // A name without a label is passed over silently, so a misspelt name shows up only as a
        // value that never changes.
        if (QLabel* l = InfoLabel(name)) l->setText(QString::fromStdString(text));
    };
    auto orElse = [](const std::string& text, const std::string& fallback) { return text.empty() ? fallback : text; };
    auto hide = [this](const char* name) {
        if (QLabel* l = InfoLabel(name)) l->hide();
    };
    auto disable = [this](const char* name) {
        if (QLabel* l = InfoLabel(name)) l->setEnabled(false);
    };

    set("lblMaxUsers", std::to_string(info.MaxUsers));
    set("lblConnectedUsers", std::to_string(info.ConnectedUsers));
    set("lblMaxVolumes", std::to_string(info.MaxVolumes));
    set("lblMountedVolumes", std::to_string(info.MountedVolumes));
    // Sizes and counts are unsigned on the server; shown as such.
    const auto size = static_cast<std::uint32_t>(info.CacheSize), reads = static_cast<std::uint32_t>(info.CacheReads),
               hits = static_cast<std::uint32_t>(info.CacheHits);
    set("lblCacheSize", std::to_string(size / 1024) + " KB");
    set("lblCacheReads", std::to_string(reads));
    // Guards the division. With 3 reads and 2 hits, 100.0 * 2 / 3 is 66.67 and llround gives 67.
    // Starting from 100.0 makes the sum floating point, so large hit counts cannot overflow 32
    // bits.
    if (reads > 0) {
        const long long percent = std::llround(100.0 * hits / reads);
        set("lblCacheHits", std::to_string(hits) + " (" + std::to_string(percent) + "%)");
    } else {
        set("lblCacheHits", "0 (0%)");
    }

    const std::string address = Trim(info.TCPIPAddress);
    // Mask and router mean nothing without an address: their values are hidden and their captions
    // greyed. With an address, a blank mask or router falls back to N.
    if (address.empty()) {
        set("lblTcpipAddress", X);
        hide("lblIPMask");
        hide("lblRouterAddress");
        disable("lblMaskCaption");
        disable("lblRouterCaption");
    } else {
        set("lblTcpipAddress", address);
        set("lblIPMask", orElse(Trim(info.Mask), N));
        set("lblRouterAddress", orElse(Trim(info.Router), N));
    }
    set("lblSmbSecurityServerName", orElse(Trim(info.MicrosoftSecurityServer), N));
    set("lblNcpSecurityServerName", orElse(Trim(info.NetWareSecurityServer), N));
    set("lblIPXAddress", orElse(Trim(info.IPXAddress), X));

    // From 4100 on, the Microsoft and NetWare names come from fields of their own; below that,
    // both are taken from the single Name.
    const bool newServer = info.Version >= 4100;
    // Protocols is a set of bits, tested here for 16, 2 and 1. A value of 19 (16 + 2 + 1) shows
    // all three as loaded, while 3 leaves out the web. A clear web bit reads X from version 4100
    // on, but N below it.
    if (info.Protocols & 16) set("lblWebLoaded", L);
    else set("lblWebLoaded", newServer ? X : N);

    if (info.Protocols & 2) {
        set("lblMicrosoftLoaded", L);
        // The domain is shown only for the newer versions; the older ones get N in its place.
        if (newServer) {
            set("lblSmbName", Trim(info.MicrosoftName));
            set("lblDomain", Trim(info.Domain));
        } else {
            set("lblSmbName", Trim(info.Name));
            set("lblDomain", N);
        }
    } else {
        set("lblMicrosoftLoaded", X);
        disable("lblSmbNameCaption");
        disable("lblDomainCaption");
    }

    // With the bit clear, the name is hidden and its caption greyed, so the placeholder or an
    // earlier name does not stay in view.
    if (info.Protocols & 1) {
        set("lblNetwareLoaded", L);
        set("lblNcpName", Trim(newServer ? info.NetWareName : info.Name));
    } else {
        set("lblNetwareLoaded", X);
        hide("lblNcpName");
        disable("lblNcpNameCaption");
    }

    set("lblServerUpTime", FormatUpTime(info.UpTime));
}

}  // namespace nimbrel::console

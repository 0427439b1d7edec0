// servers, info, connections, disconnect, message.
#include <algorithm>
#include <iostream>

#include "cli/cli_error.h"
#include "cli/confirm.h"
#include "cli/context.h"
#include "cli/describe.h"
#include "cli/interrupt.h"
#include "cli/server_status.h"
#include "common/codepage.h"
#include "common/error.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/connection_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/version_number.h"
#include "network/discovery.h"
#include "network/workstation_connection.h"

namespace nimbrel::cli {

namespace {

// Measured with Utf8Length and cut with Utf8Left. The notice in RunMessage and the help text of
// the verb repeat the number, so change all three together.
constexpr std::size_t kMessageLimit = 80;

// Takes a single protocol value, not a mask. Any value other than the two known ones gives an
// empty string, which ends up as an empty cell or JSON string.
std::string ProtocolText(std::int16_t protocol) {
    return protocol == kProtocolNcp ? "ncp" : protocol == kProtocolSmb ? "smb" : "";
}

// Takes a mask and tests each bit by itself: 19 is 16 + 2 + 1 and lists all three names. Other
// bits are ignored. ProtocolNames has the same pairs, so a new one must go into both.
Json ProtocolList(std::int16_t protocols) {
    Json list = Json::Array();
    if (protocols & 1) list.Add("NetWare");
    if (protocols & 2) list.Add("Microsoft");
    if (protocols & 16) list.Add("Web");
    return list;
}

// The printed form of the same mask: 3 gives "NetWare, Microsoft" and 0 gives an empty string.
std::string ProtocolNames(std::int16_t protocols) {
    std::string text;
    for (auto [bit, name] : {std::pair{1, "NetWare"}, std::pair{2, "Microsoft"}, std::pair{16, "Web"}})
        if (protocols & bit) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// ---------------------------------------------------------------- servers

void RunServers(Context& c) {
    // This verb takes no server name, so not even one word is allowed.
    NoMoreWords(c.args, 0);
    if (c.args.Flag("search") && c.args.Flag("saved"))
        throw UsageError("--search and --saved contradict each other");
    // No login happens in this verb, so the network is started here, before the searches and the
    // list read need it.
    StartNetwork();
    const std::string& file = GetProgramIdentity().settingsFile;
    // --saved lists only what is saved, even when that is nothing.
    bool search = c.args.Flag("search") ||
                  (!c.args.Flag("saved") && ReadSettingText(kSectionSmbServers, "Server1", "", file).empty() &&
                   ReadSettingText(kSectionNcpServers, "Server1", "", file).empty());
    // True for --search, and also without either option when neither saved list has a first entry.
    if (search) {
        c.out.Note("searching the network for Nimbrel servers ...");
        // Outside the try below, so an error on this side ends the verb, while one on the NetWare
        // side only leaves a note.
        NetMgt_FindAll_SMB_CDServers_InTheNetwork();
        // Done before the try, so it takes effect even when the NetWare search then raises an
        // error.
        WriteSettingText(kSectionNcpServers, std::nullopt, std::nullopt, file);
        try {
            NetMgt_FindAll_NCP_CDServers_InTheNetwork();
        } catch (const RaisedError& e) {
            // Without the NetWare library the search goes through the bindery
            // service on the session bus; without either there is no NetWare side.
            c.out.Note("nimbrel: the NetWare side could not be searched: " + e.Description());
        }
    }
    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    std::int16_t count = 0;
    // The settings are read again because the search may have filled them since the first test.
    // With both lists still empty the request is skipped, count stays 0, and an empty table and
    // list are shown.
    if (!ReadSettingText(kSectionSmbServers, "Server1", "", file).empty() ||
        !ReadSettingText(kSectionNcpServers, "Server1", "", file).empty()) {
        std::int16_t again = 0;
        count = NetMgtFindCDServers(names, protocols, again);
    }
    Table table{{"SERVER", "NETWORK"}, {}};
    Json list = Json::Array();
    // Both vectors are used from element 1: a count of 2 means names[1] and names[2]. Starting at
    // 0 would show an element that is no server and miss the last one.
    for (int i = 1; i <= count; ++i) {
        table.rows.push_back({names[i], ProtocolText(protocols[i])});
        Json s = Json::Object();
        s.Set("name", names[i]);
        s.Set("protocol", ProtocolText(protocols[i]));
        list.Add(std::move(s));
    }
    // Also true when empty lists caused the search, so a script can tell it from a plain read of
    // the saved lists.
    c.out.Doc().Set("searched", search);
    c.out.Doc().Set("servers", std::move(list));
    table.Print(c.out.Text());
}

// ---------------------------------------------------------------- info

void RunInfo(Context& c) {
    NoMoreWords(c.args, 1);
    // The login must come first: it fills the shared LastServerInformation that the rest of the
    // function reads through a reference.
    Session& s = c.Login();
    // Read at the login; the login is part of this call, so it is fresh.
    const ServerInformation& i = LastServerInformation;
    std::string status;
    NetMgtGetStatusLine(s.Index(), status);
    status = Clean(status);

    // The JSON keeps counters and times as plain numbers, where the printed pairs below format
    // them. A field added to one usually belongs in the other as well.
    Json info = Json::Object();
    info.Set("name", Clean(i.Name));
    // The one protocol this login uses. The key "protocols" further down comes from the server's
    // mask and can name several.
    info.Set("protocol", ProtocolText(s.Protocol()));
    info.Set("user", s.UserName());
    info.Set("version", VersionNumberText(i.Version));
    info.Set("versionNumber", i.Version);
    info.Set("protocols", ProtocolList(i.Protocols));
    info.Set("netWareName", Clean(i.NetWareName));
    info.Set("netWareSecurityServer", Clean(i.NetWareSecurityServer));
    info.Set("microsoftName", Clean(i.MicrosoftName));
    info.Set("domain", Clean(i.Domain));
    info.Set("microsoftSecurityServer", Clean(i.MicrosoftSecurityServer));
    info.Set("ipxAddress", Clean(i.IPXAddress));
    info.Set("ipAddress", Clean(i.TCPIPAddress));
    info.Set("mask", Clean(i.Mask));
    info.Set("router", Clean(i.Router));
    // Only the lowest bit of Features is looked at, here and in the printed pairs.
    info.Set("jukeboxSupport", (i.Features & 1) != 0);
    info.Set("maxVolumes", i.MaxVolumes);
    info.Set("mountedVolumes", i.MountedVolumes);
    info.Set("maxUsers", i.MaxUsers);
    info.Set("connectedUsers", i.ConnectedUsers);
    info.Set("upTimeMs", i.UpTime);
    info.Set("cacheSize", i.CacheSize);
    info.Set("cacheReads", i.CacheReads);
    info.Set("cacheHits", i.CacheHits);
    info.Set("statusLines", status);
    c.out.Doc().Set("server", std::move(info));

    // Whole percent, rounded down: 2 hits in 3 reads give 200 / 3 = 66. The product is formed as
    // long long, because 30 million hits times 100 no longer fit in 32 bits. With no reads it
    // shows "-", which also avoids dividing by zero.
    std::string hitRate = i.CacheReads > 0
                              ? std::to_string(static_cast<long long>(i.CacheHits) * 100 / i.CacheReads) + "%"
                              : "-";
    // The cache size goes through an unsigned 32-bit type, so a value with its top bit set prints
    // as a large size and not as a negative one.
    PrintPairs(c.out.Text(), {
                                 {"Server", Clean(i.Name)},
                                 {"Version", VersionNumberText(i.Version)},
                                 {"Logged in as", s.UserName() + " over " + ProtocolText(s.Protocol())},
                                 {"Protocols", ProtocolNames(i.Protocols)},
                                 {"NetWare name", Clean(i.NetWareName)},
                                 {"Microsoft name", Clean(i.MicrosoftName)},
                                 {"Domain", Clean(i.Domain)},
                                 {"IPX address", Clean(i.IPXAddress)},
                                 {"IP address", Clean(i.TCPIPAddress)},
                                 {"Mask", Clean(i.Mask)},
                                 {"Router", Clean(i.Router)},
                                 {"Up time", FormatUpTime(i.UpTime)},
                                 {"Connections", std::to_string(i.ConnectedUsers) + " of " + std::to_string(i.MaxUsers)},
                                 {"Volumes", std::to_string(i.MountedVolumes) + " of " + std::to_string(i.MaxVolumes)},
                                 {"Jukeboxes", (i.Features & 1) ? "supported" : "not supported"},
                                 {"Cache", SizeText(static_cast<std::uint32_t>(i.CacheSize)) + ", " +
                                               Counted(i.CacheReads, "read") + ", " + Counted(i.CacheHits, "hit") +
                                               " (" + hitRate + ")"},
                                 {"Status", status},
                             });
}

// ---------------------------------------------------------------- connections

// Every connection of the server, as the console's users list reads them.
std::vector<ConnectionRecord> ReadConnections(std::int16_t index) {
    std::vector<ConnectionRecord> found;
    // Filled by the login, so the caller must have logged in before this function is called.
    const ServerInformation& info = LastServerInformation;
    // Connection numbers start at 1 and may have gaps, so every number up to MaxUsers may have to
    // be tried.
    for (std::int16_t n = 1; n <= info.MaxUsers; ++n) {
        CheckInterrupted();
        ConnectionRecord r;
        // A number that cannot be read or has status 0 is passed over as unused; it is not an
        // error for the whole list.
        if (NetMgtGetConnectionInfo(index, n, r) == 0 && r.ConnectionStatus != 0) {
            found.push_back(r);
            // Saves requests once all are found: with 3 users on numbers 1, 2 and 7 of 100, the
            // loop ends after 7 requests. The count dates from the login, so if someone has left
            // since, the loop runs on to MaxUsers.
            if (static_cast<int>(found.size()) >= info.ConnectedUsers) break;
        }
    }
    return found;
}

// own is this workstation's number, or zero or less when there is none to mark; then no record is
// flagged as own.
Json ConnectionJson(const ConnectionRecord& r, std::int32_t own) {
    Json j = Json::Object();
    j.Set("number", r.ConnectionNumber);
    j.Set("own", own > 0 && r.ConnectionNumber == own);
    j.Set("user", Clean(r.UserName));
    j.Set("type", ConnectionTypeText(r.ConnectionType));
    j.Set("status", ConnectionStatusText(r.ConnectionStatus));
    j.Set("networkAddress", Clean(r.NetworkAddress));
    j.Set("loginTime", LoginTimeText(r));
    return j;
}

void RunConnections(Context& c) {
    NoMoreWords(c.args, 1);
    Session& s = c.Login();
    std::int32_t own = FindWorkstationConnection(s.Index());
    auto connections = ReadConnections(s.Index());
    Table table{{"CONN", "USER", "TYPE", "STATUS", "NETWORK ADDRESS", "LOGIN TIME"}, {}};
    Json list = Json::Array();
    for (const auto& r : connections) {
        // The star goes only into the printed cell, as in "3 *". The JSON keeps a plain number and
        // a separate "own" flag.
        std::string number = std::to_string(r.ConnectionNumber) + (own > 0 && r.ConnectionNumber == own ? " *" : "");
        table.rows.push_back({number, Clean(r.UserName), ConnectionTypeText(r.ConnectionType),
                              ConnectionStatusText(r.ConnectionStatus), Clean(r.NetworkAddress), LoginTimeText(r)});
        list.Add(ConnectionJson(r, own));
    }
    c.out.Doc().Set("server", s.ServerName());
    // Null, not 0, when this workstation's own connection is not found.
    c.out.Doc().Set("ownConnection", own > 0 ? Json(own) : Json());
    c.out.Doc().Set("connections", std::move(list));
    table.Print(c.out.Text());
    c.out.Text() << "(* = this workstation's own connection)\n";
}

// Reads the words from "from" up to but not including "to". RunMessage uses this to leave out its
// text: with the words AURORA 2 3 Hello it passes 1 and 3 and gets 2 and 3.
std::vector<std::int16_t> ConnectionNumbers(const Args& args, std::size_t from, std::size_t to) {
    std::vector<std::int16_t> numbers;
    // The upper bound of 32767 is the largest 16-bit signed value, so the cast cannot change a
    // number that was accepted.
    for (std::size_t n = from; n < to; ++n)
        numbers.push_back(static_cast<std::int16_t>(ParseNumber(args.words[n], 1, 32767, "a connection number")));
    if (numbers.empty()) throw UsageError("no connection number given (see nimbrel " + args.verb + " --help)");
    return numbers;
}

// Stands in for a server status when a number turns out to be unused, so that this case goes
// through RefusalFor and into the results like any other refusal.
constexpr std::int16_t kNoSuchConnection = 253;

// A failed read counts as not in use, the same rule ReadConnections applies.
bool ConnectionInUse(std::int16_t index, std::int16_t number) {
    ConnectionRecord r;
    return NetMgtGetConnectionInfo(index, number, r) == 0 && r.ConnectionStatus != 0;
}

// Runs op on every number, reporting each; the first refusal decides the exit status.
template <typename Op>
void ForEachConnection(Context& c, const std::vector<std::int16_t>& numbers, const char* verbDone, Op op) {
    // Gets one entry for each number handled, done or refused, in the order given.
    Json results = Json::Array();
    std::optional<CliError> firstFailure;
    for (std::int16_t number : numbers) {
        // Ctrl-C is looked at between two numbers, not in the middle of one.
        CheckInterrupted();
        Json r = Json::Object();
        r.Set("connection", number);
        // op takes its argument by non-const reference. It gets this copy, so the number used in
        // the messages below cannot change.
        std::int16_t n = number;
        // The requests answer nothing of their own: a number not in use is
        // found before, and the server's status tells the rest.
        std::int16_t result = ConnectionInUse(c.Index(), number) ? op(n) : std::int16_t{kNoSuchConnection};
        r.Set("status", result);
        r.Set("done", result == 0);
        if (result == 0) {
            c.out.Text() << "connection " << number << ": " << verbDone << '\n';
        } else {
            // RefusalFor returns the error instead of throwing it, which lets the loop go on. With
            // 3, 4 and 5 where only 4 is refused, 5 is still handled and the refusal of 4 is
            // thrown at the end.
            CliError refusal = RefusalFor("connection " + std::to_string(number), result);
            // The first refusal ends the call and is printed then; only later ones are noted here.
            if (!firstFailure) firstFailure = refusal;
            else c.out.Note("nimbrel: " + std::string(refusal.what()));
        }
        results.Add(std::move(r));
    }
    // Must stand before the throw, or a partly refused call would lose the record of what was
    // done.
    c.out.Doc().Set("results", std::move(results));
    if (firstFailure) throw *firstFailure;
}

// Parses all numbers, rejects the own connection, builds the question and the plan, and only then
// sends anything. A mistake in one argument thus leaves all connections in place.
void RunDisconnect(Context& c) {
    Session& s = c.Login();
    auto numbers = ConnectionNumbers(c.args, 1, c.args.words.size());
    std::int32_t own = FindWorkstationConnection(s.Index());
    // Checked for the whole list before the question: if the own number is among several, none of
    // them is disconnected.
    for (std::int16_t n : numbers)
        if (own > 0 && n == own)
            throw UsageError("connection " + std::to_string(n) +
                             " is this workstation's own: This is your connection, you cannot disconnect yourself.");
    c.out.Doc().Set("server", s.ServerName());
    std::vector<PlannedRequest> planned;
    std::string who;
    for (std::int16_t n : numbers) {
        planned.push_back({"NetMgtDisconnectConnID", {{"server", s.ServerName()}, {"connection", std::to_string(n)}}});
        ConnectionRecord r;
        // An unused number is not rejected here. The question names it as in "3 (MARY), 4 (not in
        // use)", and ForEachConnection reports it later as a refusal.
        std::string user = NetMgtGetConnectionInfo(s.Index(), n, r) == 0 && r.ConnectionStatus != 0
                               ? Clean(r.UserName) : "not in use";
        who += (who.empty() ? "" : ", ") + std::to_string(n) + " (" + user + ")";
    }
    // False means nothing is to be sent, and the function ends without results in the document.
    if (!Proceed(c, "Disconnect " + std::string(numbers.size() == 1 ? "connection " : "connections ") + who + " from " +
                        s.ServerName() + "? Files they have open on the server are closed.",
                 planned))
        return;
    ForEachConnection(c, numbers, "disconnected", [&](std::int16_t& n) -> std::int16_t {
        NetMgtDisconnectConnID(s.Index(), n);
        // The request reads nothing back; the connection's record tells whether it went.
        return ConnectionInUse(s.Index(), n) ? static_cast<std::int16_t>(LastServerStatus(s.Index())) : 0;
    });
}

void RunMessage(Context& c) {
    // Server, at least one connection number and the text make three words. The check comes before
    // the login and makes words.back() below certain to be the text.
    if (c.args.words.size() < 3) throw UsageError("usage: nimbrel message SERVER CONN... TEXT");
    Session& s = c.Login();
    // A copy, because the text may be cut below while the arguments stay as typed.
    std::string text = c.args.words.back();
    if (text.empty()) throw UsageError("the message is empty");
    // The field holds 80 bytes; the console cuts a longer message the same way.
    if (Utf8Length(text) > kMessageLimit) {
        text = Utf8Left(text, kMessageLimit);
        c.out.Note("nimbrel: the message is cut to its first 80 characters");
    }
    // The end leaves out the last word, which is the text and must not be parsed as a number.
    auto numbers = ConnectionNumbers(c.args, 1, c.args.words.size() - 1);
    c.out.Doc().Set("server", s.ServerName());
    // Holds the text as sent, so after a cut it is the short form.
    c.out.Doc().Set("message", text);
    // Here the request's own answer is the status, unlike in RunDisconnect, where the connection
    // is looked up again afterwards.
    ForEachConnection(c, numbers, "message sent",
                      [&](std::int16_t& n) { return NetMgtSendMessage(s.Index(), n, text); });
}

}  // namespace

// Adds the five verbs of this file in this order. The option string of an entry must name each
// flag its function reads, such as "search saved" for RunServers.
void AddServerVerbs(std::vector<Verb>& verbs) {
    verbs.push_back({"servers", "list the Nimbrel servers (saved lists, or --search)",
                     "Usage: nimbrel servers [--search | --saved]\n"
                     "List the Nimbrel servers of both networks from the saved server lists of\n"
                     "mavren.ini. --search (or empty lists) searches the Microsoft and NetWare\n"
                     "networks first and saves what it finds; --saved never searches. A server on\n"
                     "both networks is shown once.\n"
                     "Columns: SERVER, NETWORK (ncp or smb).\n",
                     RunServers, false, "search saved",
                     "  nimbrel servers\n" "  nimbrel servers --search --format tsv\n"});
    verbs.push_back({"info", "server information of one server",
                     "Usage: nimbrel info SERVER\n"
                     "Show a server's names, version, addresses, up time, connections, volumes,\n"
                     "cache counters and status lines.\n",
                     RunInfo, true, "",
                     "  nimbrel info AURORA --user supervisor\n" "  nimbrel info AURORA --json | jq .server.upTimeMs\n"});
    verbs.push_back({"connections", "the connections (users) on a server",
                     "Usage: nimbrel connections SERVER\n"
                     "List the server's connections: number (* marks this workstation's own),\n"
                     "user, type (NW NetWare, MS Microsoft networking), status (Super, User),\n"
                     "network address and login time.\n",
                     RunConnections, true, "",
                     "  nimbrel connections AURORA\n" "  nimbrel connections AURORA --format tsv --no-headers\n"});
    // "yes" and "dry-run" belong to the question asked through Proceed. The message verb asks
    // nothing and so lists no options.
    verbs.push_back({"disconnect", "disconnect connections from a server",
                     "Usage: nimbrel disconnect SERVER CONN... [--yes|--dry-run]\n"
                     "Disconnect the connections with these numbers (see nimbrel connections).\n"
                     "This workstation's own connection is never disconnected. Every number is\n"
                     "tried; the exit status is 1 when the server refused any.\n",
                     RunDisconnect, true, "yes dry-run",
                     "  nimbrel disconnect AURORA 3\n" "  nimbrel disconnect AURORA 3 4 --yes\n"});
    verbs.push_back({"message", "send a one-line message to connections",
                     "Usage: nimbrel message SERVER CONN... TEXT\n"
                     "Send TEXT (at most 80 characters; longer text is cut) to each connection.\n"
                     "Quote TEXT; put -- before it when it starts with a dash.\n",
                     RunMessage, true, "",
                     "  nimbrel message AURORA 2 3 \"Backup at noon\"\n"});
}

}  // namespace nimbrel::cli

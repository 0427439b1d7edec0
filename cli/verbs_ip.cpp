// ip find | set | reboot: the datagram protocol, as the IP setter speaks it.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include "cli/cli_error.h"
#include "cli/confirm.h"
#include "cli/context.h"
#include "cli/ip_pending.h"
#include "cli/option_check.h"
#include "datagram/address_check.h"
#include "cli/interrupt.h"
#include "datagram/format.h"
#include "datagram/sockets.h"
#include "platform/udp_settings.h"

namespace nimbrel::cli {

namespace {

using datagram::ServerDescription;
using Clock = std::chrono::steady_clock;

// Used when --timeout is absent. It bounds each wait on its own, not the whole verb: ip set and ip
// reboot spend it once on finding the server and may spend it again waiting for the status reply,
// so about 4 seconds at the default, plus the time at the prompt.
constexpr int kDefaultTimeoutSeconds = 2;
// Pause between two empty polls of the sockets. A 2-second wait makes about 100 polls at most, and
// a wait can overrun its deadline by about one pause.
constexpr int kPollMilliseconds = 20;
constexpr std::size_t kNameField = 16;
constexpr std::size_t kV1DomainLimit = 12;

// The two sockets of the protocol, closed on every way out.
class Station {
public:
    // Opens the sockets or throws. C++ does not run the destructor of an object whose constructor
    // threw, so whatever OpenSocketSet had opened before it failed must be released by the Close
    // call here. The socket error is taken from outcome, which Close does not touch.
    Station() {
        set_.settings = platform::ReadDatagramSettings();
        auto outcome = datagram::OpenSocketSet(set_);
        if (outcome.failure != datagram::OpenFailure::kNone) {
            Close();
            throw ConnectError("cannot open the datagram sockets on port " + std::to_string(set_.settings.port) +
                                   " (socket error " + std::to_string(outcome.error) + ")",
                               outcome.error);
        }
    }
    ~Station() { Close(); }
    // A copy would hold the same sockets and its destructor would close them a second time.
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Every request leaves as a broadcast, including those meant for one server; set and reboot
    // put that server's Ethernet address into the datagram when they encode it. A failed send
    // throws at once and is not retried.
    void Send(const Bytes& datagram) {
        if (datagram::SendToBroadcast(set_, datagram) == platform::kSocketError)
            throw TransferError("sending to the broadcast address failed (socket error " +
                                    std::to_string(set_.lastError) + ")",
                                set_.lastError);
    }
    // The next valid datagram, or nullopt when the time is up.
    std::optional<Bytes> Receive(Clock::time_point deadline) {
        std::uint8_t buffer[datagram::kMaxDatagramSize];
        while (Clock::now() < deadline) {
            int n = datagram::ReceiveOne(set_, buffer);
            if (n > 0) {
                std::span<const std::uint8_t> got(buffer, static_cast<std::size_t>(n));
                // A datagram that fails the check is dropped, and the loop reads again without
                // sleeping, so a burst of foreign traffic is drained quickly. The bytes are copied
                // out because buffer lives only as long as this call.
                if (datagram::IsValidDatagram(got)) return Bytes(got.begin(), got.end());
                continue;
            }
            // Would-block means that nothing is waiting yet, which is the normal case between
            // answers. Any other socket error ends the verb.
            if (n == platform::kSocketError && set_.lastError != platform::kWsaEWouldBlock)
                throw TransferError("receiving failed (socket error " + std::to_string(set_.lastError) + ")",
                                    set_.lastError);
            // The sleep can end early by throwing when the user interrupts, which is how Ctrl-C
            // gets out of a long --timeout.
            SleepInterruptible(kPollMilliseconds);
        }
        return std::nullopt;
    }
    const platform::DatagramSettings& Settings() const { return set_.settings; }

private:
    void Close() {
        // The callback discards what it is told about each closing step. Close runs in the
        // destructor and just before the constructor throws, where a further error would have
        // nowhere to go.
        datagram::CloseSocketSet(set_, [](datagram::CloseStep, int) {});
    }
    datagram::SocketSet set_;
};

// Turns --timeout into a fixed point in time. The steady clock keeps the wait right when the
// system time is changed meanwhile. Call it just before the wait begins, since time spent at a
// prompt would count too.
Clock::time_point Deadline(const Args& args) {
    return Clock::now() + std::chrono::seconds(TimeoutSeconds(args, kDefaultTimeoutSeconds));
}

// Servers answering a find (and announcing themselves meanwhile), by Ethernet address.
std::map<datagram::EthernetAddress, ServerDescription> Find(Station& station, Clock::time_point deadline) {
    std::map<datagram::EthernetAddress, ServerDescription> found;
    station.Send(datagram::EncodeFindRequest());
    while (auto d = station.Receive(deadline)) {
        auto h = datagram::DecodeHeader(*d);
        // The direction separates answers from other stations' find requests, which carry the same
        // command. Announcements travel as requests, so each command is accepted in one direction
        // only.
        bool answer = h.direction == datagram::kDirectionReply && h.command == datagram::kFindServers;
        bool announcement = h.direction == datagram::kDirectionRequest && h.command == datagram::kAnnouncement;
        if (!answer && !announcement) continue;
        // A datagram that does not decode as a description is skipped. A server heard twice keeps
        // one entry, and the later datagram replaces the earlier one.
        if (auto s = datagram::DecodeServerDescription(*d)) found[s->header.ethernet] = *s;
    }
    return found;
}

Json DescriptionJson(const ServerDescription& s) {
    Json j = Json::Object();
    j.Set("ethernet", datagram::EthernetAddressText(s.header.ethernet));
    j.Set("ethernetColons", datagram::EthernetAddressColonText(s.header.ethernet));
    j.Set("datagramVersion", s.header.version);
    j.Set("ipAddress", datagram::IpAddressText(s.ipAddress));
    j.Set("mask", datagram::IpAddressText(s.ipMask));
    // Version-1 servers have no router setting, so the key stays but its value is null; the text
    // table of ip find shows "Not Available" for the same case.
    j.Set("router", s.header.version < 2 ? Json() : Json(datagram::IpAddressText(s.router)));
    j.Set("name", s.serverName);
    j.Set("domain", s.domainName);
    return j;
}

std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The server a word names: its Ethernet address (12 hexadecimal digits) or its name.
ServerDescription Target(Context& c, Station& station, const std::string& word) {
    auto found = Find(station, Deadline(c.args));
    auto ethernet = datagram::ParseEthernetAddress(word);
    for (const auto& [address, s] : found)
        if ((ethernet && address == *ethernet) || (!ethernet && Upper(s.serverName) == Upper(word))) return s;
    throw ConnectError("no server " + word + " answered on port " + std::to_string(station.Settings().port) +
                       " (see nimbrel ip find)");
}

// Waits with a fresh deadline for the one reply that matches direction, command and Ethernet
// address; other servers' traffic is passed over. It returns only on status 0 and throws on a
// refusal or on silence, so callers may treat the next line as success.
void WaitForStatus(Context& c, Station& station, std::uint8_t command, const datagram::EthernetAddress& target,
                   const std::string& what) {
    auto deadline = Deadline(c.args);
    while (auto d = station.Receive(deadline)) {
        auto reply = datagram::DecodeStatusReply(*d);
        if (!reply || reply->header.direction != datagram::kDirectionReply || reply->header.command != command ||
            reply->header.ethernet != target)
            continue;
        // Stored before the check so that the document holds the status of a refusal too.
        c.out.Doc().Set("status", reply->status);
        if (reply->status != 0)
            throw Refused("the server refused to " + what + " (status " + std::to_string(reply->status) + ")",
                          reply->status);
        return;
    }
    throw TransferError("the server did not answer the request to " + what);
}

// ---------------------------------------------------------------- verbs

void RunFind(Context& c) {
    // Word 0 is the action itself, so 1 means that find takes nothing after it.
    NoMoreWords(c.args, 1);
    Station station;
    auto found = Find(station, Deadline(c.args));
    Table table{{"ETHERNET", "VER", "IP ADDRESS", "MASK", "ROUTER", "NAME", "DOMAIN"}, {}};
    Json list = Json::Array();
    for (const auto& [address, s] : found) {
        table.rows.push_back({datagram::EthernetAddressColonText(address), std::to_string(s.header.version),
                              datagram::IpAddressText(s.ipAddress), datagram::IpAddressText(s.ipMask),
                              s.header.version < 2 ? "Not Available" : datagram::IpAddressText(s.router),
                              s.serverName, s.domainName});
        list.Add(DescriptionJson(s));
    }
    c.out.Doc().Set("servers", std::move(list));
    table.Print(c.out.Text());
}

void RunSet(Context& c) {
    const std::string& word = Word(c.args, 1, "ETHERNET address or server name");
    NoMoreWords(c.args, 2);
    if (!c.args.Value("ip") && !c.args.Value("mask") && !c.args.Value("router") && !c.args.Value("name") &&
        !c.args.Value("domain"))
        throw UsageError("nothing to set: give --ip, --mask, --router, --name or --domain");
    // Checked before anything is sent.
    std::optional<datagram::Ipv4Address> ip, mask, router;
    if (auto v = c.args.Value("ip")) ip = AddressOption(*v, "IP address");
    if (auto v = c.args.Value("mask")) mask = AddressOption(*v, "IP mask");
    if (auto v = c.args.Value("router")) router = AddressOption(*v, "Router IP address");
    std::optional<std::string> name, domain;
    if (auto v = c.args.Value("name")) name = NameOption(*v, kNameField, "Server name");
    if (auto v = c.args.Value("domain")) domain = NameOption(*v, kNameField, "Domain name");

    Station station;
    const ServerDescription current = Target(c, station, word);
    const std::uint8_t version = current.header.version;
    // These two checks need the server's datagram version, so they can run only after the find. A
    // 14-character domain passes the 16-character check above and is turned down here for a
    // version-1 server.
    if (router && version < 2) throw UsageError("this server (datagram version 1) has no router setting");
    // A version-1 server keeps 12 bytes of the domain and ignores a request that carried more.
    if (domain && version < 2 && domain->size() > kV1DomainLimit)
        throw UsageError("Domain name cannot be longer than 12 characters on this server (datagram version 1).");
    // Values sent earlier and not yet taken by a reboot are the base, so that
    // this call does not silently put back what the earlier one changed.
    ServerDescription values = current;
    const auto pending = ReadPendingIp(current);
    if (pending) values = *pending;
    if (ip) values.ipAddress = *ip;
    if (mask) values.ipMask = *mask;
    if (router) values.router = *router;
    if (name) values.serverName = *name;
    if (domain) values.domainName = *domain;
    // The merged values are checked, not just the given options, since a new address may not fit
    // the mask or router that stays. A change of name or domain alone skips the check, so it is
    // not held up by addresses the user did not touch.
    if (ip || mask || router) {
        const auto r = version < 2 ? std::nullopt : std::optional<datagram::Ipv4Address>(values.router);
        if (auto fault = datagram::CheckIpSettings(values.ipAddress, values.ipMask, r);
            fault != datagram::AddressFault::kNone)
            throw UsageError(datagram::AddressFaultText(fault, values.ipAddress, values.ipMask, r));
    }
    const auto target = current.header.ethernet;
    const std::string shown = datagram::EthernetAddressColonText(target);
    if (pending) c.out.Note("nimbrel: warning: " + PendingWarning(*pending, values));
    // When Proceed returns false the verb ends here, with nothing sent and the pending record
    // unchanged.
    if (!Proceed(c, "Change the IP settings of " + shown + " (" + current.serverName + ") to " + SettingsText(values) +
                        "? They take effect at its next reboot.",
                 {{"SetProperties", {{"ethernet", shown}, {"ip", datagram::IpAddressText(values.ipAddress)},
                                     {"mask", datagram::IpAddressText(values.ipMask)},
                                     {"router", version < 2 ? "-" : datagram::IpAddressText(values.router)},
                                     {"name", values.serverName}, {"domain", values.domainName}}}}))
        return;
    station.Send(datagram::EncodeSetPropertiesRequest(values, version, target));
    WaitForStatus(c, station, datagram::kSetProperties, target, "change its settings");
    // Reached only after status 0. The record must be written here for a second ip set before the
    // reboot to build on these values.
    WritePendingIp(values);
    c.out.Doc().Set("server", DescriptionJson(values));
    c.out.Doc().Set("rebootNeeded", true);
    c.out.Doc().Set("pendingBefore", pending.has_value());
    c.out.Text() << "settings of " << shown << " sent; they take effect when the server reboots (nimbrel ip reboot "
                 << shown << ")\n";
}

void RunReboot(Context& c) {
    const std::string& word = Word(c.args, 1, "ETHERNET address or server name");
    NoMoreWords(c.args, 2);
    Station station;
    ServerDescription s = Target(c, station, word);
    const std::string shown = datagram::EthernetAddressColonText(s.header.ethernet);
    // Read for the prompt alone, so the user sees which settings the reboot will bring into force;
    // the reboot request does not carry them.
    const auto pending = ReadPendingIp(s);
    if (!Proceed(c, "Reboot " + shown + " (" + s.serverName + ")? Its connections end" +
                        (pending ? " and it takes the pending settings " + SettingsText(*pending) : std::string()) +
                        ".",
                 {{"Reboot", {{"ethernet", shown}}}}))
        return;
    station.Send(datagram::EncodeRebootRequest(s.header.version, s.header.ethernet));
    WaitForStatus(c, station, datagram::kReboot, s.header.ethernet, "reboot");
    // After an accepted reboot the pending values count as taken. Left in place, they would become
    // the base of the next ip set and could undo changes made since.
    ForgetPendingIp(s.header.ethernet);
    c.out.Doc().Set("ethernet", datagram::EthernetAddressText(s.header.ethernet));
    c.out.Text() << "server " << shown << " (" << s.serverName
                 << ") is rebooting\n";
}

void RunIp(Context& c) {
    const std::string& what = Word(c.args, 0, "find, set or reboot");
    // Only set and reboot ask for confirmation, so --yes and --dry-run are tied to those two
    // actions.
    ConfirmOptionsOnlyFor(c.args, what == "set" || what == "reboot", "ip " + what);
    c.out.Doc().Set("action", what);
    // The words after ip/what line up with the other verbs' SERVER position.
    Args shifted = c.args;
    shifted.words.erase(shifted.words.begin());
    shifted.words.insert(shifted.words.begin(), what);
    Context inner{shifted, c.out, nullptr};
    if (what == "find") RunFind(inner);
    else if (what == "set") RunSet(inner);
    else if (what == "reboot") RunReboot(inner);
    else throw UsageError("unknown '" + what + "': use find, set or reboot");
}

}  // namespace

// One entry covers the three actions, and RunIp chooses between them. The usage text repeats
// limits kept as constants above: 2 seconds, 16 characters, and 12 for a version-1 domain. Change
// both together, and add any new option to the option string as well.
void AddIpVerbs(std::vector<Verb>& verbs) {
    verbs.push_back({"ip", "IP settings by datagram: find servers, set, reboot",
                     "Usage: nimbrel ip find [--timeout S]\n"
                     "       nimbrel ip set ETHERNET [--ip A.B.C.D] [--mask A.B.C.D] [--router A.B.C.D]\n"
                     "                      [--name NAME] [--domain NAME] [--timeout S] [--yes|--dry-run]\n"
                     "       nimbrel ip reboot ETHERNET [--timeout S] [--yes|--dry-run]\n"
                     "Works before a server has an IP configuration: datagrams go to the broadcast\n"
                     "address and port of section [Datagram] of mavren.ini (BroadcastAddress, Port;\n"
                     "NIMBREL_BROADCAST_ADDRESS and NIMBREL_DATAGRAM_PORT win). No login is needed.\n"
                     "ETHERNET is a server's Ethernet address (12 hexadecimal digits) or its name.\n"
                     "  find    list the servers that answer within S seconds (default 2)\n"
                     "  set     change the given settings, keeping the others; names are upper-cased,\n"
                     "          at most 16 characters (a version-1 server: domain 12, no router).\n"
                     "          The server takes them at its next reboot\n"
                     "  reboot  restart the server\n",
                     RunIp, false, "ip mask router name domain timeout yes dry-run",
                     "  nimbrel ip find --timeout 5\n" "  nimbrel ip set 00:a0:c9:10:00:06 --ip 192.168.1.40 --mask 255.255.255.0 --name LAB6 --yes\n" "  nimbrel ip reboot LAB6 --yes\n"});
}

}  // namespace nimbrel::cli

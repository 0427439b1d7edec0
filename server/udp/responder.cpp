/*
 * Decides what one simulated server sends in answer to a datagram, and when it announces itself.
 * Handle drops invalid input and stays quiet while the server is silent, then Answer picks the
 * reply by command. Poll compares the engine's reboot count with the last one seen to find a due
 * announcement. Both paths end in WithFaults, which uses up the counted faults and attaches the
 * delay. Handle and Poll hold the mutex throughout, and the private methods rely on that without
 * locking again.
 */
#include "server/udp/responder.h"

#include <algorithm>

namespace nimbrel::sim {

namespace dg = nimbrel::datagram;

namespace {

bool IsZero(const dg::EthernetAddress& a) {
    return std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; });
}

// Takes one use of a counted fault.
bool Use(int& count) {
    // kAlways is not counted down; a count of 2 gives true, true, then false.
    if (count == DatagramFaults::kAlways) return true;
    if (count > 0) {
        --count;
        return true;
    }
    return false;
}

}  // namespace

// The current count is the baseline, so reboots before construction are not taken for new ones;
// the first announcement comes from announceDue_ starting as true.
DatagramResponder::DatagramResponder(ServerEngine& engine)
    : engine_(engine), rebootsSeen_(engine.RebootCount()) {}

bool DatagramResponder::Silent() const {
    return engine_.Rebooting() || engine_.GetFaults().vanished;
}

Bytes DatagramResponder::Description(std::uint8_t direction, std::uint8_t command) const {
    IpSettings ip = engine_.Ip();
    dg::ServerDescription s;
    s.header = dg::Header{direction, command, static_cast<std::uint8_t>(engine_.DatagramVersion()),
                          engine_.Ethernet()};
    s.ipAddress = ip.address;
    s.ipMask = ip.mask;
    // A version-1 server has no router setting: the field goes out as zero.
    if (engine_.DatagramVersion() >= 2) s.router = ip.router;
    s.serverName = ip.name;
    s.domainName = ip.domain;
    return dg::EncodeServerDescription(s);
}

std::vector<Outgoing> DatagramResponder::Handle(std::span<const std::uint8_t> d,
                                                const dg::Ipv4Address& from) {
    std::lock_guard lock(mutex_);
    if (d.size() > dg::kMaxDatagramSize || !dg::IsValidDatagram(d)) return {};
    if (Silent()) return {};
    return Answer(d, from);
}

std::vector<Outgoing> DatagramResponder::Answer(std::span<const std::uint8_t> d, const dg::Ipv4Address& from) {
    dg::Header h = dg::DecodeHeader(d);
    // Servers hear each other on the broadcast address; dropping replies here keeps them from
    // answering one another.
    if (h.direction != dg::kDirectionRequest) return {};
    const dg::EthernetAddress mine = engine_.Ethernet();
    const bool toMe = h.ethernet == mine;
    const auto version = static_cast<std::uint8_t>(engine_.DatagramVersion());

    switch (h.command) {
    case dg::kFindServers:
        // Everybody answers a search; one addressed to another server is not ours.
        if (d.size() != dg::kBareRequestSize || !(toMe || IsZero(h.ethernet))) return {};
        return WithFaults(Description(dg::kDirectionReply, dg::kFindServers));
    case dg::kSetProperties:
        if (!toMe) return {};
        return SetProperties(d);
    case dg::kReboot: {
        if (!toMe || d.size() != dg::kBareRequestSize) return {};
        // The status goes out first; then the server is down until its announcement.
        auto out = WithFaults(dg::EncodeStatusReply(dg::kReboot, version, mine, 0));
        engine_.Reboot();
        return out;
    }
    case dg::kAddressEcho: {
        auto number = dg::DecodeAddressEchoRequest(d);
        if (!number || !(toMe || IsZero(h.ethernet))) return {};
        return WithFaults(dg::EncodeAddressEchoReply(version, mine, *number, from));
    }
    default:
        return {};  // announcements of other servers and unknown commands
    }
}

std::vector<Outgoing> DatagramResponder::SetProperties(std::span<const std::uint8_t> d) {
    const int version = engine_.DatagramVersion();
    // The length follows the server's own version: 54 bytes for version 1, 58 for 2.
    const std::size_t expected = version >= 2 ? dg::kDescriptionSize : dg::kSetPropertiesV1Size;
    if (d.size() != expected) return {};
    auto values = dg::DecodeSetPropertiesRequest(d);
    if (!values) return {};

    // Starting from the pending values keeps whatever the assignments below do not touch.
    IpSettings pending = engine_.PendingIp();
    pending.address = values->ipAddress;
    pending.mask = values->ipMask;
    pending.router = version >= 2 ? values->router : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    pending.name = values->serverName;
    pending.domain = values->domainName;
    // Takes effect at the next reboot; the description keeps the old values until then.
    engine_.SetPendingIp(pending);
    return WithFaults(dg::EncodeStatusReply(dg::kSetProperties, static_cast<std::uint8_t>(version),
                                            engine_.Ethernet(), 0));
}

std::vector<Outgoing> DatagramResponder::Poll() {
    std::lock_guard lock(mutex_);
    std::int64_t reboots = engine_.RebootCount();
    if (reboots != rebootsSeen_) {
        rebootsSeen_ = reboots;
        announceDue_ = true;
    }
    // While the server is silent the flag stays set, so the announcement waits for the first Poll
    // after it is back. Two reboots between Polls give one announcement.
    if (!announceDue_ || Silent()) return {};
    announceDue_ = false;
    return WithFaults(Description(dg::kDirectionRequest, dg::kAnnouncement));
}

std::vector<Outgoing> DatagramResponder::WithFaults(Bytes reply) {
    // A dropped datagram returns before the other counts are touched: with drop=1 corrupt=1 the
    // first datagram is lost and the second leaves altered.
    if (Use(faults_.drop)) return {};
    if (Use(faults_.corrupt)) reply.back() ^= 0x5A;  // never a valid sum again
    std::vector<Outgoing> out{Outgoing{reply, faults_.delayMs}};
    // The copy is made after the corruption, so with corrupt=1 duplicate=1 both datagrams carry
    // the altered byte and each count falls by one.
    if (Use(faults_.duplicate)) out.push_back(Outgoing{std::move(reply), faults_.delayMs});
    return out;
}

void DatagramResponder::SetFaults(const DatagramFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

DatagramFaults DatagramResponder::GetFaults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

}  // namespace nimbrel::sim

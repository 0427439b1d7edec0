/*
 * Broadcasts a find request and gathers the servers that answer until the time is up. Datagrams
 * are tested for validity, kind and length before they are merged into the list by Ethernet
 * address. A failure to open or send ends the search at once with an error; a receive failure also
 * stops it but keeps the servers found so far.
 */
#include "datagram/search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "datagram/sockets.h"

namespace nimbrel::datagram {

namespace {

// How long an idle receive waits before looking again: short against the
// search time, long enough not to spin.
constexpr auto kIdleWait = std::chrono::milliseconds(10);

// Answers to find carry 'R' and announcements travel as 'S', so direction and command have to be
// tested as a pair.
bool IsServerDescription(const Header& h) {
    return (h.direction == kDirectionReply && h.command == kFindServers) ||
           (h.direction == kDirectionRequest && h.command == kAnnouncement);
}

}  // namespace

SearchResult FindServersWithin(const platform::DatagramSettings& settings, int waitMs, platform::UdpSocketApi& api) {
    SearchResult result;
    SocketSet set;
    set.api = &api;
    set.settings = settings;
    const auto close = [&] { CloseSocketSet(set, [](CloseStep, int) {}); };
    if (OpenOutcome opened = OpenSocketSet(set); opened.failure != OpenFailure::kNone) {
        result.error = opened.error;
        close();
        return result;
    }
    const Bytes request = EncodeFindRequest();
    if (SendToBroadcast(set, request) == platform::kSocketError) {
        result.error = set.lastError;
        close();
        return result;
    }
    // A negative wait counts as 0, and the steady clock keeps the limit unaffected by changes of
    // the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    // The spare byte shows oversize: a result of 81 means that more than 80 bytes came, and the
    // datagram is skipped below.
    std::array<std::uint8_t, kMaxDatagramSize + 1> buffer{};
    while (std::chrono::steady_clock::now() < deadline) {
        const int n = ReceiveOne(set, buffer);
        if (n == platform::kSocketError) {
            if (set.lastError != platform::kWsaEWouldBlock && set.lastError != platform::kWsaEIntr) {
                result.error = set.lastError;
                break;
            }
            std::this_thread::sleep_for(kIdleWait);
            continue;
        }
        const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) > kMaxDatagramSize || !IsValidDatagram(datagram)) continue;
        if (!IsServerDescription(DecodeHeader(datagram))) continue;
        auto d = DecodeServerDescription(datagram);
        if (!d) continue;
        // Matching by Ethernet address keeps one entry per server even when its name or IP address
        // changes.
        auto same = [&](const FoundServer& f) { return f.ethernet == d->header.ethernet; };
        auto known = std::find_if(result.servers.begin(), result.servers.end(), same);
        FoundServer found{d->serverName, d->ipAddress, d->header.version, d->header.ethernet};
        if (known == result.servers.end())
            result.servers.push_back(std::move(found));
        else
            *known = std::move(found);  // the latest description wins (a renamed server)
    }
    close();
    return result;
}

// Either of the two addresses or an empty name rules a server out; FindServersWithin lists such
// servers all the same.
bool HasUsableAddress(const FoundServer& server) {
    constexpr Ipv4Address kNone{0, 0, 0, 0}, kUnconfigured{1, 1, 1, 1};
    return server.address != kNone && server.address != kUnconfigured && !server.name.empty();
}

}  // namespace nimbrel::datagram

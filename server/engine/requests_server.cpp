// Server and connection requests: server information, counters, status lines,
// console announcements, connections, messages, last error.
#include "server/engine/engine_state.h"
#include "server/engine/request_check.h"

namespace nimbrel::sim {

namespace {

// Answers requests about the server as a whole and about its connections, working on the shared
// State. WriteServerRequest lets RequireRecord vet the record first, then changes State or files a
// reply under a code with call.Data, and reports through a status. ReadServerQuery builds its
// replies from the current State at the moment a code is read. Both signal a code they do not
// know, with false or nullopt; true from WriteServerRequest means the code was taken, not that the
// request succeeded.
constexpr std::size_t kServerInfoSize = 194;
constexpr std::size_t kTcpIpInfoSize = 400;
constexpr std::size_t kExtendedInfoSize = 80;
constexpr std::size_t kStatusLinesSize = 482;
constexpr std::size_t kLastErrorSize = 32;
constexpr std::size_t kMessageWidth = 80;
constexpr std::size_t kSmbInitSize = 256;
constexpr std::uint16_t kFirstTcpIpVersion = 4100;

// The buffer starts zeroed and the fields sit at fixed offsets, so the gaps (116-117, 128-169 and
// 186-193) go out as zeros. Moving a field changes the reply's layout.
Bytes ServerInformation(const State& s) {
    Bytes r(kServerInfoSize, 0);
    PutText(r, 0, 48, s.spec.name);
    PutText(r, 48, 32, s.spec.ipxAddress);
    PutText(r, 80, 32, IpText(s.spec.ip.address));
    PutU16(r, 112, s.spec.features);  // as stored; old clients' masking is theirs
    PutU16(r, 114, s.spec.version);
    PutU16(r, 118, s.spec.protocols);
    PutU16(r, 120, s.spec.maxVolumes);
    PutU16(r, 122, s.spec.maxUsers);
    PutU16(r, 124, static_cast<std::uint16_t>(s.sessions.size()));
    std::uint16_t mounted = 0;
    for (const auto& v : s.spec.volumes) mounted += v.mounted ? 1 : 0;
    PutU16(r, 126, mounted);
    // Time since boot is added to the up time the server started with: 5000 at boot, bootMs 1000
    // and now 3500 give 7500. Only the low 32 bits are kept, so a millisecond count starts over
    // after about 49.7 days.
    PutU32(r, 170, static_cast<std::uint32_t>(s.upTimeAtBootMs + (s.now - s.bootMs)));
    PutU32(r, 174, s.spec.cacheSize);
    PutU32(r, 178, s.spec.cacheReads);
    PutU32(r, 182, s.spec.cacheHits);
    return r;
}

Bytes TcpIpInformation(const State& s) {
    Bytes r(kTcpIpInfoSize, 0);
    PutText(r, 0, 48, s.spec.netWareName);
    PutText(r, 48, 48, s.spec.microsoftName);
    PutText(r, 96, 48, s.spec.domain);
    PutText(r, 144, 16, IpText(s.spec.ip.mask));
    PutText(r, 160, 16, IpText(s.spec.ip.router));
    PutText(r, 176, 48, s.spec.netWareSecurityServer);
    PutText(r, 224, 48, s.spec.microsoftSecurityServer);
    return r;
}

Bytes Word32(std::uint32_t value) {
    Bytes r(4, 0);
    PutU32(r, 0, value);
    return r;
}

// The state arrives twice, as the sub code and again at offset 10, and both must agree and be at
// most 3. A sub code of 2 with a 3 in the record is a bad request, even if the connection is
// unknown too.
void RemoteConsole(Call& call) {
    if (!RequireRecord(call, 20, 0xC7DE)) return;
    const std::uint16_t state = call.sub();
    const std::uint32_t conn = GetU32(call.rec, 6);
    if (GetU16(call.rec, 10) != state || state > 3) return call.Status(kBadRequest);
    if (!call.s.sessions.count(conn)) return call.Status(kNoSuchConnection);
    call.s.consoleStates.push_back({conn, state});
    // This only raises a flag; no state handled here lowers it again.
    if (state == 2) call.s.rebootWhenIdle = true;
    call.Status(kDone);
}

}  // namespace

bool WriteServerRequest(Call& call) {
    State& s = call.s;
    switch (call.code) {
    case 0xB3DE:  // set server edit count
        if (!RequireRecord(call, 10, 0xB3DE)) return true;
        s.editCounter = GetU32(call.rec, 6);
        call.Status(kDone);
        return true;
    case 0x0C00: {  // get status lines
        if (!RequireRecord(call, 6, 0x0C00)) return true;
        Bytes r(kStatusLinesSize, 0);
        PutText(r, 0, 480, s.spec.statusLines);
        // Lines are newlines plus one, so "A\nB" counts 2. Empty text needs its own case, or it
        // would count as one line.
        std::uint16_t lines = s.spec.statusLines.empty() ? 0 : 1;
        for (char ch : s.spec.statusLines) lines += ch == '\n' ? 1 : 0;
        PutU16(r, 480, lines);
        call.Data(0x0C00, std::move(r));
        call.Status(kDone);
        return true;
    }
    case 0xC7DE:
        RemoteConsole(call);
        return true;
    case 0x9FDE: {  // get connection info; the reply waits at 0x0C00
        if (!RequireRecord(call, 10, 0x9FDE)) return true;
        auto it = s.sessions.find(GetU32(call.rec, 6));
        const Session* session = it == s.sessions.end() ? nullptr : &it->second;
        // The reply is filed even when the session is missing, with a null session passed to the
        // encoder; the status tells the two cases apart.
        call.Data(0x0C00, EncodeConnectionRecord(s, session, kConnectionRecordSize));
        call.Status(session ? kDone : kNoSuchConnection);
        return true;
    }
    case 0xC3DE: {  // disconnect
        if (!RequireRecord(call, 18, 0xC3DE)) return true;
        const std::uint32_t conn = GetU32(call.rec, 6);
        if (!s.sessions.count(conn)) return call.Status(kNoSuchConnection), true;
        DropSession(s, conn);
        // The caller may have dropped itself: its answer goes to a fresh state.
        if (conn == call.conn) {
            // Indexing creates the entry again if dropping the session removed it. The answer is
            // written here directly because call.Status belongs to the state the call began with.
            ConnState& fresh = s.conns[conn];
            fresh.result.assign(4, 0);
        } else {
            call.Status(kDone);
        }
        return true;
    }
    case 0xCBDE: {  // send message
        if (!RequireRecord(call, 98, 0xCBDE)) return true;
        const std::uint32_t conn = GetU32(call.rec, 6);
        if (!s.sessions.count(conn)) return call.Status(kNoSuchConnection), true;
        // The first message to a connection creates its queue; later ones are appended, so they
        // stay in order of arrival.
        s.messages[conn].push_back(GetText(call.rec, 10, kMessageWidth));
        call.Status(kDone);
        return true;
    }
    default:
        return false;
    }
}

std::optional<Bytes> ReadServerQuery(State& s, ConnState& c, std::uint32_t code) {
    switch (code) {
    case 0x0001:  // the five reads after an open over Microsoft networking
        return Bytes(kSmbInitSize, 0);
    case 0x0400:
        return ServerInformation(s);
    case 0x3800:
        // Version 4099 gets nullopt, just like an unknown code; 4100 is the first to get an
        // answer.
        if (s.spec.version < kFirstTcpIpVersion) return std::nullopt;
        return TcpIpInformation(s);
    case 0x3C00: {
        Bytes r(kExtendedInfoSize, 0);
        PutText(r, 0, kExtendedInfoSize - 1, s.spec.extendedInfo);
        return r;
    }
    case 0x2000:
        return Word32(s.editCounter);
    case 0x1800:
        return Word32(s.eventCounter);
    case 0xFC00: {
        Bytes r(kLastErrorSize, 0);
        // The error goes out as decimal text, not as a binary word: 137 becomes the characters
        // "137". It comes from the asking connection's state, while the other replies here use
        // nothing from it.
        PutText(r, 0, kLastErrorSize - 1, std::to_string(c.lastError));
        return r;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace nimbrel::sim

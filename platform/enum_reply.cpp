#include "platform/enum_reply.h"

#include "common/codepage.h"
#include "platform/nwcalls_proto.h"

namespace nimbrel::platform {

namespace {

// Four numbers and four text lengths: the least an entry takes.
constexpr std::size_t kSmallestEntry = 24;

}  // namespace

bool DecodeEnumerationReply(std::span<const std::uint8_t> reply, std::uint32_t& answer,
                            std::vector<NetResource>& entries) {
    entries.clear();
    nwproto::Reader r(reply);
    answer = r.U32();
    std::uint32_t count = r.U32();
    if (!r.Ok()) return false;
    // Fields after a failed answer carry nothing.
    if (answer != kNetOk) return true;
    if (count > reply.size() / kSmallestEntry) return false;
    for (std::uint32_t i = 0; i < count && r.Ok(); ++i) {
        nwproto::Resource e = r.Entry();
        entries.push_back(NetResource{e.scope, e.type, e.displayType, e.usage, ToWireBytes(e.localName),
                                      ToWireBytes(e.remoteName), ToWireBytes(e.comment), ToWireBytes(e.provider)});
    }
    if (!r.AtEnd()) {
        entries.clear();
        return false;
    }
    return true;
}

}  // namespace nimbrel::platform

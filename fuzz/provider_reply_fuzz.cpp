// Enumeration replies of the network provider: any bytes decode to a clean
// refusal or to records that lie within the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/enum_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t answer = 0;
    std::vector<nimbrel::platform::NetResource> entries;
    if (nimbrel::platform::DecodeEnumerationReply({data, size}, answer, entries)) {
        // A failed answer never hands out records.
        if (answer != 0 && !entries.empty()) std::abort();
    } else if (!entries.empty()) {
        std::abort();  // a refused reply leaves nothing behind
    }
    return 0;
}

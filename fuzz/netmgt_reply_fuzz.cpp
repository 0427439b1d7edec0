// Replies of the protocol file as the netmgt layer decodes them: the first
// byte picks the decoder, the rest is the reply, of any length. A decoder may
// refuse with the error type, never read outside the reply.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/error.h"
#include "netmgt/connection_requests.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/jukebox_swaptest.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/objects_names.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_requests.h"
#include "netmgt/volume_records.h"

namespace {

void Decode(std::uint8_t which, std::span<const std::uint8_t> reply) {
    using namespace nimbrel;
    switch (which % 19) {
    case 0: { ConnectionRecord r; DecodeConnectionRecord(reply, r); break; }
    case 1: DecodeMountedVolumeIndex(reply); break;
    case 2: DecodeJukeboxCount(reply); break;
    case 3: DecodeJukeboxRecord(reply); break;
    case 4: { ShelfStatusBytes s{}; DecodeScanStatus(reply, s); break; }
    case 5: DecodeJukeboxTestPath(reply); break;
    case 6: DecodeJukeboxTestStatus(reply); break;
    case 7: DecodeMirrorDrive(reply); break;
    case 8: DecodeObjectName(reply); break;
    case 9: DecodeScanObject(reply); break;
    case 10: DecodeScanProperty(reply); break;
    case 11: DecodePropertyValue(reply); break;
    case 12: DecodePropertyIds(reply); break;
    case 13: DecodeIsObjectInSet(reply); break;
    case 14: { ServerInformation i; DecodeServerInformation(reply, i); break; }
    case 15: { ServerInformation i; DecodeTcpIpInformation(reply, i); break; }
    case 16: { VolumeRecord v; DecodeVolumeRecord(reply, v); break; }
    case 17: { VolumeListPage p; DecodeVolumeListPage(reply, p); break; }
    case 18: { VolumeRecord v; DecodeVolumeByUser(reply, v); break; }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        Decode(data[0], {data + 1, size - 1});
    } catch (const nimbrel::RaisedError&) {
    }
    return 0;
}

// Any bytes at the datagram port: the responders of a version-1 and a
// version-2 server must never crash, and whatever they send must be a valid
// datagram of at most 80 bytes.
#include <cstdint>
#include <cstdlib>

#include "datagram/format.h"
#include "server/udp/responder.h"

namespace {

using namespace nimbrel::sim;
namespace dg = nimbrel::datagram;

ServerSpec Spec(int version, std::uint8_t last) {
    ServerSpec s;
    s.name = "FUZZ" + std::to_string(version);
    s.datagramVersion = version;
    s.ethernet = {0x00, 0xA0, 0xC9, 0x00, 0x00, last};
    s.ip.name = s.name;
    s.ip.domain = "DOMAIN";
    return s;
}

void Check(const std::vector<Outgoing>& out) {
    for (const auto& o : out)
        if (o.bytes.size() > dg::kMaxDatagramSize || !dg::IsValidDatagram(o.bytes)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ManualClock clock;
    static ServerEngine v1(Spec(1, 1), clock);
    static ServerEngine v2(Spec(2, 2), clock);
    static DatagramResponder r1(v1), r2(v2);
    // Reboots requested by the input must end, or every later input meets silence.
    clock.Advance(60000);
    std::span<const std::uint8_t> d(data, size);
    Check(r1.Handle(d, {127, 0, 0, 1}));
    Check(r2.Handle(d, {127, 0, 0, 1}));
    Check(r1.Poll());
    Check(r2.Poll());
    // The decoders take any length.
    (void)dg::DecodeServerDescription(d);
    (void)dg::DecodeSetPropertiesRequest(d);
    (void)dg::DecodeStatusReply(d);
    (void)dg::DecodeAddressEchoReply(d);
    return 0;
}

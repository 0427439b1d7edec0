// Random write/read sequences against the main server of the default scenario.
// Each input is a list of operations; afterwards the server must still answer
// and its volume pages must still form a walk that ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/bytes.h"
#include "server/engine/engine.h"
#include "server/scenario/scenario.h"

namespace {

using namespace nimbrel::sim;

constexpr std::uint32_t kCodes[] = {
    0x0001, 0x0400, 0x0800, 0x0C00, 0x1000, 0x1800, 0x2000, 0x2400, 0x2800, 0x2C00, 0x3000, 0x3400, 0x3800,
    0x3C00, 0x4000, 0x4400, 0x4800, 0x4C00, 0x5000, 0x5400, 0x5800, 0x5C00, 0x6000, 0x6400, 0x6800, 0x6C00,
    0x7000, 0x7400, 0x7800, 0x7C00, 0x8000, 0x8400, 0x97DE, 0x9BDE, 0x9FDE, 0xA3DE, 0xA7DE, 0xABDE, 0xAFDE,
    0xB3DE, 0xB7DE, 0xBBDE, 0xC3DE, 0xC7DE, 0xCBDE, 0xCFDE, 0xD3DE, 0xD7DE, 0xDBDE, 0xDFDE, 0xE400, 0xE800,
    0xEC00, 0xF000, 0xF400, 0xF800, 0xFC00};

// Reads operands off the front of the fuzz input without copying it, so the data must outlive this
// object.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    // Past the end this gives 0, so an operation cut short still runs, with zeros for its missing
    // operands.
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t Code() {
        const std::uint8_t pick = Byte();
        // The table has 57 codes, so picks 0 to 113 choose from it, each code twice (60 gives
        // entry 3, 0x0C00); picks from 114 up take a raw 16-bit code from the next two bytes,
        // which may be one the table lacks.
        if (pick < 2 * std::size(kCodes)) return kCodes[pick % std::size(kCodes)];
        return static_cast<std::uint32_t>(Byte()) << 8 | Byte();
    }
    // Stops at the end of the input, so the record can be shorter than n.
    std::vector<std::uint8_t> Bytes(std::size_t n) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < n && !Empty(); ++i) out.push_back(Byte());
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

const ServerSpec& MainServer() {
    // Parsed once per process, while the engine is built anew for each input, so one input's
    // writes don't carry over to the next.
    static const ServerSpec spec = ParseScenario(DefaultScenarioJson(), "default").front();
    return spec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ManualClock clock;
    ServerEngine engine(MainServer(), clock);
    const std::uint32_t admin = engine.OpenSession("ADMIN", "127.0.0.1", kSessionMicrosoft);
    Input in(data, size);
    for (int ops = 0; ops < 256 && !in.Empty(); ++ops) {
        const std::uint8_t op = in.Byte();
        // The high bit takes the connection number from the input, which may name one that was
        // never opened; otherwise the admin session is used. Op 0x82 reads a connection byte, then
        // does a reply read.
        const std::uint32_t conn = (op & 0x80) ? in.Byte() : admin;
        switch (op & 0x07) {
        case 0:
        case 1: {  // instruction: a record of up to 511 bytes at a code
            const std::uint32_t code = in.Code();
            const std::size_t length = in.Byte() | (static_cast<std::size_t>(in.Byte() & 1) << 8);
            engine.Write(conn, code, in.Bytes(length));
            break;
        }
        case 2:
        case 3: {  // reply
            const std::uint32_t code = in.Code();
            std::vector<std::uint8_t> out(in.Byte() * 4u);
            const std::int64_t n = engine.Read(conn, code, out);
            // A negative result is accepted; only a count larger than the buffer, which holds 0 to
            // 1020 bytes, is a failure.
            if (n > static_cast<std::int64_t>(out.size())) std::abort();
            break;
        }
        case 4:
            clock.Advance(static_cast<std::int64_t>(in.Byte()) * 500);
            break;
        case 5:
            engine.OpenSession("MARY", "fuzz", in.Byte() & 1);
            break;
        case 6:
            engine.CloseSession(in.Byte());
            break;
        case 7:
            // Needs one exact operand value, so only one in 256 random operands reboots the
            // server.
            if (in.Byte() == 0x5A) engine.Reboot();
            break;
        }
    }
    // Still a server: after any reboot delay it answers and its pages end.
    clock.Advance(60000);
    std::vector<std::uint8_t> info(194);
    if (engine.Read(0, 0x0400, info) != 194) std::abort();
    std::uint16_t first = 0;
    // Each round writes a record naming the first volume wanted, then reads a page whose last two
    // bytes, at 496, give the next start; 0 ends the walk.
    for (int page = 0; page < 8200; ++page) {
        std::vector<std::uint8_t> record(10, 0);
        nimbrel::PutU32(record, 0, 0xA3DE);
        nimbrel::PutU16(record, 4, 1);
        nimbrel::PutU16(record, 6, first);
        if (engine.Write(0, 0xA3DE, record) != 10) std::abort();
        std::vector<std::uint8_t> reply(498);
        if (engine.Read(0, 0x1000, reply) != 498) std::abort();
        const std::uint16_t more = nimbrel::GetU16(reply, 496);
        if (more == 0) return 0;
        if (more <= first) std::abort();  // a walk that goes back never ends
        first = more;
    }
    // Reached only when 8200 pages have gone by without a final one.
    std::abort();
}

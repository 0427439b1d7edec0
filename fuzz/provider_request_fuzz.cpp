// Requests to the daemon's network provider from any local program: every
// packet gets a reply, and the simulated servers go on answering. The pid
// field is set to this process's own unless the high bit of the operation
// asks to keep it, so that the fuzzer gets past the peer check.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/engine/clock.h"
#include "server/provider/network_provider.h"
#include "server/provider/provider_socket.h"
#include "server/scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nimbrel::sim;
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadDefaultScenario();
    ProviderOptions options;
    options.sharesRoot = "/nonexistent/shares";
    NetworkProvider provider(sim.Servers(), options);

    // Requests one after the other, each preceded by its 16-bit length.
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        std::size_t length = data[pos] | std::size_t(data[pos + 1]) << 8;
        pos += 2;
        if (length > size - pos) length = size - pos;
        std::vector<std::uint8_t> request(data + pos, data + pos + length);
        pos += length;
        if (request.size() >= 6 && !(request[1] & 0x80)) {
            const auto pid = static_cast<std::uint32_t>(::getpid());
            for (int i = 0; i < 4; ++i) request[2 + i] = static_cast<std::uint8_t>(pid >> (8 * i));
        }
        nimbrel::Bytes reply = HandleProviderRequest(provider, request, ::getpid(), ::getuid());
        if (reply.size() < 4) std::abort();
    }
    for (auto* server : sim.Servers()) {
        std::uint8_t info[194];
        if (server->Read(0, 0x0400, info) != 194) std::abort();
    }
    return 0;
}

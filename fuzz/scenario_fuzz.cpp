// Scenario text from anywhere: parsing either succeeds or raises the one
// error type, and whatever it accepts makes working servers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/error.h"
#include "server/engine/engine.h"
#include "server/scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nimbrel::sim::ManualClock clock;
    nimbrel::sim::Simulator sim(clock);
    try {
        sim.LoadScenarioText(text, "fuzz.json");
    } catch (const nimbrel::RaisedError&) {
        return 0;
    }
    for (auto* server : sim.Servers()) {
        std::uint8_t info[194];
        if (server->Read(0, 0x0400, info) != 194) std::abort();
    }
    return 0;
}

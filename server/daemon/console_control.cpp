/*
 * Answers the console-states and visitors control commands by calling the simulated server they
 * name. ConsoleControl returns a callback that leaves other commands alone with nullopt and
 * otherwise gives a complete OK or ERROR answer. It keeps a reference to the simulator, which
 * therefore has to outlive it.
 */
#include "server/daemon/console_control.h"

#include <charconv>
#include <sstream>

namespace nimbrel::sim {

namespace {

std::optional<std::int64_t> Count(const std::string& text, std::int64_t max) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: from_chars reads 10 from "10x" without an error.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) return std::nullopt;
    return value;
}

std::string ConsoleStates(ServerEngine& server) {
    const auto states = server.ConsoleStates();
    std::ostringstream out;
    out << "OK " << states.size() << " states";
    for (const auto& s : states) out << "\nconnection=" << s.connection << " state=" << s.state;
    return out.str();
}

}  // namespace

ControlExtension ConsoleControl(const Simulator& simulator) {
    return [&simulator](const std::vector<std::string>& w) -> std::optional<std::string> {
        if (w.empty() || (w[0] != "console-states" && w[0] != "visitors")) return std::nullopt;
        if (w.size() < 2) return "ERROR usage: " + w[0] + " SERVER ...";
        ServerEngine* server = simulator.Find(w[1]);
        if (!server) return "ERROR no server " + w[1];
        if (w[0] == "console-states") {
            if (w.size() != 2) return std::string("ERROR usage: console-states SERVER");
            return ConsoleStates(*server);
        }
        if (w.size() == 3 && w[2] == "off") {
            // The stay is 1 and not 0, in line with the counted form, which refuses a stay of 0.
            server->SetVisitors(0, 1);
            return std::string("OK");
        }
        const auto count = w.size() == 4 ? Count(w[2], 10000) : std::nullopt;
        // The limit is 365 days, 31,536,000,000 ms, which does not fit 32 bits; the LL makes the
        // whole product 64-bit.
        const auto stay = w.size() == 4 ? Count(w[3], 365LL * 24 * 3600 * 1000) : std::nullopt;
        if (!count || !stay || *stay == 0) return std::string("ERROR usage: visitors SERVER COUNT STAY_MS | visitors SERVER off");
        server->SetVisitors(static_cast<std::uint32_t>(*count), *stay);
        return std::string("OK");
    };
}

}  // namespace nimbrel::sim

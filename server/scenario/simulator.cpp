// Simulator: the servers of one scenario, found by any of their names.
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "server/engine/engine_state.h"
#include "server/scenario/scenario.h"

namespace nimbrel::sim {

Simulator::Simulator(const Clock& clock) : clock_(clock) {}
Simulator::~Simulator() = default;

// The path doubles as the source name, so a parse error names the file it came from.
void Simulator::LoadScenarioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RaisedError(ENOENT, "nimbrel-server scenario", path + ": cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    LoadScenarioText(text.str(), path);
}

void Simulator::LoadScenarioText(const std::string& json, const std::string& sourceName) {
    std::vector<ServerSpec> specs = ParseScenario(json, sourceName);  // throws before anything changes
    // The new engines are built aside, so an exception in a constructor leaves the present servers
    // in place. The move then destroys the earlier engines, and with them every pointer that Find
    // or Servers handed out.
    std::vector<std::unique_ptr<ServerEngine>> servers;
    for (auto& spec : specs) servers.push_back(std::make_unique<ServerEngine>(std::move(spec), clock_));
    servers_ = std::move(servers);
}

void Simulator::LoadDefaultScenario() { LoadScenarioText(DefaultScenarioJson(), "default scenario"); }

ServerEngine* Simulator::Find(const std::string& name) const {
    // A server may lack one of its names; an empty search must not match it. If two servers share
    // a name, the first in scenario order wins.
    if (name.empty()) return nullptr;
    for (const auto& s : servers_)
        if (SameName(s->Name(), name) || SameName(s->NetWareName(), name) || SameName(s->MicrosoftName(), name))
            return s.get();
    return nullptr;
}

// The pointers stay owned by the simulator.
std::vector<ServerEngine*> Simulator::Servers() const {
    std::vector<ServerEngine*> out;
    for (const auto& s : servers_) out.push_back(s.get());
    return out;
}

}  // namespace nimbrel::sim

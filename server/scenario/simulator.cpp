// First stub of the scenario side; the loader follows.
#include "server/engine/engine.h"

namespace nimbrel::sim {

Simulator::Simulator(const Clock& clock) : clock_(clock) {}
Simulator::~Simulator() = default;
void Simulator::LoadScenarioFile(const std::string&) {}
void Simulator::LoadScenarioText(const std::string&, const std::string&) {}
void Simulator::LoadDefaultScenario() {}
ServerEngine* Simulator::Find(const std::string&) const { return nullptr; }
std::vector<ServerEngine*> Simulator::Servers() const { return {}; }

}  // namespace nimbrel::sim

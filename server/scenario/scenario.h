// Scenario files: the servers a simulator run starts with, in JSON.
#pragma once

#include <string>
#include <vector>

#include "server/engine/model.h"

namespace nimbrel::sim {

// Parses a scenario. Throws RaisedError whose description names the source,
// the place in it ("servers[0].volumes[2].number", or line and column for
// syntax errors) and the problem.
std::vector<ServerSpec> ParseScenario(const std::string& json, const std::string& sourceName);

// The embedded default scenario (same format as the files).
const std::string& DefaultScenarioJson();

// The SCREENS.TXT used when a server's scenario gives none.
const std::string& DefaultScreensText();

}  // namespace nimbrel::sim

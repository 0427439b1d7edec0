// The control interface's commands, one text line in, one answer out. The
// answer's first line starts with "OK" or "ERROR"; more lines may follow.
// The command list is in server/README.md ("Control interface").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/engine/clock.h"
#include "server/engine/engine.h"

namespace nimbrel::sim {

// Extra commands of other parts (datagram faults, provider connections):
// nullopt when the words are not theirs.
using ControlExtension = std::function<std::optional<std::string>(const std::vector<std::string>& words)>;

class ControlCommands {
public:
    ControlCommands(const Simulator& simulator, SwitchableClock& clock);

    void AddExtension(ControlExtension extension) { extensions_.push_back(std::move(extension)); }
    // Thread-safe as far as the engine is: each command is one engine call or a few.
    std::string Execute(const std::string& line);

    static std::vector<std::string> SplitWords(const std::string& line);

private:
    std::string Servers() const;
    std::string Sessions(const std::vector<std::string>& w) const;
    std::string Connect(const std::vector<std::string>& w) const;
    std::string Disconnect(const std::vector<std::string>& w) const;
    std::string Messages(const std::vector<std::string>& w) const;
    std::string ClockCommand(const std::vector<std::string>& w);
    std::string Fault(const std::vector<std::string>& w) const;
    std::string Reboot(const std::vector<std::string>& w) const;
    ServerEngine* Server(const std::string& name, std::string& error) const;

    const Simulator& simulator_;
    SwitchableClock& clock_;
    std::vector<ControlExtension> extensions_;
};

std::string DescribeServerFaults(const Faults& faults);

}  // namespace nimbrel::sim

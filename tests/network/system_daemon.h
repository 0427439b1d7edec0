// nimbrel-server started for one test on a private shares root, provider
// socket and control socket; always stopped and unmounted again, pass or fail.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace nimbrel::testing {

class Daemon {
public:
    // Starts the daemon and waits (bounded) until its provider answers.
    explicit Daemon(const std::string& folder, const std::vector<std::string>& extraArgs = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool Running() const { return pid_ > 0; }
    const std::string& SharesRoot() const { return root_; }
    const std::string& ProviderSocket() const { return provider_; }
    const std::string& Log() const { return log_; }
    // What a program started by a test needs to reach these servers through
    // the simulated network, with its settings in configDir.
    std::map<std::string, std::string> ClientEnvironment(const std::string& configDir) const;
    // One control command; its answer.
    std::string Control(const std::string& command) const;
    // Stops the daemon now (the network disappears).
    void Stop();

private:
    std::string folder_, root_, provider_, control_, log_;
    pid_t pid_ = -1;
};

}  // namespace nimbrel::testing

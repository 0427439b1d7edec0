// One logged-in server for the length of a call: connected through the same
// network-client layer as the programs, and always logged out again, after
// an error or Ctrl-C too.
#pragma once

#include <cstdint>
#include <string>

#include "cli/args.h"

namespace nimbrel::cli {

// The server table index every request of a call uses.
constexpr std::int16_t kServerIndex = 1;

// Starts the network layer once per process (NetMgtStart).
void StartNetwork();

// The protocol a server is reached by (1 NetWare, 2 Microsoft networking):
// --protocol, else the saved server lists, else a search of both networks.
// name gets the spelling the lists use.
std::int16_t ServerProtocol(const Args& args, std::string& name);

class Session {
public:
    Session(const Args& args, const std::string& serverName);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::int16_t Index() const { return kServerIndex; }
    const std::string& ServerName() const { return name_; }
    const std::string& UserName() const { return user_; }
    std::int16_t Protocol() const { return protocol_; }

private:
    void Logout() noexcept;

    std::string name_;
    std::string user_;
    std::int16_t protocol_ = 0;
    bool connected_ = false;
};

}  // namespace nimbrel::cli

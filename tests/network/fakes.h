// Test stand-ins for the workstation's network client, the NetWare calls
// library and the automation factory: each answers as the test scripts it,
// records what it was asked, and installs itself for its lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/network_client.h"
#include "platform/nwcalls.h"

namespace nimbrel::testing {

struct NetCall {
    std::string op;  // "add", "cancel"
    std::string remote;
    std::string user;
    std::string password;
    bool force = false;
};

struct EnumOpen {
    std::uint32_t scope, type, usage;
    std::string parent;  // remote name of the parent, "" for the top
};

class FakeNetworkClient : public platform::NetworkClient {
public:
    FakeNetworkClient();
    ~FakeNetworkClient() override;

    // Answers for a remote name, one per call; 0 once the queue is empty.
    std::map<std::string, std::deque<std::uint32_t>> addAnswers;
    std::map<std::string, std::deque<std::uint32_t>> cancelAnswers;
    // Children by parent remote name ("" for the top); a parent in
    // failingParents cannot be opened.
    std::map<std::string, std::vector<platform::NetResource>> children;
    std::set<std::string> failingParents;
    std::map<std::string, std::string> users;        // name -> user
    std::map<std::string, std::string> connections;  // local -> remote
    std::optional<std::pair<std::uint32_t, std::string>> extendedError;  // code, description

    std::vector<NetCall> calls;
    std::vector<EnumOpen> opens;
    std::vector<std::size_t> connectionCapacities;
    int openEnums = 0;

    std::uint32_t AddConnection(const std::string& remote, const std::string& user,
                                const std::string& password) override;
    std::uint32_t CancelConnection(const std::string& remote, bool updateProfile, bool force) override;
    std::uint32_t GetConnection(const std::string& local, std::size_t capacity, std::string& remote,
                                std::size_t& needed) override;
    std::uint32_t GetUser(const std::string& name, std::size_t capacity, std::string& user) override;
    std::uint32_t OpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const platform::NetResource* parent, platform::EnumHandle& handle) override;
    std::uint32_t EnumResource(platform::EnumHandle handle, std::int32_t count, std::size_t bufferSize,
                               std::vector<platform::NetResource>& entries) override;
    std::uint32_t CloseEnum(platform::EnumHandle handle) override;
    std::uint32_t GetLastError(std::uint32_t& code, std::string& description, std::string& provider) override;

private:
    struct Walk {
        std::vector<platform::NetResource> entries;
        std::size_t next = 0;
    };
    std::map<platform::EnumHandle, Walk> walks_;
    platform::EnumHandle nextHandle_ = 1;
};

class FakeNWCalls : public platform::NWCallsApi {
public:
    FakeNWCalls();
    ~FakeNWCalls() override;

    bool missing = false;  // behave as an absent library
    std::uint16_t initAnswer = 0;
    std::uint16_t defaultAnswer = 0;
    std::uint32_t defaultConnection = 7;
    std::map<std::string, std::uint32_t> handles;  // server -> handle
    std::map<std::uint32_t, std::uint16_t> numbers;
    std::vector<std::string> objects;  // the scan hands these out in order
    std::uint16_t scanEnd = 0x89FC;
    bool scanRepeats = false;          // never advance the object number
    std::uint16_t logoutAnswer = 0;
    std::uint16_t detachAnswer = 0;
    std::vector<std::string> log;

    std::uint16_t NWCallsInit() override;
    std::uint16_t NWGetDefaultConnectionID(std::uint32_t& connection) override;
    std::uint16_t NWGetConnectionHandle(const std::string& serverName, std::uint32_t& connection) override;
    std::uint16_t NWGetConnectionNumber(std::uint32_t connection, std::uint16_t& number) override;
    std::uint16_t NWScanObject(std::uint32_t connection, const std::string& searchName, std::uint16_t type,
                               std::uint32_t& objectNumber, std::string& name, std::uint16_t& objectType) override;
    std::uint16_t NWLogoutFromFileServer(std::uint32_t connection) override;
    std::uint16_t NWDetachFromFileServer(std::uint32_t connection) override;

private:
    void Check();
};

// Objects of one class: calls are recorded and answered by `handler`.
class FakeAutomation : public platform::AutomationFactory {
public:
    using Handler = std::function<platform::AutomationValue(const std::string&, std::vector<platform::AutomationValue>&)>;
    FakeAutomation();
    ~FakeAutomation() override;

    std::map<std::string, Handler> classes;  // progId -> handler; others cannot be created
    std::vector<std::pair<std::string, std::vector<platform::AutomationValue>>> calls;

    std::unique_ptr<platform::AutomationObject> Create(const std::string& progId) override;
    std::unique_ptr<platform::AutomationObject> Bind(const platform::AutomationObjectRef&) override { return nullptr; }
};

platform::NetResource Container(std::uint32_t display, const std::string& remote, const std::string& provider);
platform::NetResource Server(const std::string& remote, const std::string& comment,
                             const std::string& provider = "Microsoft Windows Network");

}  // namespace nimbrel::testing

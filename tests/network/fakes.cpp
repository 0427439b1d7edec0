/*
 * Stands in for three system interfaces by looking answers up in public tables that a test fills,
 * and by appending what came in to public vectors that the test reads afterwards. Constructors
 * register the object itself and destructors register null, so two of one kind must not overlap:
 * the first to go would unregister the other. Names missing from a lookup table give an error
 * code, or a null object for automation. Enumeration keeps state between calls: OpenEnum files a
 * walk under a new handle, EnumResource hands its entries and position to TakeResources, and
 * CloseEnum drops it.
 */
#include "tests/network/fakes.h"

#include "common/error.h"

namespace nimbrel::testing {

using namespace nimbrel::platform;

namespace {

// Takes the oldest queued answer for the key. With {5, 0} queued, the first call gives 5, the
// second 0, and later ones kNetOk, as does a key that was never scripted.
std::uint32_t Next(std::map<std::string, std::deque<std::uint32_t>>& answers, const std::string& key) {
    auto it = answers.find(key);
    if (it == answers.end() || it->second.empty()) return kNetOk;
    std::uint32_t a = it->second.front();
    it->second.pop_front();
    return a;
}

}  // namespace

FakeNetworkClient::FakeNetworkClient() { SetNetworkClient(this); }
FakeNetworkClient::~FakeNetworkClient() { SetNetworkClient(nullptr); }

std::uint32_t FakeNetworkClient::AddConnection(const std::string& remote, const std::string& user,
                                               const std::string& password) {
    calls.push_back({"add", remote, user, password, false});
    return Next(addAnswers, remote);
}

std::uint32_t FakeNetworkClient::CancelConnection(const std::string& remote, bool, bool force) {
    calls.push_back({"cancel", remote, "", "", force});
    return Next(cancelAnswers, remote);
}

std::uint32_t FakeNetworkClient::GetConnection(const std::string& local, std::size_t capacity, std::string& remote,
                                               std::size_t& needed) {
    connectionCapacities.push_back(capacity);
    auto it = connections.find(local);
    if (it == connections.end()) return kNetNotConnected;
    // The capacity has to cover a terminating null as well: a remote name of 12 characters needs
    // 13, so 12 gives kNetMoreData with needed set to 13 and remote left as it was.
    if (it->second.size() + 1 > capacity) {
        needed = it->second.size() + 1;
        return kNetMoreData;
    }
    remote = it->second;
    return kNetOk;
}

std::uint32_t FakeNetworkClient::GetUser(const std::string& name, std::size_t capacity, std::string& user) {
    auto it = users.find(name);
    if (it == users.end()) return kNetNotConnected;
    if (it->second.size() + 1 > capacity) return kNetMoreData;
    user = it->second;
    return kNetOk;
}

std::uint32_t FakeNetworkClient::OpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                          const NetResource* parent, EnumHandle& handle) {
    std::string key = parent ? parent->remoteName : "";
    // Recorded before the failure check, so a test also sees the attempts on parents that cannot
    // be opened.
    opens.push_back({scope, type, usage, key});
    if (failingParents.count(key)) return kNetNotContainer;
    handle = nextHandle_++;
    // The walk owns a copy of the children, so changing the table later does not disturb an
    // enumeration under way. An unknown parent gets an empty list here and still opens.
    walks_[handle] = Walk{children[key], 0};
    ++openEnums;
    return kNetOk;
}

std::uint32_t FakeNetworkClient::EnumResource(EnumHandle handle, std::int32_t count, std::size_t bufferSize,
                                              std::vector<NetResource>& entries) {
    auto it = walks_.find(handle);
    if (it == walks_.end()) return kNetInvalidHandle;
    return TakeResources(it->second.entries, it->second.next, count, bufferSize, entries);
}

std::uint32_t FakeNetworkClient::CloseEnum(EnumHandle handle) {
    // The count drops even when the handle is unknown, so a balanced run ends at 0 and a surplus
    // close shows as a negative number.
    --openEnums;
    return walks_.erase(handle) ? kNetOk : kNetInvalidHandle;
}

std::uint32_t FakeNetworkClient::GetLastError(std::uint32_t& code, std::string& description, std::string& provider) {
    if (!extendedError) return kNetNotConnected;
    code = extendedError->first;
    description = extendedError->second;
    provider = "Test Network";
    return kNetOk;
}

FakeNWCalls::FakeNWCalls() { SetNWCalls(this); }
FakeNWCalls::~FakeNWCalls() { SetNWCalls(nullptr); }

// Runs first in the entry points, ahead of the log, so a call on a missing library throws and
// leaves no log line.
void FakeNWCalls::Check() {
    if (missing) throw RaisedError(kErrorFileNotFound, "NetWare client library", "File not found");
}

std::uint16_t FakeNWCalls::NWCallsInit() {
    Check();
    log.push_back("init");
    return initAnswer;
}

std::uint16_t FakeNWCalls::NWGetDefaultConnectionID(std::uint32_t& connection) {
    Check();
    log.push_back("default");
    // The caller's connection is written only on success; with a scripted error it keeps its old
    // value.
    if (defaultAnswer == 0) connection = defaultConnection;
    return defaultAnswer;
}

std::uint16_t FakeNWCalls::NWGetConnectionHandle(const std::string& serverName, std::uint32_t& connection) {
    Check();
    log.push_back("handle " + serverName);
    auto it = handles.find(serverName);
    if (it == handles.end()) return 0x880F;
    connection = it->second;
    return 0;
}

std::uint16_t FakeNWCalls::NWGetConnectionNumber(std::uint32_t connection, std::uint16_t& number) {
    Check();
    log.push_back("number " + std::to_string(connection));
    auto it = numbers.find(connection);
    if (it == numbers.end()) return 0x8801;
    number = it->second;
    return 0;
}

std::uint16_t FakeNWCalls::NWScanObject(std::uint32_t connection, const std::string& searchName, std::uint16_t type,
                                        std::uint32_t& objectNumber, std::string& name, std::uint16_t& objectType) {
    Check();
    log.push_back("scan " + std::to_string(connection) + " " + searchName + " " + std::to_string(type) + " " +
                  std::to_string(objectNumber));
    // objectNumber is the scan's only cursor and belongs to the caller. 0xFFFFFFFF starts at index
    // 0; after that 0 leads to 1, and with two objects a cursor of 1 gives scanEnd and stays
    // unchanged.
    std::uint32_t next = objectNumber == 0xFFFFFFFFu ? 0 : objectNumber + 1;
    // Hands out the first object again and again, so the caller's own guard has to end the scan.
    // An empty object list still gives scanEnd.
    if (scanRepeats) next = 0;
    if (next >= objects.size()) return scanEnd;
    objectNumber = next;
    name = objects[next];
    objectType = type;
    return 0;
}

std::uint16_t FakeNWCalls::NWLogoutFromFileServer(std::uint32_t connection) {
    Check();
    log.push_back("logout " + std::to_string(connection));
    return logoutAnswer;
}

std::uint16_t FakeNWCalls::NWDetachFromFileServer(std::uint32_t connection) {
    Check();
    log.push_back("detach " + std::to_string(connection));
    return detachAnswer;
}

namespace {

class FakeObject : public AutomationObject {
public:
    // Holds the factory by reference, so the factory must outlive the objects it creates; the
    // handler is the object's own copy.
    FakeObject(FakeAutomation& owner, FakeAutomation::Handler handler) : owner_(owner), handler_(std::move(handler)) {}
    AutomationValue Call(const std::string& method, std::vector<AutomationValue>& args) override {
        // The arguments are copied before the handler runs, so the record shows them as passed in
        // even if the handler changes them.
        owner_.calls.emplace_back(method, args);
        return handler_(method, args);
    }
    AutomationValue Get(const std::string&) override { return {}; }
    void Set(const std::string&, const AutomationValue&) override {}

private:
    FakeAutomation& owner_;
    FakeAutomation::Handler handler_;
};

}  // namespace

FakeAutomation::FakeAutomation() { SetAutomationFactory(this); }
FakeAutomation::~FakeAutomation() { SetAutomationFactory(nullptr); }

std::unique_ptr<AutomationObject> FakeAutomation::Create(const std::string& progId) {
    auto it = classes.find(progId);
    if (it == classes.end()) return nullptr;
    return std::make_unique<FakeObject>(*this, it->second);
}

NetResource Container(std::uint32_t display, const std::string& remote, const std::string& provider) {
    return NetResource{kScopeGlobalNet, kResourceTypeAny, display, kUsageContainer, "", remote, "", provider};
}

NetResource Server(const std::string& remote, const std::string& comment, const std::string& provider) {
    return NetResource{kScopeGlobalNet, kResourceTypeAny, kDisplayServer, kUsageContainer, "", remote, comment, provider};
}

}  // namespace nimbrel::testing

/*
 * Forwards typed C++ calls to C functions looked up in a shared library. NWCalls() hands out one
 * process-wide LoadedLibrary unless SetNWCalls has put another object in its place. Each
 * forwarding method goes through Fn, which runs Load first, so the library opens on demand and is
 * offered its socket and timeout before the requested function runs. The 16-bit answers pass back
 * unchanged; a failed load or lookup is thrown as RaisedError instead.
 */
#include "platform/nwcalls.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "platform/install_layout.h"
#include "platform/network_client.h"
#include "platform/nwcalls_abi.h"

namespace nimbrel::platform {

namespace {

constexpr const char* kSource = "NetWare client library";

// Owns the dlopen handle. A null handle_ means not loaded, which is why both Load and Unload can
// be repeated without harm.
class LoadedLibrary : public NWCallsApi {
public:
    ~LoadedLibrary() override { Unload(); }

    void Unload() {
        if (handle_) ::dlclose(handle_);
        handle_ = nullptr;
    }

    std::uint16_t NWCallsInit() override { return Fn<NWCallsInitFn>("NWCallsInit")(nullptr, nullptr); }
    std::uint16_t NWGetDefaultConnectionID(std::uint32_t& connection) override {
        return Fn<NWGetDefaultConnectionIDFn>("NWGetDefaultConnectionID")(&connection);
    }
    std::uint16_t NWGetConnectionHandle(const std::string& serverName, std::uint32_t& connection) override {
        // The name goes as a 48-character field.
        char field[kNWNameSize + 1] = {};
        // std::string::copy adds no terminator; the zeroed extra byte supplies it. A 60-character
        // name leaves 48 characters and field[48] still 0.
        serverName.copy(field, kNWNameSize);
        return Fn<NWGetConnectionHandleFn>("NWGetConnectionHandle")(field, 0, &connection, nullptr);
    }
    std::uint16_t NWGetConnectionNumber(std::uint32_t connection, std::uint16_t& number) override {
        return Fn<NWGetConnectionNumberFn>("NWGetConnectionNumber")(connection, &number);
    }
    std::uint16_t NWScanObject(std::uint32_t connection, const std::string& searchName, std::uint16_t type,
                               std::uint32_t& objectNumber, std::string& name, std::uint16_t& objectType) override {
        char field[kNWNameSize + 1] = {};
        std::uint8_t properties = 0, flags = 0, security = 0;
        std::uint16_t answer = Fn<NWScanObjectFn>("NWScanObject")(connection, searchName.c_str(), type, &objectNumber,
                                                                   field, &objectType, &properties, &flags, &security);
        // The length is bounded, so a field filled to all 48 bytes without a zero still gives a
        // valid name.
        name.assign(field, ::strnlen(field, kNWNameSize));
        return answer;
    }
    std::uint16_t NWLogoutFromFileServer(std::uint32_t connection) override {
        return Fn<NWLogoutFromFileServerFn>("NWLogoutFromFileServer")(connection);
    }
    std::uint16_t NWDetachFromFileServer(std::uint32_t connection) override {
        return Fn<NWDetachFromFileServerFn>("NWDetachFromFileServer")(connection);
    }

private:
    void Load() {
        if (handle_) return;
        const std::string path = NWCallsLibraryPath();
        // RTLD_NOW makes unresolved functions fail here, not in the middle of a later call.
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw RaisedError(kErrorFileNotFound, kSource, "File not found: " + path);
        // A library without this function is still usable and simply goes unconfigured.
        if (auto configure = reinterpret_cast<NimbrelNWConfigureFn>(::dlsym(handle_, "NimbrelNWConfigure"))) {
            NetworkConfiguration c = ReadNetworkConfiguration();
            configure(c.providerSocket.empty() ? nullptr : c.providerSocket.c_str(), c.providerTimeoutMs);
        }
    }

    template <typename F>
    F Fn(const char* name) {
        Load();
        // Looked up afresh on each call, so no pointer outlives an Unload. The cast is unchecked:
        // F has to match the signature exported under name.
        auto f = reinterpret_cast<F>(::dlsym(handle_, name));
        if (!f)
            throw RaisedError(kErrorEntryPointNotFound, kSource,
                              std::string("Can't find entry point ") + name + " in " + NWCallsLibraryPath());
        return f;
    }

    void* handle_ = nullptr;
};

LoadedLibrary& Library() {
    static LoadedLibrary library;
    return library;
}

NWCallsApi* installed = nullptr;

}  // namespace

NWCallsApi& NWCalls() { return installed ? *installed : Library(); }

void SetNWCalls(NWCallsApi* api) { installed = api; }

std::string NWCallsLibraryPath() {
    // A variable that is set but empty counts as unset.
    if (const char* v = std::getenv("NIMBREL_NWCALLS"); v && *v) return v;
    return FirstExisting(PrivateLibraryCandidates(ProgramFolder(), kNWCallsLibraryName)).string();
}

void UnloadNWCallsForTests() { Library().Unload(); }

}  // namespace nimbrel::platform

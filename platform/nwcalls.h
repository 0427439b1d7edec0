// The NetWare client library, loaded by name at the first call. A missing
// library or function raises the run-time error of a failed load, as a call
// into an absent library does; the callers that may meet it trap it.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel::platform {

// Raised when the library or one of its functions cannot be found.
constexpr int kErrorFileNotFound = 53;
constexpr int kErrorEntryPointNotFound = 453;
constexpr const char* kNWCallsLibraryName = "libnimbrel_nwcalls.so";

class NWCallsApi {
public:
    virtual ~NWCallsApi() = default;
    virtual std::uint16_t NWCallsInit() = 0;
    virtual std::uint16_t NWGetDefaultConnectionID(std::uint32_t& connection) = 0;
    virtual std::uint16_t NWGetConnectionHandle(const std::string& serverName, std::uint32_t& connection) = 0;
    virtual std::uint16_t NWGetConnectionNumber(std::uint32_t connection, std::uint16_t& number) = 0;
    // objectNumber goes in (-1 to start) and comes back advanced; name is the
    // 48-byte field cut at its first zero.
    virtual std::uint16_t NWScanObject(std::uint32_t connection, const std::string& searchName, std::uint16_t type,
                                       std::uint32_t& objectNumber, std::string& name, std::uint16_t& objectType) = 0;
    virtual std::uint16_t NWLogoutFromFileServer(std::uint32_t connection) = 0;
    virtual std::uint16_t NWDetachFromFileServer(std::uint32_t connection) = 0;
};

// The loaded library (or the one a test installed).
NWCallsApi& NWCalls();
// Installs api (not owned); nullptr goes back to the loaded library.
void SetNWCalls(NWCallsApi* api);

// $NIMBREL_NWCALLS (a path, or a bare name the dynamic loader searches), else
// the library next to the program (build tree), else the one in the installed
// suite's private lib folder.
std::string NWCallsLibraryPath();
// Tests only: forget the loaded library so the next call loads again.
void UnloadNWCallsForTests();

}  // namespace nimbrel::platform

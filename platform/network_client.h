// The workstation's network client: connecting and cancelling shares, the
// connection behind a local name, user names, enumeration of the network and
// the extended error. Answers are the Windows error codes the callers test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel::platform {

// Answers of the network client.
enum NetAnswer : std::uint32_t {
    kNetOk = 0,
    kNetAccessDenied = 5,
    kNetInvalidHandle = 6,
    kNetBadNetPath = 53,
    kNetBadDevType = 66,
    kNetBadNetName = 67,
    kNetAlreadyAssigned = 85,
    kNetInvalidPassword = 86,
    kNetBadRequest = 87,
    kNetMoreData = 234,
    kNetNoMoreItems = 259,
    kNetBadDevice = 1200,
    kNetConnectionUnavailable = 1201,
    kNetDeviceAlreadyRemembered = 1202,
    kNetNoNetOrBadPath = 1203,
    kNetCannotOpenProfile = 1205,
    kNetBadProfile = 1206,
    kNetNotContainer = 1207,
    kNetExtendedError = 1208,
    kNetSessionCredentialConflict = 1219,
    kNetTooManySessions = 1220,
    kNetNoNetwork = 1222,
    kNetNotConnected = 2250,
    kNetOpenFiles = 2401,
    kNetDeviceInUse = 2404,
};

// Scope, type, display type and usage of a resource record.
enum : std::uint32_t {
    kScopeConnected = 1,
    kScopeGlobalNet = 2,
    kScopeContext = 5,
    kResourceTypeAny = 0,
    kResourceTypeDisk = 1,
    kUsageConnectable = 1,
    kUsageContainer = 2,
    kDisplayGeneric = 0,
    kDisplayDomain = 1,
    kDisplayServer = 2,
    kDisplayShare = 3,
    kDisplayNetwork = 6,
    kDisplayRoot = 7,
};

// One record of an enumeration. Texts are in the wire (ANSI) code page and
// zero-terminated behind c_str(), as the enumeration hands them out.
struct NetResource {
    std::uint32_t scope = 0;
    std::uint32_t type = 0;
    std::uint32_t displayType = 0;
    std::uint32_t usage = 0;
    std::string localName;
    std::string remoteName;
    std::string comment;
    std::string provider;
    bool operator==(const NetResource&) const = default;
};

// Size the enumeration charges per record in the caller's buffer.
constexpr std::size_t kNetResourceRecordSize = 32;

using EnumHandle = std::uint32_t;

class ShareFiles;

class NetworkClient {
public:
    virtual ~NetworkClient() = default;

    // Remote "\\SERVER\SHARE" (or "SERVER\SHARE" for NetWare names).
    virtual std::uint32_t AddConnection(const std::string& remote, const std::string& user,
                                        const std::string& password) = 0;
    virtual std::uint32_t CancelConnection(const std::string& remote, bool updateProfile, bool force) = 0;
    // The remote name behind a local name, into a buffer of `capacity` bytes:
    // 234 with `needed` set when the name and its zero do not fit.
    virtual std::uint32_t GetConnection(const std::string& local, std::size_t capacity, std::string& remote,
                                        std::size_t& needed) = 0;
    // The user of the named connection (empty: the default network user),
    // into a buffer of `capacity` bytes; 234 when it does not fit.
    virtual std::uint32_t GetUser(const std::string& name, std::size_t capacity, std::string& user) = 0;

    virtual std::uint32_t OpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                   const NetResource* parent, EnumHandle& handle) = 0;
    // Up to `count` records (-1: as many as fit) of kNetResourceRecordSize
    // plus their texts within `bufferSize`; 259 when none are left.
    virtual std::uint32_t EnumResource(EnumHandle handle, std::int32_t count, std::size_t bufferSize,
                                       std::vector<NetResource>& entries) = 0;
    virtual std::uint32_t CloseEnum(EnumHandle handle) = 0;

    // The provider's own error after an answer of 1208; non-zero when there is none.
    virtual std::uint32_t GetLastError(std::uint32_t& code, std::string& description, std::string& provider) = 0;

    // The files on shares when this client reaches them itself (platform/share_files.h);
    // nullptr when shares are folders of the local file system (ResolveNetworkPath).
    virtual ShareFiles* Files() { return nullptr; }
};

// How the network is reached, from section "Network" of mavren.ini with the
// environment taking precedence:
//   Client   (NIMBREL_NETWORK_CLIENT)   sim | mounts
//   ProviderSocket (NIMBREL_PROVIDER_SOCKET)  the simulator's provider socket
//   SharesRoot (NIMBREL_SHARES_ROOT)    where the shares are mounted
//   ProviderTimeout (NIMBREL_PROVIDER_TIMEOUT_MS)  per exchange, milliseconds
// and for Client=smb:
//   SmbServers (NIMBREL_SMB_SERVERS)    "NAME=HOST[:PORT],..." where a server is reached
//   SmbPort (NIMBREL_SMB_PORT)          port of servers given without one, default 445
//   SmbProtocols (NIMBREL_SMB_PROTOCOLS) "MIN[-MAX]" (NT1, SMB2_02 ... SMB3_11)
//   SmbTimeout (NIMBREL_SMB_TIMEOUT_MS) bound of every call, milliseconds
//   SmbDomain (NIMBREL_SMB_DOMAIN)      domain of the logins, default WORKGROUP
struct NetworkConfiguration {
    std::string client;  // empty: no network configured
    std::string providerSocket;
    std::string sharesRoot;
    int providerTimeoutMs = 5000;
    std::map<std::string, std::string> smbServers;  // upper-case name -> "HOST[:PORT]"
    int smbPort = 445;
    std::string smbProtocolMin, smbProtocolMax;  // empty: the library's own range
    int smbTimeoutMs = 5000;
    std::string smbDomain = "WORKGROUP";
};
NetworkConfiguration ReadNetworkConfiguration();

// "NAME=HOST[:PORT],..." as a map from the upper-case name; items without "=" are skipped.
std::map<std::string, std::string> ParseSmbServers(const std::string& text);

// Empty when a network is configured, else a sentence telling how to configure one.
std::string NetworkConfigurationProblem(const NetworkConfiguration& configuration);

// The configured client, made at the first call (or the one a test installed).
// Without a configuration it is a client that answers every call with the
// extended error whose description is NetworkConfigurationProblem().
NetworkClient& Network();
// The Unix account of this process: the network user when none is given.
std::string LocalAccountName();

// The share files of the client in use (NetworkClient::Files), without
// making one: nullptr before the first Network() call.
ShareFiles* NetworkShareFiles();
// Installs client (not owned); nullptr goes back to the configured one,
// read again at the next call.
void SetNetworkClient(NetworkClient* client);

std::unique_ptr<NetworkClient> MakeSimNetworkClient(const NetworkConfiguration& configuration);
std::unique_ptr<NetworkClient> MakeMountsNetworkClient(const NetworkConfiguration& configuration);
std::unique_ptr<NetworkClient> MakeSmbNetworkClient(const NetworkConfiguration& configuration);
// Every call fails with 1208, the extended error telling `problem`.
std::unique_ptr<NetworkClient> MakeUnavailableNetworkClient(const std::string& problem);

// Shared by the backends: the records of `all` from `next` on that fit in
// `count` and `bufferSize`; 259 when none are left, 234 when not even one fits.
std::uint32_t TakeResources(const std::vector<NetResource>& all, std::size_t& next, std::int32_t count,
                            std::size_t bufferSize, std::vector<NetResource>& entries);

}  // namespace nimbrel::platform

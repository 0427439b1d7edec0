// The C functions the NetWare calls library exports, as the loader looks
// them up by name. Texts are single-byte strings; names are 48-byte fields.
#pragma once

#include <cstdint>

extern "C" {

using NWCallsInitFn = std::uint16_t (*)(void* in, void* out);
using NWGetDefaultConnectionIDFn = std::uint16_t (*)(std::uint32_t* connection);
using NWGetConnectionHandleFn = std::uint16_t (*)(const char* serverName, std::uint16_t reserved1,
                                                  std::uint32_t* connection, std::uint16_t* reserved2);
using NWGetConnectionNumberFn = std::uint16_t (*)(std::uint32_t connection, std::uint16_t* number);
using NWScanObjectFn = std::uint16_t (*)(std::uint32_t connection, const char* searchName, std::uint16_t searchType,
                                         std::uint32_t* objectNumber, char* objectName, std::uint16_t* objectType,
                                         std::uint8_t* hasProperties, std::uint8_t* objectFlags,
                                         std::uint8_t* objectSecurity);
using NWLogoutFromFileServerFn = std::uint16_t (*)(std::uint32_t connection);
using NWDetachFromFileServerFn = std::uint16_t (*)(std::uint32_t connection);
// Ours only: where the provider listens (nullptr: the default) and how long
// one exchange may take. Looked up optionally.
using NimbrelNWConfigureFn = void (*)(const char* providerSocket, int timeoutMs);

}

namespace nimbrel::platform {

constexpr int kNWNameSize = 48;
constexpr std::uint16_t kNWObjectTypeNimbrelServer = 0xBF05;
// What the library answers when its provider does not answer.
constexpr std::uint16_t kNWNoProvider = 0x88FF;

}  // namespace nimbrel::platform

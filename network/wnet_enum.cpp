/*
 * Walks the network tree depth first and records matching servers in the settings file.
 * wnEnumSMBResources reads one level, calls itself for containers, and hands servers whose comment
 * starts with the product prefix to AddCDServerToList, which appends them as numbered entries.
 * SmbServersWritten holds the number of the last entry, so it must agree with the section before a
 * walk starts. Entries of a NetWare provider are passed over with all that lies below them.
 */
#include "network/wnet_enum.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/codepage.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "network/discovery.h"
#include "network/network_state.h"

namespace nimbrel {

namespace {

using namespace nimbrel::platform;

constexpr std::size_t kFieldBytes = 64;
constexpr std::int32_t kEnumRecords = 150;
constexpr std::size_t kEnumBuffer = kEnumRecords * kNetResourceRecordSize;  // 4800
constexpr const char* kNimbrelComment = "Nimbrel v";

const std::string& SettingsFile() { return GetProgramIdentity().settingsFile; }

bool ContainsNetWare(std::string provider) {
    std::transform(provider.begin(), provider.end(), provider.begin(), [](unsigned char c) { return std::tolower(c); });
    return provider.find("netware") != std::string::npos;
}

}  // namespace

std::string StringFieldInStruct(const char* address) {
    if (address == nullptr) return {};
    TraceScope trace(kModuleWNet, "StringFieldInStruct");
    std::size_t n = ::strnlen(address, kFieldBytes);
    return FromWireBytes({reinterpret_cast<const std::uint8_t*>(address), n});
}

void AddCDServerToList(const std::string& remoteName) {
    if (remoteName.empty()) return;
    TraceScope trace(kModuleWNet, "AddCDServerToList");
    // Strips the leading backslashes, so \\SRV1 becomes SRV1. For a text of backslashes alone the
    // search gives npos, on which substr would throw; min turns it into the text's length.
    std::string name = remoteName.substr(std::min(remoteName.find_first_not_of('\\'), remoteName.size()));
    for (int n = 1; n <= SmbServersWritten; ++n)
        if (ReadSettingText(kSectionSmbServers, "Server" + std::to_string(n), "", SettingsFile()) == name) return;
    ShowStatus(LoadText(1792, {{"|1", name}}));
    // Counted before the write so that key and count agree: with 2 servers written, the new one
    // becomes Server3.
    ++SmbServersWritten;
    WriteSettingText(kSectionSmbServers, "Server" + std::to_string(SmbServersWritten), name, SettingsFile());
}

std::uint32_t wnEnumSMBResources(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                 const NetResource* parent) {
    TraceScope trace(kModuleWNet, "wnEnumSMBResources");
    EnumHandle handle = 0;
    std::uint32_t opened = Network().OpenEnum(scope, type, usage, parent, handle);
    if (opened != kNetOk) return opened;

    // Local to each call, because a nested walk gets a pointer into it while this level is still
    // being read.
    std::vector<NetResource> entries;
    for (;;) {
        // A count of -1 sets no limit, so the buffer size alone decides how many records one turn
        // brings.
        std::uint32_t answer = Network().EnumResource(handle, -1, kEnumBuffer, entries);
        if (answer != kNetOk && answer != kNetMoreData) break;
        // Nothing fits the buffer: asking again the same way would never end.
        if (entries.empty()) break;
        for (const NetResource& entry : entries) {
            if (!ContainsNetWare(StringFieldInStruct(entry.provider.c_str()))) {
                const std::string remote = StringFieldInStruct(entry.remoteName.c_str());
                switch (entry.displayType) {
                case kDisplayDomain:
                    ShowStatus(LoadText(1793, {{"|1", remote}}));
                    // The nested answer is dropped: a domain that cannot be opened is passed over
                    // and its neighbours are still walked.
                    wnEnumSMBResources(kScopeGlobalNet, kResourceTypeDisk, kUsageContainer, &entry);
                    break;
                case kDisplayGeneric:
                case kDisplayNetwork:
                case kDisplayRoot:
                    ShowStatus(LoadText(1794));
                    wnEnumSMBResources(kScopeGlobalNet, kResourceTypeDisk, kUsageContainer, &entry);
                    break;
                case kDisplayServer:
                    // Searching back from position 0 can match only at the start: "Nimbrel v3"
                    // counts, "Old Nimbrel v3" does not.
                    if (StringFieldInStruct(entry.comment.c_str()).rfind(kNimbrelComment, 0) == 0)
                        AddCDServerToList(remote);
                    break;
                default:
                    break;
                }
            }
            Ui().DoEvents();
        }
    }
    Network().CloseEnum(handle);
    return kNetOk;
}

}  // namespace nimbrel

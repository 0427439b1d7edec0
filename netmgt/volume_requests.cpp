/*
 * Builds fixed-size request records about a server's volumes, sends them and decodes the answers.
 * A request first calls SelectServer and gives up when that returns 0; after that, CurrentHandle
 * serves both the send and the read. What a read returns depends on the instruction sent just
 * before it, so the pairs must stay together and in order. Reply buffers start as zeros, so bytes
 * that a read does not fill decode as 0 or as an empty name.
 */
#include "netmgt/volume_requests.h"

#include <string>

#include "common/bytes.h"
#include "common/codepage.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel {

namespace {

constexpr std::uint32_t kCodeSelectVolume = 0xA3DE;
constexpr std::size_t kSelectVolumeSize = 10;
constexpr std::uint32_t kCodeVolumeData = 0x1000;
// These two are command words written inside the record. They share their values with the codes
// above, which are passed to the send and the read instead, so the pairs are not interchangeable
// by role.
constexpr std::uint32_t kSelectPage = 0xA3DE;   // command word of a page request
constexpr std::uint32_t kSelectVolume = 0x1000;  // command word of a one-volume request
constexpr std::uint16_t kSubPage = 1;
constexpr std::uint16_t kSubPath = 2;
constexpr std::size_t kVolumePathSize = 256;
constexpr std::uint32_t kCodeVolumeCount = 0x2400;
constexpr std::size_t kVolumeCountSize = 8;
constexpr std::uint32_t kCodeRename = 0x97DE;
constexpr std::size_t kRenameSize = 50;
constexpr std::uint32_t kCodeRenameDismounted = 0xD7DE;
constexpr std::size_t kRenameDismountedSize = 70;
constexpr std::size_t kNameWidth = 32;
constexpr std::uint32_t kCodeDismount = 0x9BDE;
constexpr std::size_t kDismountSize = 12;
constexpr std::uint32_t kCodeUsersNo = 0xB7DE;
constexpr std::uint32_t kUsersNoCommand = 0x2800;
constexpr std::uint32_t kCodeUsersNoReply = 0x2800;
constexpr std::uint32_t kCodeUsersInfo = 0xBBDE;
constexpr std::uint32_t kCodeUsersInfoReply = 0x2C00;
constexpr std::size_t kUsersInfoSize = 118;
constexpr std::uint32_t kCodeListByUser = 0xCFDE;
constexpr std::uint32_t kCodeListByUserReply = 0x3000;
constexpr std::uint32_t kCodeTrustees = 0xD3DE;
constexpr std::size_t kTrusteesSize = 46;
constexpr std::uint32_t kCodeTrusteesReply = 0x3400;
constexpr std::size_t kTrusteesReplySize = 65;
constexpr std::uint32_t kCodeUsedFlag = 0x4000;
constexpr std::size_t kUsedFlagSize = 44;

constexpr std::int16_t kFlagRemovable = 8;
constexpr std::int16_t kFlagMirrorplex = 0x20;

// True has all bits set, so ANDing a value with it leaves the value unchanged, while ANDing with
// False gives 0.
constexpr std::int16_t True = -1;
constexpr std::int16_t False = 0;

// A volume name is cut at its first ":" when that stands at the second
// character or later; a leading ":" keeps the whole name.
void CutAtColon(std::string& name) {
    std::size_t colon = name.find(':');
    if (colon != std::string::npos && colon >= 1) name.erase(colon);
}

// The name field of a rename: the (cut) name in upper case and a ":", or all
// zeros for an empty name.
void PutVolumeName(Bytes& record, std::size_t offset, std::string& name) {
    if (name.empty()) return;
    // Cuts the caller's own string, so after a rename the caller holds the name that was really
    // sent, apart from its case. NetMgt_VolumeRenameAndCheck relies on this.
    CutAtColon(name);
    // The ":" is part of the 32-byte field, which leaves 31 bytes for the name itself.
    PutText(record, offset, kNameWidth, WireUpperCase(name) + ":");
}

// One record shape serves three questions: kSelectPage with kSubPage for a list page,
// kSelectVolume with 0 for one volume, and kSelectVolume with kSubPath for its path. All three are
// sent under kCodeSelectVolume.
Bytes SelectRecord(std::uint32_t command, std::uint16_t sub, std::int16_t volumeNumber) {
    Bytes record = Instruction(kSelectVolumeSize, command, sub);
    PutI16(record, 6, volumeNumber);  // 16-bit here; 8..9 stay zero
    return record;
}

}  // namespace

std::int16_t NetMgtGetVolumesInfo(std::int16_t index, std::int16_t firstVolumeNumber, VolumeListPage& page) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetVolumesInfo, FirstVolumeNumber=" + std::to_string(firstVolumeNumber));
    Bytes request = SelectRecord(kSelectPage, kSubPage, firstVolumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeSelectVolume, request, "get volumes information");
    Bytes reply(kVolumeListPageSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeVolumeData, reply, "get volumes information");
    DecodeVolumeListPage(reply, page);
    LogLine("Returned: MoreFlag=" + std::to_string(page.MoreFlag));
    // 0 says only that a server was selected; the results of the send and the read are not passed
    // on. Callers judge the page by its slots and MoreFlag.
    return 0;
}

std::int16_t NetMgtGetVolumeInfo(std::int16_t index, std::int16_t volumeNumber, VolumeRecord& volume) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetVolumeInfo");
    Bytes request = SelectRecord(kSelectVolume, 0, volumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeSelectVolume, request, "get volume info");
    // Read under the same code as a list page, but only one record long, because the command word
    // asked for a single volume.
    Bytes reply(kVolumeRecordSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeVolumeData, reply, "get volume info");
    DecodeVolumeRecord(reply, volume);
    return 0;
}

// An empty result can mean that the server is not open or that the volume has no name. In the
// first case both flags stay as the caller set them.
std::string NetMgt_GetVolumeName(std::int16_t index, std::int16_t volumeNumber, std::int16_t* flagR,
                                 std::int16_t* flagT) {
    if (SelectServer(index) == 0) return {};
    TraceScope trace(kNetWFunc, "NetMgt_GetVolumeName");
    Bytes request = SelectRecord(kSelectVolume, 0, volumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeSelectVolume, request, "get volume name");
    Bytes reply(kVolumeRecordSize, 0);
    NetMgt_ReadResult(CurrentHandle, kResultArea, reply, "get volume name");
    VolumeRecord volume;
    DecodeVolumeRecord(reply, volume);
    std::string name = VolumeNameText(volume);
    // The name is cut the same way as one being renamed, so the two can be compared: "DATA:"
    // becomes "DATA".
    CutAtColon(name);
    if (flagR != nullptr) *flagR = (volume.VolumeFlags & kFlagRemovable) ? True : False;
    // flagT is both input and output: a caller's -1 stays -1 when bit 0x20 is set and becomes 0
    // when it is clear. A 0 passed in stays 0 either way.
    if (flagT != nullptr) *flagT = static_cast<std::int16_t>(*flagT & ((volume.VolumeFlags & kFlagMirrorplex) ? True : False));
    return name;
}

std::string NetMgtGetVolumePath(std::int16_t index, std::int16_t volumeNumber) {
    if (SelectServer(index) == 0) return {};
    TraceScope trace(kNetWFunc, "NetMgtGetVolumePath");
    Bytes request = SelectRecord(kSelectVolume, kSubPath, volumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeSelectVolume, request, "get volume path");
    Bytes reply(kVolumePathSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeVolumeData, reply, "get volume path");
    return TextCutAtZero(reply, 0, kVolumePathSize);
}

std::int16_t NetMgtGetCurrentNumberOFVolumes(std::int16_t& index) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetCurrentNumberOFVolumes");
    std::uint8_t reply[kVolumeCountSize] = {};
    // No instruction goes out first: the count has a reply code of its own and is read directly.
    NetMgt_ReadResult(CurrentHandle, kCodeVolumeCount, reply, "get current number of mounted volumes");
    // The count is the first 32-bit value of the eight bytes, narrowed to 16 bits to fit the
    // return type.
    auto count = static_cast<std::int16_t>(GetI32(reply, 0));
    LogLine("Returned: VolumeCount=" + std::to_string(count));
    return count;
}

std::int16_t NetMgtRenameVolume(std::int16_t index, std::int16_t volumeNumber, std::string& newName) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtRenameVolume");
    Bytes request = Instruction(kRenameSize, kCodeRename);
    // The volume number takes 32 bits here, bytes 6..9, unlike the 16 bits in SelectRecord. The
    // name field therefore starts at 10 and ends at 41.
    PutI32(request, 6, volumeNumber);
    PutVolumeName(request, 10, newName);
    // 42..49: zero
    return static_cast<std::int16_t>(NetMgt_SendInstruction(CurrentHandle, kCodeRename, request, "rename volume"));
}

std::int16_t NetMgtRenameDismountedVolume(std::int16_t index, std::string& oldName, std::string& newName) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtRenameDismountedVolume");
    // Without an old name there is nothing to look up, so this returns 0 and sends nothing.
    if (oldName.empty()) return 0;
    Bytes request = Instruction(kRenameDismountedSize, kCodeRenameDismounted);
    // The two name fields of 32 bytes lie back to back, 6..37 and 38..69, and fill the 70-byte
    // record exactly. An empty new name leaves its field zero.
    PutVolumeName(request, 6, oldName);
    PutVolumeName(request, 38, newName);
    return static_cast<std::int16_t>(
        NetMgt_SendInstruction(CurrentHandle, kCodeRenameDismounted, request, "rename dismounted volume"));
}

std::int16_t NetMgt_VolumeRenameAndCheck(std::int16_t index, std::int16_t volumeNumber, std::string& newName,
                                         std::string& nameReadBack) {
    // The result is not used, since the name read back decides. This call must come first, because
    // it also cuts newName for the comparison: "Data:1" becomes "Data", is sent as "DATA:", and
    // reads back as "DATA".
    NetMgtRenameVolume(index, volumeNumber, newName);
    std::int16_t removable = False;
    nameReadBack = NetMgt_GetVolumeName(index, volumeNumber, &removable);
    if (!newName.empty()) return nameReadBack == WireUpperCase(newName) ? 0 : kCheckFailed;
    // For an empty new name there is no text to compare, so the volume's bit value 8 decides:
    // still set means the check failed.
    return removable ? kCheckFailed : 0;
}

std::int16_t NetMgtDismountVolume(std::int16_t index, std::int16_t volumeNumber, std::int16_t value,
                                  std::int16_t& flag) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDismountVolume");
    Bytes request = Instruction(kDismountSize, kCodeDismount);
    PutI32(request, 6, volumeNumber);
    PutI16(request, 10, value);
    NetMgt_SendInstruction(CurrentHandle, kCodeDismount, request, "dismount volume");
    // Saved before the call below, which ANDs flag with the volume's Mirrorplex bit and so changes
    // the caller's variable. With flag -1 and a named volume still in the Mirrorplex, flag stays
    // -1 and the result is 100. With the bit clear, flag becomes 0 and so does the result.
    std::int16_t before = flag;
    std::string name = NetMgt_GetVolumeName(index, volumeNumber, nullptr, &flag);
    return (!name.empty() && (before & flag) != 0) ? kCheckFailed : 0;
}

std::int16_t NetMgtGetVolumeUsersNo(std::int16_t index, std::int16_t volumeNumber) {
    if (SelectServer(index) == 0) return -1;
    TraceScope trace(kNetWFunc, "NetMgtGetVolumeUsersNo");
    // The record carries 0x2800 as its command word but is sent under 0xB7DE; the requests further
    // down use one value for both.
    Bytes request = Instruction(kSelectVolumeSize, kUsersNoCommand);
    PutI32(request, 6, volumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeUsersNo, request, "get number of volume users");
    std::uint8_t reply[4] = {};
    NetMgt_ReadResult(CurrentHandle, kCodeUsersNoReply, reply, "get number of volume users");
    return static_cast<std::int16_t>(GetI32(reply, 0));
}

std::int16_t NetMgtGetVolumeUsersInfo(std::int16_t index, std::int16_t volumeNumber, std::int16_t,
                                      ConnectionRecord& record) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetVolumeUsersInfo");
    Bytes request = Instruction(kSelectVolumeSize, kCodeUsersInfo);
    PutI32(request, 6, volumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeUsersInfo, request, "get volume users");
    // The whole 118-byte reply is read, but only its first kConnectionRecordUsed bytes are
    // decoded. That constant must not exceed 118, or taking the front of the span is undefined.
    Bytes reply(kUsersInfoSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeUsersInfoReply, reply, "get volume users");
    DecodeConnectionRecord(std::span<const std::uint8_t>(reply).first(kConnectionRecordUsed), record);
    return 0;
}

std::int16_t NetMgtGetVolumeListByUser(std::int16_t index, std::int32_t& connectionNumber, VolumeRecord& volume) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetVolumeListByUser");
    Bytes request = Instruction(kSelectVolumeSize, kCodeListByUser);
    PutI32(request, 6, connectionNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeListByUser, request, "get volume list by user");
    Bytes reply(kVolumeByUserSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeListByUserReply, reply, "get volume list by user");
    // Passes on the reply's result word, so 1 tells the caller that more volumes follow. Fields
    // absent from this reply keep their old values in volume.
    return DecodeVolumeByUser(reply, volume);
}

std::int16_t NetMgtGetVolumeTrustees(std::int16_t index, const std::string& path, std::int16_t sequence,
                                     std::string& trusteeName, std::int16_t& rights) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetVolumeTrustees");
    // The sequence travels in the record's sub word. With 0 or less nothing is sent, and only the
    // reply area is read.
    if (sequence > 0) {
        Bytes request = Instruction(kTrusteesSize, kCodeTrustees, static_cast<std::uint16_t>(sequence));
        // The path gets a closing backslash, which counts towards the 32 bytes at 6..37.
        PutText(request, 6, kNameWidth, path + "\\");
        // 38..45: zero
        NetMgt_SendInstruction(CurrentHandle, kCodeTrustees, request, "get volume trustees");
    }
    Bytes reply(kTrusteesReplySize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeTrusteesReply, reply, "get volume trustees");
    // The name has bytes 2..50 of the reply, between the result word at 0 and the rights at 56.
    trusteeName = TextCutAtZero(reply, 2, 49);
    rights = GetI16(reply, 56);
    return GetI16(reply, 0);
}

std::int16_t NetMgtSetVolumeMAVRENUsedFlag(std::int16_t index, std::int16_t volumeNumber, const std::string& name,
                                           std::int16_t flag) {
    if (SelectServer(index) == 0) return -1;
    TraceScope trace(kNetWFunc, "NetMgtSetVolumeMAVRENUsedFlag");
    Bytes request = Instruction(kUsedFlagSize, kCodeUsedFlag);
    PutI32(request, 6, volumeNumber);
    // The name goes out as the caller gave it, neither cut at a colon nor put in upper case as a
    // rename would do.
    PutText(request, 10, kNameWidth, name + ":");
    // Any nonzero flag is sent as 1, so True, which is -1 here, does not reach the wire as such.
    // The word at 42..43 closes the 44-byte record.
    PutI16(request, 42, flag != 0 ? 1 : 0);
    NetMgt_SendInstruction(CurrentHandle, kCodeUsedFlag, request, "set number of titles defined");
    return -1;
}

}  // namespace nimbrel

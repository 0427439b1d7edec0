/*
 * Sends three kinds of fixed-size requests about one connection of a server and, for the record
 * query, unpacks the binary reply by byte offset. Each request first calls SelectServer and
 * returns kNotOpen, with nothing sent, when that gives 0; CurrentHandle is used only after this
 * check. Disconnecting and messaging read no reply, so their 0 means that the instruction was
 * sent, not that the server carried it out.
 */
#include "netmgt/connection_requests.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel {

namespace {

constexpr std::uint32_t kCodeConnectionInfo = 0x9FDE;
constexpr std::size_t kConnectionInfoSize = 10;
constexpr std::uint32_t kCodeConnectionReply = 0x0C00;
constexpr std::uint32_t kCodeDisconnect = 0xC3DE;
constexpr std::size_t kDisconnectSize = 18;
constexpr std::uint32_t kCodeSendMessage = 0xCBDE;
// The connection number ends at byte 9, the text fills 10..89 and 8 zero bytes follow: 10 + 80 + 8
// = 98.
constexpr std::size_t kSendMessageSize = 98;
constexpr std::size_t kMessageWidth = 80;

}  // namespace

// r must hold at least 108 bytes, because the last field takes bytes 104..107.
void DecodeConnectionRecord(std::span<const std::uint8_t> r, ConnectionRecord& rec) {
    rec.ConnectionNumber = GetI32(r, 0);
    rec.ConnectionFlags = GetI16(r, 4);
    rec.ConnectionStatus = GetI16(r, 6);
    rec.ConnectionType = GetI16(r, 8);
    rec.UserName = TextWhole(r, 10, 48);
    rec.NetworkAddress = TextWhole(r, 58, 32);
    // Seven 16-bit words at offsets 90 to 102 end at byte 103, directly before ConnectionData.
    for (std::size_t i = 0; i < rec.LoginTime.size(); ++i) rec.LoginTime[i] = GetI16(r, 90 + 2 * i);
    rec.ConnectionData = GetI32(r, 104);
    // 108..115 not used
}

std::int16_t NetMgtGetConnectionInfo(std::int16_t index, std::int16_t connectionNumber, ConnectionRecord& record) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetConnectionInfo");
    Bytes request = Instruction(kConnectionInfoSize, kCodeConnectionInfo);
    // The 16-bit number is widened, as the request carries it in the four bytes 6..9.
    PutI32(request, 6, connectionNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeConnectionInfo, request, "get connection info");
    Bytes reply(kConnectionRecordSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeConnectionReply, reply, "get connection info");
    DecodeConnectionRecord(reply, record);
    return 0;
}

std::int16_t NetMgtDisconnectConnID(std::int16_t index, std::int16_t& connectionNumber) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDisconnectConnID");
    Bytes request = Instruction(kDisconnectSize, kCodeDisconnect);
    PutI32(request, 6, connectionNumber);
    // 10..17: zero
    NetMgt_SendInstruction(CurrentHandle, kCodeDisconnect, request, "disconnect user");
    return 0;
}

std::int16_t NetMgtSendMessage(std::int16_t index, std::int16_t& connectionNumber, const std::string& message) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtSendMessage");
    Bytes request = Instruction(kSendMessageSize, kCodeSendMessage);
    PutI32(request, 6, connectionNumber);
    PutText(request, 10, kMessageWidth, message);
    // 90..97: zero
    NetMgt_SendInstruction(CurrentHandle, kCodeSendMessage, request, "send message");
    return 0;
}

}  // namespace nimbrel

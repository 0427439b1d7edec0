// Object-database requests: the exact records, transfers and results of
// every request and composite, their not-open values and failed transfers.
#include <gtest/gtest.h>

#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_names.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"
#include "netmgt/objects_trustees.h"
#include "tests/netmgt/family_cases.h"

namespace nimbrel::testing {
namespace {

using R = std::int64_t;

// Four different bytes in the ID make a swapped byte order visible in the record.
constexpr ObjectId kObj = 0x01020304;
constexpr ObjectId kMember = 0x0A0B0C0D;
// IDs travel low byte first in requests, so 0x01020304 becomes 04 03 02 01. This differs from the
// member IDs inside a set reply, which have the high byte first.
const Bytes kObjBytes = Hex("04 03 02 01");
const Bytes kMemberBytes = Hex("0D 0C 0B 0A");

// The 56-byte lookup record opens with its instruction code low byte first, 00 44 for 0x4400. The
// type follows at 6 as two bytes in travelling order, so "00 01" stands for 256, and the name
// starts at 8.
Bytes GetIdRecord(const std::string& name, const char* type) {
    return Rec(56, {{0, Hex(std::string("00 44 00 00 00 00 ") + type)}, {8, Ascii(name)}});
}
// A scan reply: the ID, type 1 (bytes 01 00 at 6), status, name.
Bytes ScanReply(const std::string& id, std::uint32_t status, const std::string& name) {
    // The ID must be given in travelling order, low byte first, and the bytes 00 01 at 6 read as
    // 256. The name field runs from 12 to the end of the 60 bytes.
    Bytes r = Rec(60, {{0, Hex(id)}, {6, Hex("00 01")}, {12, Ascii(name)}});
    PutU32(r, 8, status);
    return r;
}
// The last ID goes in at 6 and the type at 10, both as bytes in travelling order, before the
// pattern "*" at 12. FF FF FF FF starts a scan; later records carry the ID of the object found
// last.
Bytes ScanRecord(const std::string& lastId, const char* type) {
    return Rec(44, {{0, Hex("00 48 00 00 00 00 " + lastId + " " + type)}, {12, Ascii("*")}});
}
Bytes ScanPropertyReply(std::uint32_t word) {
    Bytes r(48, 0);
    // The word in the last four of the 48 bytes decides: 0 means that the property exists, while
    // the rows below use 0xFB and 1 for a missing one.
    PutU32(r, 44, word);
    return r;
}

// Each row holds a label, the call, the queued replies, the transfers, the result, the result with
// the file closed, and the trace name and description of the first transfer. Composites therefore
// name their inner request: a password change starts with NetMgtGetObjectID. Writing a property
// looks up the ID if none is given, scans for the property, creates it if the scan word is not 0,
// and then writes segment 1. An ID of 0 from the lookup gives 99 and stops before the scan.
std::vector<RequestCase> ObjectCases() {
    // The path has 40 characters and its field from 88 takes 32, so the record must end in "\\W",
    // the first letter of WITH_MORE. The lambda that uses it takes a copy, because the rows
    // outlive this function.
    const std::string home40 = "SYS:HOME\\A_VERY_LONG_USER_NAME\\WITH_MORE";
    return {
        {"GetObjectID",
         [](std::int16_t s) -> R {
             // The found ID is dropped here; the row checks the result code, the 56-byte record
             // and a read of exactly 4 bytes.
             ObjectId id = 0;
             return NetMgtGetObjectID(s, "BOB", kObjectTypeUser, id);
         },
         {{0x0800, Hex("78 56 34 12")}},
         {Sent(0x4400, GetIdRecord("BOB", "00 01")), Fetched(0x0800, 4)},
         0, 66, "NetMgtGetObjectID", "get object ID"},
        {"GetObjectName",
         [](std::int16_t s) -> R {
             // The ID must appear at offset 6 as 78 56 34 12. No reply is queued for this row and
             // 0 is still expected, so the result code says nothing about whether a name came
             // back.
             ObjectId id = 0x12345678;
             std::string name;
             std::int16_t type = 0;
             return NetMgtGetObjectName(s, id, name, type);
         },
         {},
         {Sent(0x5C00, Hex("00 5C 00 00 00 00 78 56 34 12")), Fetched(0x0800, 50)},
         0, 66, "NetMgtGetObjectName", "get object name"},
        {"ScanObjectFromTheStart",
         [](std::int16_t s) -> R {
             std::int16_t type = kObjectTypeGroup;
             // -1 is the start of a scan and must go out as FF FF FF FF, next to the group type as
             // 00 02.
             ObjectId last = -1;
             std::string name;
             std::int16_t outType = 0;
             return NetMgtScanObject(s, type, last, name, outType);
         },
         {{0x0800, ScanReply("05 00 00 00", 0, "STAFF")}},
         {Sent(0x4800, ScanRecord("FF FF FF FF", "00 02")), Fetched(0x0800, 60)},
         0, 66, "NetMgtScanObject", "scan object"},
        {"CreateUserCutsHomeDirectoryAt32",
         [home40](std::int16_t s) -> R { return NetMgtCreateUserAccount(s, "JOE", "", home40, -1); },
         {},
         {Sent(0x6C00, Rec(128, {{0, Hex("00 6C 00 00 00 00 01 00")},
                                 {8, Ascii("JOE")},
                                 {88, Ascii(home40.substr(0, 32))}}))},
         -1, 66, "NetMgtCreateUserAccount", "create user account"},
        {"CreateUserPlain",
         [](std::int16_t s) -> R { return NetMgtCreateUserAccount(s, "ANN", "FULL NAME", "SYS:HOME\\ANN", 0); },
         {},
         {Sent(0x6C00, Rec(128, {{0, Hex("00 6C 00 00 00 00 00 00")},
                                 {8, Ascii("ANN")},
                                 {56, Ascii("FULL NAME")},
                                 {88, Ascii("SYS:HOME\\ANN")}}))},
         -1, 66, "NetMgtCreateUserAccount", "create user account"},
        {"DeleteUser",
         [](std::int16_t s) -> R { return NetMgtDeleteUserAccount(s, "JOE"); },
         {},
         {Sent(0x7000, Rec(62, {{0, Hex("00 70 00 00 00 00")}, {6, Ascii("JOE")}}))},
         0, 66, "NetMgtDeleteUserAccount", "delete user account"},
        {"CreateGroupNameAtEight",
         [](std::int16_t s) -> R { return NetMgtCreateGroup(s, "STAFF"); },
         {},
         {Sent(0x7400, Rec(56, {{0, Hex("00 74 00 00 00 00 00 00")}, {8, Ascii("STAFF")}}))},
         0, 66, "NetMgtCreateGroup", "create group"},
        {"DeleteGroup",
         [](std::int16_t s) -> R { return NetMgtDeleteGroup(s, "STAFF"); },
         {},
         {Sent(0x7800, Rec(54, {{0, Hex("00 78 00 00 00 00")}, {6, Ascii("STAFF")}}))},
         0, 66, "NetMgtDeleteGroup", "delete group"},
        {"AddUserToGroup",
         [](std::int16_t s) -> R { return NetMgtAddUserToGroup(s, "JOE", "STAFF"); },
         {},
         {Sent(0x7C00, Rec(102, {{0, Hex("00 7C 00 00 00 00")}, {6, Ascii("JOE")}, {54, Ascii("STAFF")}}))},
         0, 66, "NetMgtAddUserToGroup", "add user to group"},
        {"DeleteUserFromGroup",
         [](std::int16_t s) -> R { return NetMgtDeleteUserFromGroup(s, "JOE", "STAFF"); },
         {},
         {Sent(0x8000, Rec(102, {{0, Hex("00 80 00 00 00 00")}, {6, Ascii("JOE")}, {54, Ascii("STAFF")}}))},
         0, 66, "NetMgtDeleteUserFromGroup", "delete user from group"},
        {"AddObjectToSet",
         [](std::int16_t s) -> R {
             // The call's own outcome is not looked at: the lambda gives 0 with the file open or
             // closed, which is why both result columns are 0. The transfers alone tell the two
             // cases apart.
             NetMgtAddObjectToSet(s, kObj, kMember, "GROUP_MEMBERS");
             return 0;
         },
         {},
         {Sent(0x6400, Rec(46, {{0, Hex("00 64 00 00 00 00")}, {6, kObjBytes}, {10, kMemberBytes},
                                {14, Ascii("GROUP_MEMBERS")}}))},
         0, 0, "NetMgtAddObjectToSet", "add object to set"},
        {"DeleteObjectFromSetKeepsBlanks",
         [](std::int16_t s) -> R { return NetMgtDeleteObjectFromSet(s, kObj, kMember, "GROUPS_I'M_IN  "); },
         {},
         {Sent(0x6800, Rec(46, {{0, Hex("00 68 00 00 00 00")}, {6, kObjBytes}, {10, kMemberBytes},
                                {14, Ascii("GROUPS_I'M_IN  ")}}))},
         0, 66, "NetMgtDeleteObjectFromSet", "delete object from set"},
        {"IsObjectInSetTrimsTheProperty",
         [](std::int16_t s) -> R { return NetMgtIsObjectInSet(s, kObj, "SECURITY_EQUALS   ", kMember); },
         {{0x0800, Hex("00 00")}},
         {Sent(0x6000, Rec(46, {{0, Hex("00 60 00 00 00 00")}, {6, kObjBytes}, {10, kMemberBytes},
                                {14, Ascii("SECURITY_EQUALS")}})),
          Fetched(0x0800, 2)},
         -1, 66, "NetMgtIsObjectInSet", "check if object is in set"},
        {"IsObjectInSetNotAMember",
         [](std::int16_t s) -> R { return NetMgtIsObjectInSet(s, kObj, "SECURITY_EQUALS", kMember); },
         {{0x0800, Hex("FC 00")}},
         {Sent(0x6000, Rec(46, {{0, Hex("00 60 00 00 00 00")}, {6, kObjBytes}, {10, kMemberBytes},
                                {14, Ascii("SECURITY_EQUALS")}})),
          Fetched(0x0800, 2)},
         0, 66, "NetMgtIsObjectInSet", "check if object is in set"},
        {"CreatePropertyTrimsTheName",
         [](std::int16_t s) -> R {
             // 0x0102 goes out low byte first as 02 01 at offset 10. The two blanks after the
             // property name must be gone, leaving zeros in the record, whereas the row that
             // deletes an object from a set expects its blanks to be sent.
             std::int16_t flags = 0x0102;
             return NetMgtCreateProperty(s, kObj, "HOMEDIRPATH  ", flags);
         },
         {},
         {Sent(0x5400, Rec(44, {{0, Hex("00 54 00 00 00 00")}, {6, kObjBytes}, {10, Hex("02 01")},
                                {12, Ascii("HOMEDIRPATH")}}))},
         0, 66, "NetMgtCreateProperty", "create property"},
        {"ScanPropertyExists",
         [](std::int16_t s) -> R {
             // Both outputs are ignored. The scan begins with FF FF FF FF at 10, which pushes the
             // property name to 14, two bytes further than in the create record.
             std::int32_t a = 0, b = 0;
             return NetMgtScanProperty(s, kObj, "HOMEDIRPATH", a, b);
         },
         {{0x0800, ScanPropertyReply(0)}},
         {Sent(0x5800, Rec(46, {{0, Hex("00 58 00 00 00 00")}, {6, kObjBytes}, {10, Hex("FF FF FF FF")},
                                {14, Ascii("HOMEDIRPATH")}})),
          Fetched(0x0800, 48)},
         0, 66, "NetMgtScanProperty", "scan property"},
        {"ScanPropertyMissing",
         [](std::int16_t s) -> R {
             // The same request as in the row before; the word 0xFB at offset 44 of the reply
             // turns the result from 0 into 100. Callers thus tell a missing property, 100, from a
             // closed file, 66.
             std::int32_t a = 0, b = 0;
             return NetMgtScanProperty(s, kObj, "HOMEDIRPATH", a, b);
         },
         {{0x0800, ScanPropertyReply(0xFB)}},
         {Sent(0x5800, Rec(46, {{0, Hex("00 58 00 00 00 00")}, {6, kObjBytes}, {10, Hex("FF FF FF FF")},
                                {14, Ascii("HOMEDIRPATH")}})),
          Fetched(0x0800, 48)},
         100, 66, "NetMgtScanProperty", "scan property"},
        {"ReadPropertyValue",
         [](std::int16_t s) -> R {
             // Segment 1 goes out at offset 10 as 01 00. The 130 bytes fetched are the segment
             // word and a value of 128 bytes.
             std::int16_t segment = 1, more = 0;
             std::string value;
             return NetMgtReadPropertyValue(s, kObj, "IDENTIFICATION", segment, value, more);
         },
         {},
         {Sent(0x4C00, Rec(44, {{0, Hex("00 4C 00 00 00 00")}, {6, kObjBytes}, {10, Hex("01 00")},
                                {12, Ascii("IDENTIFICATION")}})),
          Fetched(0x0800, 130)},
         0, 66, "NetMgtReadPropertyValue", "read property value"},
        {"ReadPropertyIDValues",
         [](std::int16_t s) -> R {
             // Reading IDs uses the same instruction and record as reading a text value; the
             // difference lies in how the 130 bytes are taken apart, here as a word and 32 IDs of
             // four bytes.
             SetSegmentIds ids{};
             std::int16_t more = 0;
             return NetMgtReadPropertyIDValues(s, kObj, "GROUP_MEMBERS", 2, ids, more);
         },
         {},
         {Sent(0x4C00, Rec(44, {{0, Hex("00 4C 00 00 00 00")}, {6, kObjBytes}, {10, Hex("02 00")},
                                {12, Ascii("GROUP_MEMBERS")}})),
          Fetched(0x0800, 130)},
         0, 66, "NetMgtReadPropertyIDValues", "read property values"},
        {"WritePropertyValue",
         [](std::int16_t s) -> R {
             // The value starts at 44, behind a name field of 32 bytes, and has 128 bytes to the
             // end of the 172. The segment number sits at 10, as in the read record.
             std::int16_t segment = 3;
             return NetMgtWritePropertyValue(s, kObj, "IDENTIFICATION", segment, "Joe Doe");
         },
         {},
         {Sent(0x5000, Rec(172, {{0, Hex("00 50 00 00 00 00")}, {6, kObjBytes}, {10, Hex("03 00")},
                                 {12, Ascii("IDENTIFICATION")}, {44, Ascii("Joe Doe")}}))},
         0, 66, "NetMgtWritePropertyValue", "write property value"},
        {"AddTrustee",
         [](std::int16_t s) -> R { return NetMgtAddTrusteeToObject(s, kObj, "SYS:PUBLIC", 0x01FF); },
         {},
         {Sent(0xA7DE, Rec(60, {{0, Hex("DE A7 00 00 00 00")}, {6, kObjBytes}, {10, Hex("FF 01")},
                                {12, Ascii("SYS:PUBLIC")}}))},
         0, 66, "NetMgtAddTrusteeToObject", "add trustee to object"},
        {"DeleteTrustee",
         [](std::int16_t s) -> R { return NetMgtDeleteTrusteeFromObject(s, kObj, "SYS:PUBLIC"); },
         {},
         {Sent(0xABDE, Rec(58, {{0, Hex("DE AB 00 00 00 00")}, {6, kObjBytes}, {10, Ascii("SYS:PUBLIC")}}))},
         0, 66, "NetMgtDeleteTrusteeFromObject", "delete trustee from object"},
        {"EffectiveRights",
         [](std::int16_t s) -> R {
             // The rights come back through this variable and the result is 0 for success. The
             // record has no rights word, so the path starts at 10 and the record takes 58 bytes;
             // adding a trustee puts the rights there, moves the path to 12 and needs 60.
             std::int16_t rights = 0;
             return NetMgtGetObjectEffectiveRights(s, kObj, "CD1:DATA", rights);
         },
         {{0x0800, Hex("FB 00")}},
         {Sent(0xAFDE, Rec(58, {{0, Hex("DE AF 00 00 00 00")}, {6, kObjBytes}, {10, Ascii("CD1:DATA")}})),
          Fetched(0x0800, 2)},
         0, 66, "NetMgtGetObjectEffectiveRights", "get object effective rights"},
        {"ChangePasswordLooksUpTheUser",
         [](std::int16_t s) -> R { return NetMgtChangePassword(s, "JOE", "", "NEWPASS"); },
         {{0x0800, Hex("78 56 34 12")}},
         {Sent(0x4400, GetIdRecord("JOE", "00 01")), Fetched(0x0800, 4),
          Sent(0x8400, Rec(74, {{0, Hex("00 84 00 00 00 00 78 56 34 12")}, {42, Ascii("NEWPASS")}}))},
         0, 66, "NetMgtGetObjectID", "get object ID"},
        {"SupervisorBySecurityEquivalence",
         [](std::int16_t s) -> R { return NetMgtGetIsSupervisorRights(s, "JOE"); },
         {{0x0800, Hex("11 00 00 00")}, {0x0800, Hex("01 00 00 00")}, {0x0800, Hex("00 00")}},
         {Sent(0x4400, GetIdRecord("JOE", "00 01")), Fetched(0x0800, 4),
          Sent(0x4400, GetIdRecord("SUPERVISOR", "00 01")), Fetched(0x0800, 4),
          Sent(0x6000, Rec(46, {{0, Hex("00 60 00 00 00 00 11 00 00 00 01 00 00 00")},
                                {14, Ascii("SECURITY_EQUALS")}})),
          Fetched(0x0800, 2)},
         -1, 0, "NetMgtGetObjectID", "get object ID"},
        {"WritePropertyByNameCreatesIt",
         [](std::int16_t s) -> R { return NetMgt_Write_PropertyValue(s, "STAFF", kObjectTypeGroup, 0, "IDENTIFICATION", "All staff"); },
         {{0x0800, Hex("22 00 00 00")}, {0x0800, ScanPropertyReply(1)}},
         {Sent(0x4400, GetIdRecord("STAFF", "00 02")), Fetched(0x0800, 4),
          Sent(0x5800, Rec(46, {{0, Hex("00 58 00 00 00 00 22 00 00 00 FF FF FF FF")}, {14, Ascii("IDENTIFICATION")}})),
          Fetched(0x0800, 48),
          Sent(0x5400, Rec(44, {{0, Hex("00 54 00 00 00 00 22 00 00 00 00 00")}, {12, Ascii("IDENTIFICATION")}})),
          Sent(0x5000, Rec(172, {{0, Hex("00 50 00 00 00 00 22 00 00 00 01 00")},
                                 {12, Ascii("IDENTIFICATION")}, {44, Ascii("All staff")}}))},
         0, 66, "NetMgtGetObjectID", "get object ID"},
        {"WritePropertyByIdWhenItExists",
         [](std::int16_t s) -> R { return NetMgt_Write_PropertyValue(s, "", kObjectTypeUser, 0x33, "IDENTIFICATION", "Ann"); },
         {{0x0800, ScanPropertyReply(0)}},
         {Sent(0x5800, Rec(46, {{0, Hex("00 58 00 00 00 00 33 00 00 00 FF FF FF FF")}, {14, Ascii("IDENTIFICATION")}})),
          Fetched(0x0800, 48),
          Sent(0x5000, Rec(172, {{0, Hex("00 50 00 00 00 00 33 00 00 00 01 00")},
                                 {12, Ascii("IDENTIFICATION")}, {44, Ascii("Ann")}}))},
         0, 66, "NetMgtScanProperty", "scan property"},
        {"WritePropertyUnknownObject",
         [](std::int16_t s) -> R { return NetMgt_Write_PropertyValue(s, "NOBODY", kObjectTypeUser, 0, "IDENTIFICATION", "x"); },
         {{0x0800, Hex("00 00 00 00")}},
         {Sent(0x4400, GetIdRecord("NOBODY", "00 01")), Fetched(0x0800, 4)},
         99, 66, "NetMgtGetObjectID", "get object ID"},
        {"GroupListScansUntilTheServerSaysEnd",
         [](std::int16_t s) -> R {
             // GroupCount is global, and the call reports through it. The odd start value shows
             // that a closed file leaves the old count alone: the closed-file column expects -7,
             // not 0.
             GroupCount = -7;
             NetMgt_GetGroupList(s);
             // One group and the ending reply give 1; the second scan must start from ID 5, the
             // one just found.
             return GroupCount;
         },
         {{0x0800, ScanReply("05 00 00 00", 0, "STAFF")}, {0x0800, ScanReply("00 00 00 00", 0xFC, "")}},
         {Sent(0x4800, ScanRecord("FF FF FF FF", "00 02")), Fetched(0x0800, 60),
          Sent(0x4800, ScanRecord("05 00 00 00", "00 02")), Fetched(0x0800, 60)},
         1, -7, "NetMgtScanObject", "scan object"},
        {"UserOrGroupStrList",
         [](std::int16_t s) -> R {
             // Here the count is the call's own result, so a closed file gives 0 rather than an
             // untouched old value.
             std::vector<std::string> names;
             return NetMgt_GetUserORGroupStrList(s, kObjectTypeUser, names);
         },
         {{0x0800, ScanReply("05 00 00 00", 0, "JOE")}, {0x0800, ScanReply("00 00 00 00", 0xFC, "")}},
         {Sent(0x4800, ScanRecord("FF FF FF FF", "00 01")), Fetched(0x0800, 60),
          Sent(0x4800, ScanRecord("05 00 00 00", "00 01")), Fetched(0x0800, 60)},
         1, 0, "NetMgtScanObject", "scan object"},
    };
}

// The fixture adds the table row to the usual set-up, so each row runs with its own channel and
// server entry in all three tests below.
class ObjectRecords : public NetMgtTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ObjectRecords, WritesAndReadsExactly) { CheckRecords(channel, server, GetParam()); }

TEST_P(ObjectRecords, ClosedFileSendsNothing) {
    // The log has to be open before the call, since the check is also handed the log's text.
    OpenLog();
    CloseServer();
    // The text is passed as a function rather than a string, so that it can be read after the
    // request has run and not before.
    CheckNotOpen(channel, server, GetParam(), [this] { return LogText(); });
}

TEST_P(ObjectRecords, FailedTransferRaisesAndKeepsEntry) { CheckFailedTransfers(channel, server, GetParam()); }

// The label becomes part of the test name, so new rows need a label of plain letters and digits
// that no other row has; a repeated one is refused by the test library.
INSTANTIATE_TEST_SUITE_P(Objects, ObjectRecords, ::testing::ValuesIn(ObjectCases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace nimbrel::testing

// What the object database refuses, as a real server does: changes by users
// who are not supervisors (their own item properties excepted), changes from
// an access without a session, and names it cannot hold.
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

class ObjectRights : public DefaultScenario {
protected:
    std::uint32_t Id(const std::string& name, std::uint16_t type = kObjectUser) {
        Client a = Admin();
        a.Send(0x4400, Instr(56, 0x4400).U16(6, type).Text(8, 48, name));
        return GetU32(a.ReadAt(0x0800, 4), 0);
    }
    static Record WriteFullName(std::uint32_t id, const std::string& value) {
        return Instr(172, 0x5000).U32(6, id).U16(10, 1).Text(12, 32, "IDENTIFICATION").Text(44, 128, value);
    }
    static constexpr std::uint32_t kRefused = kNoRights;
};

// Every change a user who is not a supervisor might try on others, and what
// the database still holds afterwards.
TEST_F(ObjectRights, UserWhoIsNotSupervisorChangesNothingOfOthers) {
    const std::uint32_t mary = Id("MARY"), john = Id("JOHN"), sup = Id("SUPERVISOR");
    const std::uint32_t staff = Id("STAFF", kObjectGroup);
    Client m(*aurora, aurora->OpenSession("MARY", "127.0.0.9", kSessionNetWare));
    const std::vector<std::pair<std::uint32_t, Record>> attempts = {
        {0x6C00, Instr(128, 0x6C00).Text(8, 48, "INTRUDER")},
        {0x7000, Instr(62, 0x7000).Text(6, 48, "JOHN")},
        {0x7400, Instr(56, 0x7400).Text(8, 48, "CLUB")},
        {0x7800, Instr(54, 0x7800).Text(6, 48, "STAFF")},
        {0x7C00, Instr(102, 0x7C00).Text(6, 48, "MARY").Text(54, 48, "STAFF")},
        {0x8000, Instr(102, 0x8000).Text(6, 48, "JOHN").Text(54, 48, "STAFF")},
        // Her own equivalence is the way to every right: refused too.
        {0x6400, Instr(46, 0x6400).U32(6, mary).U32(10, sup).Text(14, 32, "SECURITY_EQUALS")},
        {0x6800, Instr(46, 0x6800).U32(6, john).U32(10, staff).Text(14, 32, "GROUPS_I'M_IN")},
        {0x5400, Instr(44, 0x5400).U32(6, john).Text(12, 32, "NOTE")},
        {0x5000, WriteFullName(john, "Mallory")},
        {0xA7DE, Instr(60, 0xA7DE).U32(6, mary).U16(10, 255).Text(12, 48, "SYS:")},
        {0xABDE, Instr(58, 0xABDE).U32(6, john).Text(10, 48, "SYS:")},
    };
    for (const auto& [code, record] : attempts)
        EXPECT_EQ(m.Status(code, record), kRefused) << std::hex << code;
    EXPECT_NE(Id("JOHN"), 0u);
    EXPECT_EQ(Id("INTRUDER"), 0u);
    EXPECT_EQ(Id("CLUB", kObjectGroup), 0u);
    EXPECT_NE(Id("STAFF", kObjectGroup), 0u);
    EXPECT_FALSE(aurora->FindSession(m.conn())->userName.empty());
    // Reading stays open to her.
    m.Send(0x4400, Instr(56, 0x4400).U16(6, kObjectUser).Text(8, 48, "JOHN"));
    EXPECT_EQ(GetU32(m.ReadAt(0x0800, 4), 0), john);
}

TEST_F(ObjectRights, UserWritesHerOwnFullName) {
    const std::uint32_t mary = Id("MARY");
    Client m(*aurora, aurora->OpenSession("MARY", "127.0.0.9", kSessionNetWare));
    m.Status(0x5400, Instr(44, 0x5400).U32(6, mary).Text(12, 32, "IDENTIFICATION"));
    EXPECT_EQ(m.Status(0x5000, WriteFullName(mary, "Mary Major")), 0u);
}

TEST_F(ObjectRights, AccessWithoutSessionChangesNothing) {
    Client nobody(*aurora, 0);
    EXPECT_EQ(nobody.Status(0x7400, Instr(56, 0x7400).Text(8, 48, "CLUB")), kRefused);
    EXPECT_EQ(nobody.Status(0x5000, WriteFullName(Id("MARY"), "x")), kRefused);
    EXPECT_EQ(Id("CLUB", kObjectGroup), 0u);
}

TEST_F(ObjectRights, NamesTheDatabaseCannotHoldAreRefused) {
    Client a = Admin();
    const std::string longest(47, 'L');
    struct Case {
        std::string name;
        std::uint32_t status;
    };
    const std::vector<Case> cases = {
        {longest, kDone},
        {std::string(48, 'M'), kBadName},  // fills the field: no room for its zero
        {"TWO WORDS", kBadName}, {"A/B", kBadName}, {"A\\B", kBadName}, {"A:B", kBadName},
        {"A,B", kBadName},       {"A*", kBadName},  {"A?", kBadName},   {"TAB\tX", kBadName},
        {"\x82\xA0\x82\xA2", kDone},  // two double-byte characters of the Japanese code page
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.Status(0x7400, Instr(56, 0x7400).Text(8, 48, c.name)), c.status) << c.name;
        EXPECT_EQ(a.Status(0x6C00, Instr(128, 0x6C00).Text(8, 48, c.name)), c.status) << c.name;
    }
    EXPECT_NE(Id(longest), 0u);
    EXPECT_EQ(Id("TWO WORDS"), 0u);
}

}  // namespace
}  // namespace nimbrel::sim::test

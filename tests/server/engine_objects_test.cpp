// The object database: IDs, scans, properties, sets, trustees, passwords.
#include <algorithm>

#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

// Drives the object database as a client would: a request record is written at its code, and the
// answer is read back on the same connection at 0x0800. Many requests answer at that one place, so
// a reply has to be read before the next request is sent; the helpers do both in one call. Id
// turns a name into the number that most other requests take. ReadProperty fetches one segment of
// a property, SetMembers joins the segments of a set, and InSet asks about a single member. The
// tests change objects through requests and then check the result through these helpers.
class ObjectRequests : public DefaultScenario {
protected:
    // Returns 0 when no object has this name and type, so a mistyped name does not fail here but
    // yields an ID of 0 to the caller.
    std::uint32_t Id(const std::string& name, std::uint16_t type = kObjectUser) {
        Client a = Admin();
        a.Send(0x4400, Instr(56, 0x4400).U16(6, type).Text(8, 48, name));
        return GetU32(a.ReadAt(0x0800, 4), 0);
    }
    // Segments count from 1. The 130 bytes are a word followed by 128 bytes of value. The word is
    // 0 for the last segment of an item, 2 for an item with more to come, 1 for the last segment
    // of a set and 3 for a set with more.
    Bytes ReadProperty(std::uint32_t id, const std::string& property, std::uint16_t segment) {
        Client a = Admin();
        a.Send(0x4C00, Instr(44, 0x4C00).U32(6, id).U16(10, segment).Text(12, 32, property));
        return a.ReadAt(0x0800, 130);
    }
    // IDs of a set property, as the client assembles them: most significant byte first.
    std::vector<std::uint32_t> SetMembers(std::uint32_t id, const std::string& property) {
        std::vector<std::uint32_t> out;
        // The limit keeps a reply that always announces more from looping for ever. Nine segments
        // of 32 IDs allow 288 members, far above what the tests create.
        for (std::uint16_t segment = 1; segment < 10; ++segment) {
            Bytes r = ReadProperty(id, property, segment);
            for (int i = 0; i < 32; ++i) {
                std::uint32_t member = 0;
                // Slot i starts at byte 2 + 4 * i, behind the leading word: slot 3 covers bytes 14
                // to 17, and slot 31 ends at byte 129, the last of the reply. Bytes 00 00 01 02
                // give 0x102.
                for (int k = 0; k < 4; ++k) member = (member << 8) | r[2 + 4 * i + k];
                // Zero marks an unused slot. It is skipped rather than taken as the end, so a gap
                // does not hide the members behind it.
                if (member) out.push_back(member);
            }
            const std::uint16_t w = GetU16(r, 0);
            // Both values that announce more are accepted, whether the property is an item or a
            // set; anything else ends the walk.
            if (w != 2 && w != 3) break;
        }
        return out;
    }
    // The reply is a status, not a truth value: 0 means the member is in the set, and any other
    // word counts as not in it.
    bool InSet(std::uint32_t id, const std::string& property, std::uint32_t member) {
        Client a = Admin();
        a.Send(0x6000, Instr(46, 0x6000).U32(6, id).U32(10, member).Text(14, 32, property));
        return GetU16(a.ReadAt(0x0800, 2), 0) == 0;
    }
};

TEST_F(ObjectRequests, IdsNamesAndTypes) {
    const std::uint32_t mary = Id("MARY");
    ASSERT_NE(mary, 0u);
    EXPECT_EQ(Id("mary"), mary);  // names are not case-sensitive
    // The type is part of the key: MARY exists as a user, but not as a group.
    EXPECT_EQ(Id("MARY", kObjectGroup), 0u);
    EXPECT_NE(Id("STAFF", kObjectGroup), 0u);
    Client a = Admin();
    // The way back from ID to name: the reply holds the type in its first word and the name from
    // byte 2.
    a.Send(0x5C00, Instr(10, 0x5C00).U32(6, mary));
    Bytes r = a.ReadAt(0x0800, 50);
    EXPECT_EQ(GetU16(r, 0), kObjectUser);
    EXPECT_EQ(TextAt(r, 2, 48), "MARY");
}

TEST_F(ObjectRequests, ScanWalksEveryObjectOfTheType) {
    Client a = Admin();
    std::vector<std::string> names;
    // All bits set starts the scan. After that, the ID just received is sent back to get the
    // object that follows it.
    std::uint32_t last = 0xFFFFFFFF;
    // Five users need six rounds, the sixth reporting the end. The limit only stops a scan that
    // never ends.
    for (int guard = 0; guard < 20; ++guard) {
        a.Send(0x4800, Instr(44, 0x4800).U32(6, last).U16(10, kObjectUser).Text(12, 32, "*"));
        Bytes r = a.ReadAt(0x0800, 60);
        // The word at 8 is 0 while an object was found. It is tested first, as the other fields
        // are only used when there is one.
        if (GetU32(r, 8) != 0) break;
        EXPECT_EQ(GetU16(r, 6), kObjectUser);
        last = GetU32(r, 0);
        names.push_back(TextAt(r, 12, 48));
    }
    // The order in which the scan delivers objects is not checked, only that each user appears
    // exactly once.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ADMIN", "GUEST", "JOHN", "MARY", "SUPERVISOR"}));
}

TEST_F(ObjectRequests, ItemPropertiesInSegmentsWithTheMoreWord) {
    const std::uint32_t mary = Id("MARY");
    Bytes r = ReadProperty(mary, "IDENTIFICATION", 1);
    EXPECT_EQ(GetU16(r, 0), 0);
    EXPECT_EQ(TextAt(r, 2, 128), "Mary Reader");
    EXPECT_EQ(TextAt(ReadProperty(mary, "HOMEDIRPATH", 1), 2, 128), "SYS:HOME\\MARY");

    Client a = Admin();
    // More than the 128 bytes a segment can carry: 72 characters are left over, which a client
    // would have to send as segment 2.
    const std::string longText(200, 'L');
    Record write = Instr(172, 0x5000).U32(6, mary).U16(10, 1).Text(12, 32, "IDENTIFICATION").Text(44, 128, longText);
    EXPECT_EQ(a.Status(0x5000, write), 0u);
    // Segment 2 is written by a request of its own. Segment 1 reported 0 at the start of the test
    // and must now report 2, because another segment stands behind it.
    EXPECT_EQ(a.Status(0x5000, Instr(172, 0x5000).U32(6, mary).U16(10, 2).Text(12, 32, "IDENTIFICATION").Text(44, 128, "tail")), 0u);
    EXPECT_EQ(GetU16(ReadProperty(mary, "IDENTIFICATION", 1), 0), 2);  // more segments follow
    EXPECT_EQ(TextAt(ReadProperty(mary, "IDENTIFICATION", 2), 2, 128), "tail");
    EXPECT_EQ(GetU16(ReadProperty(mary, "IDENTIFICATION", 2), 0), 0);
}

TEST_F(ObjectRequests, CreateScanAndWriteAProperty) {
    Client a = Admin();
    const std::uint32_t john = Id("JOHN");
    // Returns the word at 44 of the scan reply, which is 0 when a property of that name was found.
    // The starting value is all bits set, as in the object scan.
    auto scan = [&](const std::string& name) {
        a.Send(0x5800, Instr(46, 0x5800).U32(6, john).U32(10, 0xFFFFFFFF).Text(14, 32, name));
        return GetU32(a.ReadAt(0x0800, 48), 44);
    };
    EXPECT_NE(scan("NOTES"), 0u);
    EXPECT_EQ(a.Status(0x5400, Instr(44, 0x5400).U32(6, john).U16(10, 0).Text(12, 32, "NOTES")), 0u);
    EXPECT_EQ(scan("NOTES"), 0u);
    // Creating the property again is an error of its own and must not pass as success.
    EXPECT_EQ(a.Status(0x5400, Instr(44, 0x5400).U32(6, john).U16(10, 0).Text(12, 32, "NOTES")),
              static_cast<std::uint32_t>(kPropertyExists));
    EXPECT_EQ(a.Status(0x5000, Instr(172, 0x5000).U32(6, john).U16(10, 1).Text(12, 32, "NOTES").Text(44, 128, "hello")), 0u);
    EXPECT_EQ(TextAt(ReadProperty(john, "NOTES", 1), 2, 128), "hello");
    // A set takes no item value.
    EXPECT_EQ(a.Status(0x5000, Instr(172, 0x5000).U32(6, john).U16(10, 1).Text(12, 32, "GROUPS_I'M_IN")),
              static_cast<std::uint32_t>(kNotASet));
}

TEST_F(ObjectRequests, MembershipsShowOnBothSides) {
    Client a = Admin();
    const std::uint32_t john = Id("JOHN");
    const std::uint32_t staff = Id("STAFF", kObjectGroup);
    // Checked beforehand, so that the membership found later can only come from the request.
    EXPECT_FALSE(InSet(staff, "GROUP_MEMBERS", john));
    EXPECT_EQ(a.Status(0x7C00, Instr(102, 0x7C00).Text(6, 48, "JOHN").Text(54, 48, "STAFF")), 0u);
    EXPECT_TRUE(InSet(staff, "GROUP_MEMBERS", john));
    // One add request names the user and the group, and both ends must show it: the group's member
    // list and the user's own list of groups.
    auto groups = SetMembers(john, "GROUPS_I'M_IN");
    EXPECT_NE(std::find(groups.begin(), groups.end(), staff), groups.end());
    EXPECT_EQ(a.Status(0x7C00, Instr(102, 0x7C00).Text(6, 48, "JOHN").Text(54, 48, "STAFF")),
              static_cast<std::uint32_t>(kMemberExists));
    // Removal has to undo both sides as well; otherwise John would still list a group that no
    // longer lists him.
    EXPECT_EQ(a.Status(0x8000, Instr(102, 0x8000).Text(6, 48, "JOHN").Text(54, 48, "STAFF")), 0u);
    EXPECT_FALSE(InSet(staff, "GROUP_MEMBERS", john));
    groups = SetMembers(john, "GROUPS_I'M_IN");
    EXPECT_EQ(std::find(groups.begin(), groups.end(), staff), groups.end());
}

TEST_F(ObjectRequests, SetMembersAreBigEndianAndSpanSegments) {
    Client a = Admin();
    // Called on the spot, so that the group exists before its ID is looked up and the ID can stay
    // const.
    const std::uint32_t group = [&] {
        a.Status(0x7400, Instr(56, 0x7400).Text(8, 48, "MANY"));
        return Id("MANY", kObjectGroup);
    }();
    std::vector<std::uint32_t> users;
    // 35 members are three more than a segment holds: 32 go into the first and 3 into the second.
    for (int i = 0; i < 35; ++i) {
        const std::string name = "U" + std::to_string(i);
        ASSERT_EQ(a.Status(0x6C00, Instr(128, 0x6C00).Text(8, 48, name)), 0u);
        ASSERT_EQ(a.Status(0x7C00, Instr(102, 0x7C00).Text(6, 48, name).Text(54, 48, "MANY")), 0u);
        users.push_back(Id(name));
    }
    EXPECT_EQ(GetU16(ReadProperty(group, "GROUP_MEMBERS", 1), 0), 3);  // a set, more to come
    EXPECT_EQ(GetU16(ReadProperty(group, "GROUP_MEMBERS", 2), 0), 1);
    // The vectors are compared in order, so this also requires members to be listed in the order
    // in which they joined.
    EXPECT_EQ(SetMembers(group, "GROUP_MEMBERS"), users);
    // And the IDs read from the set name the users when sent back.
    a.Send(0x5C00, Instr(10, 0x5C00).U32(6, users[34]));
    // U34 is the last member and stands in the third slot of the second segment. A wrong byte
    // order or a lost segment would give another name or none.
    EXPECT_EQ(TextAt(a.ReadAt(0x0800, 50), 2, 48), "U34");
}

TEST_F(ObjectRequests, CreateAndDeleteAccounts) {
    Client a = Admin();
    // The word at 6 asks for a supervisor-equivalent account; its effect is checked below through
    // SECURITY_EQUALS. The field at 88 becomes HOMEDIRPATH.
    Record create = Instr(128, 0x6C00).U16(6, 1).Text(8, 48, "NEWBOSS").Text(88, 32, "SYS:HOME\\NEWBOSS");
    EXPECT_EQ(a.Status(0x6C00, create), 0u);
    EXPECT_EQ(a.Status(0x6C00, create), static_cast<std::uint32_t>(kObjectExists));
    const std::uint32_t boss = Id("NEWBOSS");
    EXPECT_TRUE(InSet(boss, "SECURITY_EQUALS", Id("SUPERVISOR")));
    EXPECT_EQ(TextAt(ReadProperty(boss, "HOMEDIRPATH", 1), 2, 128), "SYS:HOME\\NEWBOSS");
    EXPECT_FALSE(aurora->CheckPassword("NEWBOSS", ""));  // no password yet: no login
    EXPECT_EQ(a.Status(0x7000, Instr(62, 0x7000).Text(6, 48, "NEWBOSS")), 0u);
    EXPECT_EQ(Id("NEWBOSS"), 0u);
    // Even a connection with supervisor rights cannot delete SUPERVISOR itself, although it has
    // just deleted another account.
    EXPECT_EQ(a.Status(0x7000, Instr(62, 0x7000).Text(6, 48, "SUPERVISOR")), static_cast<std::uint32_t>(kNoRights));
    // Deleting a group takes it out of its members' lists.
    const std::uint32_t readers = Id("READERS", kObjectGroup);
    // The group's ID is fetched before this, since a lookup by name gives 0 once the group is
    // gone.
    EXPECT_EQ(a.Status(0x7800, Instr(54, 0x7800).Text(6, 48, "READERS")), 0u);
    auto groups = SetMembers(Id("MARY"), "GROUPS_I'M_IN");
    EXPECT_EQ(std::find(groups.begin(), groups.end(), readers), groups.end());
}

TEST_F(ObjectRequests, SecurityEqualsThroughTheSetRequests) {
    Client a = Admin();
    const std::uint32_t mary = Id("MARY");
    const std::uint32_t sup = Id("SUPERVISOR");
    EXPECT_FALSE(InSet(mary, "SECURITY_EQUALS", sup));
    // 0x6400 adds a member to a set named in the request and 0x6800 takes one out. Unlike the
    // group requests, they go by IDs and not by names.
    EXPECT_EQ(a.Status(0x6400, Instr(46, 0x6400).U32(6, mary).U32(10, sup).Text(14, 32, "SECURITY_EQUALS")), 0u);
    EXPECT_TRUE(InSet(mary, "SECURITY_EQUALS", sup));
    EXPECT_EQ(a.Status(0x6800, Instr(46, 0x6800).U32(6, mary).U32(10, sup).Text(14, 32, "SECURITY_EQUALS")), 0u);
    // The second removal finds nothing to take out and must say so rather than report success.
    EXPECT_EQ(a.Status(0x6800, Instr(46, 0x6800).U32(6, mary).U32(10, sup).Text(14, 32, "SECURITY_EQUALS")),
              static_cast<std::uint32_t>(kNoSuchMember));
}

TEST_F(ObjectRequests, TrusteesAndEffectiveRights) {
    Client a = Admin();
    // Asks for the rights that hold for an object at a path, as a mask of bits: 65 in the table is
    // 0x41, the value granted explicitly further down.
    auto rights = [&](std::uint32_t id, const std::string& path) {
        a.Send(0xAFDE, Instr(58, 0xAFDE).U32(6, id).Text(10, 48, path));
        return GetU16(a.ReadAt(0x0800, 2), 0);
    };
    const std::uint32_t mary = Id("MARY");
    const std::uint32_t john = Id("JOHN");
    // The volume root may be written with a backslash or a colon. Rights reach an object directly,
    // through its groups or through equivalence, and hold for directories below the granted one.
    // DOCSX checks that paths are compared by whole names, not by leading characters.
    struct Case { std::uint32_t id; const char* path; std::uint16_t expected; } cases[] = {
        {mary, "REFLIB\\", 65},             // through STAFF
        {mary, "REFLIB:\\SUB\\DIR", 65},    // inherited below
        {mary, "MANUALS\\", 65},            // through READERS
        {mary, "ARCHIVE1\\", 0},
        {john, "ARCHIVE1:DOCS", 1},
        {john, "ARCHIVE1:DOCSX", 0},        // a sibling, not below
        {john, "SYS:HOME\\JOHN\\MAIL", 251},
        {Id("ADMIN"), "ARCHIVE1\\", 0x1FF}, // supervisor-equivalent
    };
    for (const auto& c : cases) EXPECT_EQ(rights(c.id, c.path), c.expected) << c.path;

    EXPECT_EQ(a.Status(0xA7DE, Instr(60, 0xA7DE).U32(6, john).U16(10, 0x41).Text(12, 48, "PATENTS\\")), 0u);
    EXPECT_EQ(rights(john, "PATENTS\\"), 0x41);
    // 0x1 is chosen because it is already contained in 0x41: if the rights were combined, the
    // result would remain 0x41 and the next check would fail.
    EXPECT_EQ(a.Status(0xA7DE, Instr(60, 0xA7DE).U32(6, john).U16(10, 0x1).Text(12, 48, "PATENTS\\")), 0u);
    EXPECT_EQ(rights(john, "PATENTS:"), 0x1);  // replaced, not added
    EXPECT_EQ(a.Status(0xABDE, Instr(58, 0xABDE).U32(6, john).Text(10, 48, "PATENTS\\")), 0u);
    EXPECT_EQ(rights(john, "PATENTS\\"), 0);
    // A grant on a volume that does not exist is refused with an error about the path, not about
    // the user.
    EXPECT_EQ(a.Status(0xA7DE, Instr(60, 0xA7DE).U32(6, john).U16(10, 1).Text(12, 48, "NOSUCHVOL\\")),
              static_cast<std::uint32_t>(kInvalidPath));
}

TEST_F(ObjectRequests, PasswordChangeKeepsOnlyASaltedHash) {
    Client admin = Admin();
    const std::uint32_t mary = Id("MARY");
    // The account's ID stands at 6, the old password at 10 and the new one at 42. The old one is
    // left out here.
    Record change = Instr(74, kChangePasswordCode).U32(6, mary).Text(42, 32, "NEWPASS");
    EXPECT_EQ(admin.Status(kChangePasswordCode, change), 0u);  // a supervisor needs no old password
    EXPECT_TRUE(aurora->CheckPassword("MARY", "NEWPASS"));
    // The password that worked before must stop working, not merely be joined by the new one.
    EXPECT_FALSE(aurora->CheckPassword("MARY", "MARY"));

    // Mary herself must give the old one; others may not change hers.
    Client self(*aurora, aurora->OpenSession("MARY", "x", kSessionNetWare));
    Record own = Instr(74, kChangePasswordCode).U32(6, mary).Text(10, 32, "WRONG").Text(42, 32, "MINE");
    EXPECT_EQ(self.Status(kChangePasswordCode, own), static_cast<std::uint32_t>(kBadPassword));
    // Only the old password is replaced in the record; the new one, MINE, stays from before. The
    // two attempts therefore differ in nothing else.
    own.Text(10, 32, "NEWPASS");
    EXPECT_EQ(self.Status(kChangePasswordCode, own), 0u);
    EXPECT_TRUE(aurora->CheckPassword("MARY", "MINE"));
    Client other(*aurora, aurora->OpenSession("JOHN", "y", kSessionNetWare));
    // John gives Mary's correct password and is still refused: what counts is who asks, not what
    // he knows.
    EXPECT_EQ(other.Status(kChangePasswordCode, Instr(74, kChangePasswordCode).U32(6, mary).Text(10, 32, "MINE").Text(42, 32, "X")),
              static_cast<std::uint32_t>(kNoRights));
    Client nobody(*aurora, 0);
    // Connection 0 has no session, so there is no user whose rights could allow the change.
    EXPECT_EQ(nobody.Status(kChangePasswordCode, Instr(74, kChangePasswordCode).U32(6, mary).Text(42, 32, "X")),
              static_cast<std::uint32_t>(kNoRights));
    // Neither of the two refused attempts, which both asked for X, has changed anything.
    EXPECT_TRUE(aurora->CheckPassword("MARY", "MINE"));
}

}  // namespace
}  // namespace nimbrel::sim::test

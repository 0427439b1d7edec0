/*
 * Provides the byte helpers and the fixture for tests that talk to the recording channel. SetUp
 * clears the global trace, server and text tables, then enters ALPHA as server 1 and opens its
 * protocol file. Tests may then open the log or close the server, and TearDown clears the trace
 * and server tables again because both are global.
 */
#include "tests/netmgt/netmgt_fixture.h"

#include <cstdlib>
#include <sstream>

#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/server_table.h"

namespace nimbrel::testing {

namespace {

const TextEntry kNetMgtTexts[] = {
#include "netmgt/texts.inc"
};

}  // namespace

Bytes Hex(const std::string& hex) {
    Bytes out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    // Bytes must be separated by blanks: "DEB7" would be read as one number and keep only B7.
    return out;
}

Bytes Rec(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> pieces) {
    Bytes out(size, 0);
    for (const auto& [offset, bytes] : pieces) {
        // The check only reports; the loop's own bound keeps the copy inside the record.
        EXPECT_LE(offset + bytes.size(), size) << "piece beyond the record";
        for (std::size_t i = 0; i < bytes.size() && offset + i < size; ++i) out[offset + i] = bytes[i];
    }
    return out;
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

void NetMgtTest::SetUp() {
    ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
    ::setenv("NIMBREL_SHARES_ROOT", (dir.Path() + "/shares").c_str(), 1);
    ResetTraceForTests();
    ResetServerTableForTests();
    ClearTextTablesForTests();
    InstallTextTable(kNetMgtTexts);
    SetTextBankOffsetForTests(0);

    NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolNcp, true);
    ServerCount = 1;
    int error = 0;
    ServerStructure[1].ProtocolHandle = static_cast<std::int16_t>(channel.Open("\\\\ALPHA\\SYS\\$NETMGT$.QDX", error));
    // Forgets the opening above, so a test sees only its own transfers.
    channel.ClearLog();
}

void NetMgtTest::TearDown() {
    ResetTraceForTests();
    ResetServerTableForTests();
    ::unsetenv("NIMBREL_SHARES_ROOT");
    ::unsetenv("NIMBREL_CONFIG_DIR");
}

void NetMgtTest::OpenLog() {
    ProgramIdentity id;
    id.exeName = "Corvane";
    id.programFolder = dir.Path();
    SetProgramIdentity(id);
    LogOpen();
    SetLogFlag(-1);
    ASSERT_FALSE(LogPath().empty());
}

std::string NetMgtTest::LogText() const { return dir.Read("Corvane.Log"); }

// A zero handle is what the requests take for a closed file; the channel itself is not called.
void NetMgtTest::CloseServer() { ServerStructure[1].ProtocolHandle = 0; }

}  // namespace nimbrel::testing

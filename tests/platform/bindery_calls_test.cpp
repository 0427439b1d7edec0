/*
 * Tests the bindery calls against a fake provider that decodes each request and encodes a reply. A
 * provider listens on a socket in the temporary folder, and Calls builds a client configured for
 * the same path, so the provider must be alive while a call runs. Server searches leave their
 * result in mavren.ini, which Saved reads back, while connection numbers are returned directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/error.h"
#include "common/settings.h"
#include "platform/bindery_calls.h"
#include "platform/nwcalls_proto.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/fake_provider.h"

namespace nimbrel::platform {
namespace {

using namespace nimbrel::nwproto;
using testing::FakeProvider;

// A provider with NetWare servers DELTA, ALPHA, CHARLIE; with or without a
// default NetWare connection.
std::optional<Bytes> Answer(const Bytes& request, bool loggedIn) {
    static const std::vector<std::string> servers = {"DELTA", "ALPHA", "CHARLIE"};
    Reader r(request);
    auto op = r.U16();
    // Fields have to be read in the order they were written, even those not used, or the later
    // reads would start at the wrong place.
    r.U32();
    Writer w;
    switch (op) {
    case kNWGetDefaultConnectionID:
        return w.U32(loggedIn ? 0u : std::uint32_t{kNWNoConnectionToServer}).U32(loggedIn ? 3 : 0).Data();
    case kNWScanObject: {
        r.U32();
        r.Text();
        r.U16();
        std::uint32_t last = r.U32();
        // The caller passes back the last index it got, and 0xFFFFFFFF starts the scan. So 0 leads
        // to ALPHA at index 1, and 2 leads to 3, past the end, which answers kNWNoSuchObject.
        std::uint32_t next = last == 0xFFFFFFFFu ? 0 : last + 1;
        if (next >= servers.size()) return w.U32(kNWNoSuchObject).U32(last).Text("").U16(0).U8(0).U8(0).U8(0).Data();
        return w.U32(0).U32(next).Text(servers[next]).U16(0xBF05).U8(0).U8(0).U8(0).Data();
    }
    case kNWWorkstationConnectionNumber:
        if (!loggedIn || r.Text() != "ALPHA") return w.U32(kNWNoConnectionToServer).U16(0).Data();
        return w.U32(0).U16(12).Data();
    case kEnumResources: {
        r.U32();
        r.U32();
        r.U32();
        // This flag says whether a parent entry follows. Without one the two networks are listed;
        // with one, only the NetWare network has servers inside.
        if (!r.U32()) {
            w.U32(0).U32(2);
            w.Entry(Resource{2, 0, 6, 2, "", "Microsoft Windows Network", "", "Microsoft Windows Network"});
            w.Entry(Resource{2, 0, 6, 2, "", "NetWare Network", "", "NetWare Services"});
            return w.Data();
        }
        Resource parent = r.Entry();
        if (parent.remoteName != "NetWare Network") return w.U32(0).U32(0).Data();
        w.U32(0).U32(servers.size());
        for (const auto& s : servers) w.Entry(Resource{2, 0, 2, 2, "", "\\\\" + s, "", "NetWare Services"});
        return w.Data();
    }
    default:
        return w.U32(kBadRequest).Data();
    }
}

class BinderyCallsTest : public ::testing::Test {
protected:
    BinderyCalls Calls() {
        NetworkConfiguration c;
        c.client = "sim";
        c.providerSocket = dir.File("p.sock");
        c.providerTimeoutMs = 1000;
        return BinderyCalls(c);
    }
    std::vector<std::string> Saved() {
        std::vector<std::string> out;
        // Stops at the first empty key, so entries after a gap are not seen.
        for (int n = 1;; ++n) {
            std::string v = ReadSettingText("NCP SERVERS", "Server" + std::to_string(n), "", dir.File("mavren.ini"));
            if (v.empty()) return out;
            out.push_back(v);
        }
    }
    testing::TempDir dir;
};

TEST_F(BinderyCallsTest, ScanOfTheDefaultConnectionWritesSortedNames) {
    FakeProvider provider(dir.File("p.sock"), [](const Bytes& q) { return Answer(q, true); });
    // Three servers are found, so Server4 must be cleared. It is checked separately below because
    // Saved would also stop there if Server4 were empty and a later key were not.
    WriteSettingText("NCP SERVERS", "Server4", "STALE", dir.File("mavren.ini"));
    BinderyCalls calls = Calls();
    std::vector<AutomationValue> args{dir.File("mavren.ini")};
    calls.Call("Find_NCP_CDServers_InTheNetwork", args);
    EXPECT_EQ(Saved(), (std::vector<std::string>{"ALPHA", "CHARLIE", "DELTA"}));
    EXPECT_EQ(ReadSettingText("NCP SERVERS", "Server4", "", dir.File("mavren.ini")), "");
}

// The provider reports no default connection, so the names come from the resource list as \\DELTA
// and the like, and are saved without the backslashes.
TEST_F(BinderyCallsTest, WithoutLoginTheNetWareSideOfTheNetworkIsListed) {
    FakeProvider provider(dir.File("p.sock"), [](const Bytes& q) { return Answer(q, false); });
    Calls().FindNcpServers(dir.File("mavren.ini"));
    EXPECT_EQ(Saved(), (std::vector<std::string>{"ALPHA", "CHARLIE", "DELTA"}));
}

// The inner blocks end one provider before the next uses the same socket path. After the second
// block nothing listens there, and the result is still 0, not an error.
TEST_F(BinderyCallsTest, ConnectionNumberOrZero) {
    {
        FakeProvider provider(dir.File("p.sock"), [](const Bytes& q) { return Answer(q, true); });
        std::vector<AutomationValue> args{std::string("ALPHA")};
        EXPECT_EQ(AutomationInt(Calls().Call("ConnectionNumber", args)), 12);
    }
    {
        FakeProvider provider(dir.File("p.sock"), [](const Bytes& q) { return Answer(q, false); });
        EXPECT_EQ(Calls().ConnectionNumber("ALPHA"), 0);
    }
    EXPECT_EQ(Calls().ConnectionNumber("ALPHA"), 0) << "no provider at all";
}

// 438 is the Visual Basic error for a method the object does not support. No provider is started,
// so the name must be rejected without one.
TEST_F(BinderyCallsTest, UnknownMethodRaises438) {
    std::vector<AutomationValue> none;
    try {
        Calls().Call("Logout", none);
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 438);
    }
}

}  // namespace
}  // namespace nimbrel::platform

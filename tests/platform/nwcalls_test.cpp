/*
 * Drives the NetWare call wrapper end to end: the real library is loaded by path and talks over a
 * socket to a fake provider living in the test. The fixture steers everything through environment
 * variables, so each test decides what the library finds: no library file, no provider, or a
 * provider whose handler decodes the request and builds the answer. The last test follows values
 * through both directions, from call arguments to request fields and from reply fields to output
 * parameters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/error.h"
#include "platform/nwcalls.h"
#include "platform/nwcalls_abi.h"
#include "platform/nwcalls_proto.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/fake_provider.h"

namespace nimbrel::platform {
namespace {

using namespace nimbrel::nwproto;
using testing::FakeProvider;

// The library we build, loaded by path, speaking to a fake provider.
class NWCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::setenv("NIMBREL_NWCALLS", NIMBREL_TEST_NWCALLS, 1);
        ::setenv("NIMBREL_PROVIDER_SOCKET", dir.File("p.sock").c_str(), 1);
        ::setenv("NIMBREL_PROVIDER_TIMEOUT_MS", "500", 1);
        // Runs after the variables are set and again in TearDown, so that no test goes on with a
        // library loaded under another test's settings.
        UnloadNWCallsForTests();
    }
    void TearDown() override {
        UnloadNWCallsForTests();
        for (const char* v : {"NIMBREL_CONFIG_DIR", "NIMBREL_NWCALLS", "NIMBREL_PROVIDER_SOCKET",
                              "NIMBREL_PROVIDER_TIMEOUT_MS"})
            ::unsetenv(v);
    }
    testing::TempDir dir;
};

TEST_F(NWCallsTest, MissingLibraryRaisesFileNotFound) {
    ::setenv("NIMBREL_NWCALLS", dir.File("libnothing.so").c_str(), 1);
    try {
        NWCalls().NWCallsInit();
        // FAIL records the failure and returns without throwing, so the catch below cannot swallow
        // it.
        FAIL() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), kErrorFileNotFound);
    }
}

TEST_F(NWCallsTest, LibraryWithoutProviderAnswersNoProvider) {
    // No FakeProvider is created here, so nothing listens on p.sock; the calls answer with a code
    // instead of raising.
    EXPECT_EQ(NWCalls().NWCallsInit(), kNWNoProvider);
    std::uint32_t handle = 0;
    EXPECT_EQ(NWCalls().NWGetDefaultConnectionID(handle), kNWNoProvider);
}

TEST_F(NWCallsTest, ScanHandsOutNamesAndAdvancesTheObjectNumber) {
    FakeProvider provider(dir.File("p.sock"), [](const Bytes& request) -> std::optional<Bytes> {
        Reader r(request);
        auto op = r.U16();
        // The reader is positional: this field has to be consumed although unused, or the fields
        // after it would be read from the wrong place.
        r.U32();
        Writer w;
        if (op == kNWCallsInit) return w.U32(0).Data();
        if (op == kNWGetConnectionHandle) {
            std::string name = r.Text();
            // Handle 17 is sent even with the refusal, which lets the test check that a failed
            // call leaves the caller's variable at 0.
            return w.U32(name == "ALPHA_NW" ? 0u : std::uint32_t{kNWNoConnectionToServer}).U32(17).Data();
        }
        if (op == kNWGetConnectionNumber) return w.U32(0).U16(static_cast<std::uint16_t>(r.U32() + 100)).Data();
        if (op == kNWScanObject) {
            r.U32();
            r.Text();
            r.U16();
            // The scan starts with 0xFFFFFFFF and is answered with object 5; the second call sends
            // that 5 back and gets kNWNoSuchObject.
            std::uint32_t last = r.U32();
            if (last == 0xFFFFFFFFu) return w.U32(0).U32(5).Text(std::string(60, 'N')).U16(0xBF05).U8(0).U8(0).U8(0).Data();
            return w.U32(kNWNoSuchObject).U32(last).Text("").U16(0).U8(0).U8(0).U8(0).Data();
        }
        return w.U32(kBadRequest).Data();
    });
    EXPECT_EQ(NWCalls().NWCallsInit(), 0);
    std::uint32_t handle = 0;
    EXPECT_EQ(NWCalls().NWGetConnectionHandle("ALPHA_NW", handle), 0);
    EXPECT_EQ(handle, 17u);
    std::uint32_t other = 0;
    EXPECT_EQ(NWCalls().NWGetConnectionHandle("BETA", other), kNWNoConnectionToServer);
    EXPECT_EQ(other, 0u);
    std::uint16_t number = 0;
    EXPECT_EQ(NWCalls().NWGetConnectionNumber(17, number), 0);
    EXPECT_EQ(number, 117);

    std::uint32_t object = 0xFFFFFFFFu;
    std::string name;
    std::uint16_t type = 0;
    EXPECT_EQ(NWCalls().NWScanObject(17, "*", 0xBF05, object, name, type), 0);
    EXPECT_EQ(object, 5u);
    EXPECT_EQ(name, std::string(47, 'N')) << "a 48-byte field keeps its zero";
    EXPECT_EQ(NWCalls().NWScanObject(17, "*", 0xBF05, object, name, type), kNWNoSuchObject);
}

}  // namespace
}  // namespace nimbrel::platform

// The control commands against the embedded scenario, the daemon's options,
// and the control socket at the open-file limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "common/error.h"
#include "server/daemon/control_commands.h"
#include "server/daemon/control_socket.h"
#include "server/daemon/daemon_options.h"
#include "tests/support/sanitizer.h"

namespace nimbrel::sim {
namespace {

// The members are built in the order they are declared, and each is given the ones before it: the
// clock goes to the simulator, and both go to the commands. Moving a declaration would pass on an
// object that isn't built yet.
class ControlCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_.LoadDefaultScenario();
        // An ASSERT and not an EXPECT, because front() on an empty list is undefined. The tests
        // use whichever server comes first, so they don't depend on a name in the scenario.
        ASSERT_GT(simulator_.Count(), 0u);
        server_ = simulator_.Servers().front()->Name();
    }
    SwitchableClock clock_;
    Simulator simulator_{clock_};
    ControlCommands commands_{simulator_, clock_};
    std::string server_;
};

TEST_F(ControlCommandsTest, ClockFreezesStepsAndRunsFree) {
    std::string frozen = commands_.Execute("clock freeze");
    // rfind with position 0 matches only at the start of the text, so this tests for a prefix. The
    // tests below use it the same way.
    ASSERT_EQ(frozen.rfind("OK frozen now=", 0), 0u) << frozen;
    // The time behind the prefix is the base for the exact sums that follow: frozen at 5000, a
    // step of 1500 must answer 6500, in the text and on the clock itself.
    std::int64_t at = std::stoll(frozen.substr(std::string("OK frozen now=").size()));
    EXPECT_EQ(commands_.Execute("clock step 1500"), "OK frozen now=" + std::to_string(at + 1500));
    EXPECT_EQ(clock_.NowMs(), at + 1500);
    EXPECT_EQ(commands_.Execute("clock free").rfind("OK free now=", 0), 0u);
    EXPECT_FALSE(clock_.Frozen());
    EXPECT_GE(clock_.NowMs(), at + 1500);  // freeing never goes back in time
}

// Each command changes one setting and keeps the rest, so the delay of 25 is still there after the
// write fault is switched on. The answer lists the whole state, and clear resets all of it,
// vanished included.
TEST_F(ControlCommandsTest, FaultsLandOnTheEngine) {
    EXPECT_EQ(commands_.Execute("fault " + server_ + " delay 25"), "OK read=off write=off delay=25 vanished=no");
    // The command word is accepted in capitals too.
    EXPECT_EQ(commands_.Execute("FAULT " + server_ + " write on"), "OK read=off write=on delay=25 vanished=no");
    Faults f = simulator_.Find(server_)->GetFaults();
    EXPECT_TRUE(f.failWrites);
    EXPECT_EQ(f.delayMs, 25);
    commands_.Execute("fault " + server_ + " vanish");
    EXPECT_TRUE(simulator_.Find(server_)->GetFaults().vanished);
    EXPECT_EQ(commands_.Execute("fault " + server_ + " clear"), "OK read=off write=off delay=0 vanished=no");
}

TEST_F(ControlCommandsTest, BadCommandsAnswerErrorAndChangeNothing) {
    // The list mixes empty and unknown commands, missing words, an unknown server and values of
    // the wrong kind. Each must answer with an error and not throw.
    const std::vector<std::string> bad = {
        "", "bogus", "fault", "fault NOSUCHSERVER read on", "fault " + server_ + " read maybe",
        "fault " + server_ + " delay -5", "clock step x", "clock sideways",
        "connect " + server_ + " USER 127.0.0.5 appletalk", "disconnect " + server_ + " 65000",
        "messages " + server_ + " x", "sessions", "reboot",
    };
    for (const auto& line : bad) {
        std::string answer = commands_.Execute(line);
        EXPECT_EQ(answer.rfind("ERROR", 0), 0u) << "'" << line << "' -> " << answer;
    }
    // A fault command without a setting only reports, so it can show that the half-valid fault
    // lines above left no trace.
    EXPECT_EQ(commands_.Execute("fault " + server_), "OK read=off write=off delay=0 vanished=no");
}

// Numbers beyond what a command can use are refused, never wrapped onto a
// smaller one or run into an overflow.
TEST_F(ControlCommandsTest, NumbersOutOfRangeAreRefused) {
    // A real connection is needed here, since a wrapped number only does harm if it lands on one
    // that exists.
    std::string opened = commands_.Execute("connect " + server_ + " VISITOR 127.0.0.9 netware");
    ASSERT_EQ(opened.rfind("OK ", 0), 0u) << opened;
    const std::string number = opened.substr(3);
    // The lower 32 bits of this number are the connection just opened. For connection 5 it is
    // 4294967301, which cut to 32 bits is 5 again.
    const std::uint64_t wrapped = (std::uint64_t{1} << 32) + std::stoull(number);
    // With the clock running, the comparison of the times below could fail just because the test
    // took a while.
    commands_.Execute("clock freeze");
    const std::int64_t before = clock_.NowMs();
    // Besides the wrapped numbers, each row passes a limit: 2^64 + 1, which wraps to 1, the
    // largest 64-bit time, one more than the largest step of 315360000000 ms, one more than a
    // 32-bit int holds, and one more than the longest delay of 60000.
    const std::vector<std::string> bad = {
        "disconnect " + server_ + " " + std::to_string(wrapped),
        "messages " + server_ + " " + std::to_string(wrapped),
        "disconnect " + server_ + " 18446744073709551617",
        "clock step 9223372036854775807",
        "clock step 315360000001",
        "fault " + server_ + " delay 2147483648",
        "fault " + server_ + " delay 60001",
    };
    for (const auto& line : bad) {
        std::string answer = commands_.Execute(line);
        EXPECT_EQ(answer.rfind("ERROR", 0), 0u) << "'" << line << "' -> " << answer;
    }
    EXPECT_TRUE(simulator_.Find(server_)->FindSession(static_cast<std::uint32_t>(std::stoul(number))))
        << "a 64-bit number reached the connection it wraps onto";
    EXPECT_EQ(clock_.NowMs(), before);
    EXPECT_EQ(simulator_.Find(server_)->GetFaults().delayMs, 0);
    // The largest accepted values still work, and steps that would overflow together stop in time.
    EXPECT_EQ(commands_.Execute("fault " + server_ + " delay 60000").rfind("OK", 0), 0u);
    EXPECT_EQ(commands_.Execute("clock step 315360000000").rfind("OK", 0), 0u);
    // Advancing the clock directly leaves just 1000 ms before the largest 64-bit value. A step
    // that is allowed by itself would now overflow the sum, so the command has to look at the
    // current time as well.
    clock_.Advance(std::numeric_limits<std::int64_t>::max() - clock_.NowMs() - 1000);
    const std::int64_t nearEnd = clock_.NowMs();
    EXPECT_EQ(commands_.Execute("clock step 315360000000").rfind("ERROR", 0), 0u);
    EXPECT_EQ(clock_.NowMs(), nearEnd);
}

TEST_F(ControlCommandsTest, OtherPartsAnswerTheWordsTheyKnow) {
    // An extension gets the words of the line and returns nothing for those it doesn't know, and
    // the command is then answered as unknown.
    commands_.AddExtension([](const std::vector<std::string>& w) -> std::optional<std::string> {
        if (w[0] == "connections") return std::string("pid=1 server=X\npid=2 server=Y\n");
        if (w[0] == "datagram-faults") return std::string("OK drop=0");
        return std::nullopt;
    });
    // An answer that doesn't begin with OK gets an OK line in front and loses its last line break.
    // One that already begins with OK goes through as it is.
    EXPECT_EQ(commands_.Execute("connections"), "OK\npid=1 server=X\npid=2 server=Y");
    EXPECT_EQ(commands_.Execute("datagram-faults A"), "OK drop=0");
    EXPECT_EQ(commands_.Execute("nothing").rfind("ERROR unknown command", 0), 0u);
}

// The start-up login's password never comes from the command line, and the
// users allowed besides the daemon's own are plain uids.
TEST(DaemonOptions, LoginPasswordsAndAllowedUsers) {
    // mkdtemp writes the final name into this array, so it can't be a pointer to a literal.
    char pattern[] = "/tmp/nimbrel-options-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/password";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the options are parsed.
    std::ofstream(file) << "from-file\r\nsecond line\n";
    ::setenv("NIMBREL_NETWARE_PASSWORD", "from-environment", 1);
    // File and environment both hold a password here, and the file must win. Only its first line
    // counts, without the carriage return. The user id 0 is a valid value and must not be taken
    // for a missing one.
    auto o = ParseDaemonOptions({"--shares", "/x", "--netware-login", "S:U", "--netware-password-file", file,
                                 "--allow-uid", "1000", "--allow-uid", "0"});
    EXPECT_EQ(o.netWarePassword, "from-file");
    EXPECT_EQ(o.allowedUids, (std::vector<unsigned>{1000, 0}));
    EXPECT_EQ(ParseDaemonOptions({"--shares", "/x", "--netware-login", "S:U"}).netWarePassword, "from-environment");
    ::unsetenv("NIMBREL_NETWARE_PASSWORD");
    // 4294967295 fits in 32 bits but is the value -1 turns into, which system calls use for no
    // user at all, so it is refused along with the numbers that are too large.
    for (const char* bad : {"-1", "x", "4294967295", "99999999999", ""})
        EXPECT_THROW(ParseDaemonOptions({"--shares", "/x", "--allow-uid", bad}), RaisedError) << bad;
    // A password file that can't be read stops the start-up, even though no login is given here.
    EXPECT_THROW(ParseDaemonOptions({"--shares", "/x", "--netware-password-file", file + ".missing"}), RaisedError);
    std::filesystem::remove_all(pattern);
}

// The code page decides the bytes every login is looked up by: only the two
// the programs write are taken.
TEST(DaemonOptions, CodePageIsOneOfThoseTheProgramsWrite) {
    EXPECT_EQ(ParseDaemonOptions({"--shares", "/x"}).codePage, "CP1252");
    EXPECT_EQ(ParseDaemonOptions({"--shares", "/x", "--code-page", "CP932"}).codePage, "CP932");
    // An empty value is an error too and doesn't fall back to the default CP1252.
    for (const char* bad : {"UTF-8", "CP437", ""})
        EXPECT_THROW(ParseDaemonOptions({"--shares", "/x", "--code-page", bad}), RaisedError) << bad;
}

// At the open-file limit the control socket's listener rests instead of
// failing accept after accept at full speed.
TEST(ControlSocketLimits, OutOfDescriptorsTheListenerRests) {
    if (nimbrel::testing::kSanitizerBuild) GTEST_SKIP() << nimbrel::testing::kNoDescriptorForTheSanitizer;
    char pattern[] = "/tmp/nimbrel-control-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/control.sock";
    // The rest lasts an hour, far longer than this test waits. A second refused accept can
    // therefore only mean that the listener didn't rest.
    ControlSocket control(path, [](const std::string&) { return std::string("OK"); }, std::chrono::hours(1));
    control.Start();
    // The client's socket is made before the limit is lowered, since no descriptor can be had
    // afterwards.
    int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    std::size_t open = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit low = old;
    // Room for a few more descriptors than are open now, so filling the table takes a handful of
    // calls. The min keeps the limit from being raised above the old one.
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, open + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // Copies descriptor 0 until the system refuses. From then on accept can't get a descriptor
    // either.
    for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    // This succeeds although nobody can accept it: the kernel queues the connection at the
    // listening socket, and that wakes the listener.
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (control.AcceptsRefused() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    // The descriptors and the old limit come back before Stop and the checks, so what follows
    // doesn't run at the limit. The count is compared after Stop, when it can't grow any more.
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    control.Stop();
    EXPECT_EQ(control.AcceptsRefused(), 1u) << "the listener was tried again and again at the limit";
    ::close(waiting);
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace nimbrel::sim

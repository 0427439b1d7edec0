// nimbrel-exporter as a process against nimbrel-server and its default
// scenario: the page follows the simulator, a hanging server holds up no
// scrape, a wrong password is one log line and no storm of logins, and a
// real Prometheus scrapes it and fires the drive alert.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/common/temp_dir.h"
#include "tests/exporter/child_process.h"
#include "tests/exporter/http_get.h"
#include "tests/network/system_daemon.h"
#include "tests/support/free_port.h"

namespace nimbrel::testing {
namespace {

using Seconds = std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

// The value of one series ("name{labels}") on a page, or nothing.
std::optional<double> Value(const std::string& page, const std::string& series) {
    // The series must stand at the start of a line and be followed by a blank. Without the blank,
    // a name without labels would also match longer names that begin with it.
    std::istringstream in(page);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    return std::nullopt;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Tries done about every 200 ms and returns as soon as it holds. The clock is read only between
// tries, so a slow done can run past the deadline. The last call catches a condition that came
// true during the final sleep.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
    auto deadline = SteadyClock::now() + Seconds(seconds);
    while (SteadyClock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return done();
}

// Gives each test its own simulator and temporary folder. The exporter is left to StartExporter,
// so that a test can choose the password used for BOREAS. Tests change the simulator through
// Control or RunNimbrel and read the effect from the exporter's page through Scrape, Value and
// Becomes.
class ExporterSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests may
        // use daemon without checking it for null.
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "FUSE is not available here";
        daemon = std::make_unique<Daemon>(dir.Path());
        ASSERT_TRUE(daemon->Running()) << dir.Read("daemon.log");
        std::filesystem::create_directories(dir.File("config"));
        env = daemon->ClientEnvironment(dir.File("config"));
        // insert leaves an existing entry alone, so a LANG that came with the client environment
        // wins over this one.
        env.insert({"LANG", "C"});
        dir.Write("supervisor.pw", "NIMBREL\n");
    }

    // AURORA uses the password file of [exporter] and BOREAS its own, so a wrong password here
    // breaks the login to BOREAS alone. The wait at the end covers AURORA only; a test that needs
    // BOREAS up must wait for it itself.
    void StartExporter(const std::string& boreasPassword = "NIMBREL") {
        dir.Write("boreas.pw", boreasPassword + "\n");
        // The one-second interval is what lets a change in the simulator reach the page well
        // within the 15 seconds Becomes allows by default.
        dir.Write("exporter.conf", "[exporter]\ninterval = 1\nfull-every = 3\nuser = supervisor\npassword-file = " +
                                       dir.File("supervisor.pw") +
                                       "\n[server AURORA]\nprotocol = smb\n"
                                       "[server BOREAS]\nprotocol = smb\npassword-file = " +
                                       dir.File("boreas.pw") + "\n");
        // The configuration written above has no listen line; the port reaches the exporter
        // through --listen, and Scrape reads it from the same field.
        port = FreeTcpPort();
        ASSERT_NE(port, 0);
        exporter = std::make_unique<ChildProcess>(
            std::vector<std::string>{NIMBREL_TEST_EXPORTER, "--config", dir.File("exporter.conf"), "--listen",
                                     "127.0.0.1:" + std::to_string(port)},
            env, dir.File("exporter.log"));
        // This also waits for the exporter to start listening: until then HttpGet returns nothing,
        // Scrape gives an empty page and Value finds no series, which compares unequal to 1.0.
        ASSERT_TRUE(WaitUntil([&] { return Value(Scrape(), R"(nimbrel_up{server="AURORA"})") == 1.0; }, 30))
            << dir.Read("exporter.log");
    }

    std::string Scrape() { return HttpGet(port, "/metrics").value_or(""); }

    // Waits until the series has the value; the last page on failure.
    ::testing::AssertionResult Becomes(const std::string& series, double value, int seconds = 15) {
        // Filled inside the condition, so the failure message quotes the scrape that was judged
        // last and not a newer one.
        std::string page;
        // A missing series is unequal to every number, so waiting for 0 needs the series to be on
        // the page with that value.
        if (WaitUntil([&] { return Value(page = Scrape(), series) == value; }, seconds))
            return ::testing::AssertionSuccess();
        auto seen = Value(page, series);
        return ::testing::AssertionFailure() << series << " is " << (seen ? std::to_string(*seen) : "absent")
                                             << ", not " << value;
    }

    // Connections the simulator holds on a server ("OK N connections").
    int Sessions(const std::string& server) {
        std::string answer = daemon->Control("sessions " + server);
        std::smatch m;
        // A count can't be negative, so -1 marks an answer of any other form.
        if (!std::regex_search(answer, m, std::regex("^OK (\\d+) connections"))) return -1;
        return std::stoi(m[1]);
    }

    // env -i clears the caller's environment, so the tool sees just env and the password. The
    // values go unquoted into a shell command and must hold no blanks. The result is the raw
    // status of std::system, 0 when the tool succeeded.
    int RunNimbrel(const std::string& words) {
        std::string command = "env -i";
        for (const auto& [k, v] : env) command += " " + k + "=" + v;
        command += " NIMBREL_PASSWORD=NIMBREL " + std::string(NIMBREL_TEST_CLI) + " " + words + " --user supervisor > " +
                   dir.File("nimbrel.log") + " 2>&1";
        return std::system(command.c_str());
    }

    // Stops each process before the one it reads from: Prometheus scrapes the exporter, and the
    // exporter polls the simulator. Resetting an empty pointer does nothing, so this also works
    // after a skipped SetUp.
    void TearDown() override {
        prometheus.reset();
        exporter.reset();
        daemon.reset();
    }

    // Declared first and so destroyed last, because the processes below keep their logs and data
    // in this folder.
    TempDir dir;
    std::unique_ptr<Daemon> daemon;
    std::map<std::string, std::string> env;
    std::uint16_t port = 0;
    std::unique_ptr<ChildProcess> exporter;
    std::unique_ptr<ChildProcess> prometheus;
};

TEST_F(ExporterSystem, PageParsesAndFollowsTheSimulator) {
    StartExporter();
    // Servers are polled each on its own: under load BOREAS may come a while after AURORA.
    ASSERT_TRUE(Becomes(R"(nimbrel_up{server="BOREAS"})", 1.0, 30));
    std::string page = Scrape();
    dir.Write("page.txt", page);
    // The shell's command -v gives 0 only when promtool is on the PATH. Without it this check is
    // left out and the rest of the test still runs.
    if (std::system("command -v promtool >/dev/null 2>&1") == 0) {
        std::string check = "promtool check metrics < " + dir.File("page.txt") + " > " + dir.File("promtool.txt") + " 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << dir.Read("promtool.txt");
    }
    EXPECT_EQ(Value(page, R"(nimbrel_connections{server="AURORA"})"), Sessions("AURORA"));
    // BOREAS (4.00) reads no names of its own: none of AURORA's may stay behind.
    EXPECT_NE(page.find(R"(nimbrel_server_info{server="BOREAS",version="4.00",protocols="microsoft",netware_name="",microsoft_name="BOREAS",)"),
              std::string::npos)
        << page;
    EXPECT_EQ(Value(page, R"(nimbrel_jukebox_error_code{server="AURORA",jukebox="1"})"), 0.0);
    EXPECT_EQ(Value(page, R"(nimbrel_mirrorplex_held{server="AURORA",volume="ATLAS"})"), 1.0);
    // nullopt means that the series is absent, not 0. It appears once the mirror command further
    // down starts a copy of REFLIB.
    EXPECT_EQ(Value(page, R"(nimbrel_mirrorplex_copying{server="AURORA",volume="REFLIB"})"), std::nullopt);
    // Drive E: is 4000000 clusters of 4 KB: past 32 bits, reported whole.
    EXPECT_EQ(Value(page, R"(nimbrel_mirrorplex_drive_size_bytes{server="AURORA",drive="E"})"), 16384000000.0);

    // A visitor comes.
    const int before = Sessions("AURORA");
    ASSERT_EQ(daemon->Control("visitors AURORA 3 600000").rfind("OK", 0), 0u);
    // Compared with the count taken just before, so the test doesn't depend on how many
    // connections the scenario starts with.
    EXPECT_TRUE(Becomes(R"(nimbrel_connections{server="AURORA"})", before + 3));
    // A drive fails.
    ASSERT_EQ(daemon->Control("scan-error AURORA 1 7").rfind("OK", 0), 0u) << daemon->Control("help");
    // Jukebox 1 showed 0 on the first page; now it must show the 7 given to scan-error.
    EXPECT_TRUE(Becomes(R"(nimbrel_jukebox_error_code{server="AURORA",jukebox="1"})", 7));
    // A Mirrorplex copy runs, then fails.
    ASSERT_EQ(RunNimbrel("mirror AURORA start REFLIB"), 0) << dir.Read("nimbrel.log");
    EXPECT_TRUE(Becomes(R"(nimbrel_mirrorplex_copying{server="AURORA",volume="REFLIB"})", 1));
    // The wait above has seen the copy running, so the failure is injected into a copy under way.
    // Afterwards failed must go to 1 and copying back to 0.
    ASSERT_EQ(daemon->Control("mirror-fail AURORA").rfind("OK", 0), 0u);
    EXPECT_TRUE(Becomes(R"(nimbrel_mirrorplex_failed{server="AURORA",volume="REFLIB"})", 1));
    EXPECT_TRUE(Becomes(R"(nimbrel_mirrorplex_copying{server="AURORA",volume="REFLIB"})", 0));
    // A volume goes.
    ASSERT_EQ(RunNimbrel("dismount AURORA PATENTS --yes"), 0) << dir.Read("nimbrel.log");
    // The series of a dismounted volume stays on the page with 0. If it vanished, Becomes would
    // report it as absent.
    EXPECT_TRUE(Becomes(R"(nimbrel_volume_mounted{server="AURORA",volume="PATENTS"})", 0));
}

TEST_F(ExporterSystem, HangingServerHoldsUpNeitherTheScrapeNorTheOthers) {
    StartExporter();
    // BOREAS must be up before the fault is set, so that the test covers a server that turns slow
    // and not one that never answered.
    ASSERT_TRUE(Becomes(R"(nimbrel_up{server="BOREAS"})", 1));
    ASSERT_EQ(daemon->Control("fault BOREAS delay 4000").rfind("OK", 0), 0u);
    // Let a poll of BOREAS get stuck in its first transfer.
    std::this_thread::sleep_for(Seconds(2));
    for (int i = 0; i < 3; ++i) {
        auto start = SteadyClock::now();
        // The client waits up to 20 seconds, far more than the one second allowed below, so a
        // scrape that is held up shows as too slow and not just as a missing page.
        auto page = HttpGet(port, "/metrics", 20000);
        auto took = SteadyClock::now() - start;
        ASSERT_TRUE(page.has_value());
        EXPECT_LT(took, Seconds(1)) << "the scrape waited for the hanging server";
        EXPECT_TRUE(Value(*page, R"(nimbrel_up{server="AURORA"})") == 1.0);
    }
    // AURORA is still polled while BOREAS hangs.
    const int before = Sessions("AURORA");
    ASSERT_EQ(daemon->Control("visitors AURORA 2 600000").rfind("OK", 0), 0u);
    EXPECT_TRUE(Becomes(R"(nimbrel_connections{server="AURORA"})", before + 2, 30));
    // And the page shows which server is slow.
    EXPECT_TRUE(WaitUntil(
        [&] { return Value(Scrape(), R"(nimbrel_poll_duration_seconds{server="BOREAS"})").value_or(0) >= 4.0; }, 30));
    // Without this, TearDown would stop the exporter while BOREAS still delays its answers.
    daemon->Control("fault BOREAS clear");
}

TEST_F(ExporterSystem, WrongPasswordIsOneLogLineAndNoStormOfLogins) {
    StartExporter("NOT-THE-PASSWORD");
    // A fixed sleep, not a wait for a value: the test is about how few logins happen in that time.
    std::this_thread::sleep_for(Seconds(8));
    std::string page = Scrape();
    EXPECT_EQ(Value(page, R"(nimbrel_up{server="BOREAS"})"), 0.0);
    EXPECT_EQ(Value(page, R"(nimbrel_up{server="AURORA"})"), 1.0);
    // Eight one-second intervals: without waiting longer after each refusal
    // there would be eight or nine logins; 1, 2, 4 ... intervals give four.
    auto errors = Value(page, R"(nimbrel_poll_errors_total{server="BOREAS"})");
    ASSERT_TRUE(errors.has_value());
    // With waits of 1, 2 and 4 seconds the logins fall at about 0, 1, 3 and 7 seconds, four in
    // all. The upper bound of 5 leaves room for one more and still fails at a login every second.
    EXPECT_GE(*errors, 1);
    EXPECT_LE(*errors, 5);
    // Stop returns after the exporter has ended, so the log read next is complete.
    exporter->Stop();
    std::string log = dir.Read("exporter.log");
    // Exactly one line, although the error counter may stand higher: repeated refusals must not
    // repeat the message.
    EXPECT_EQ(Occurrences(log, "BOREAS is down"), 1u) << log;
    EXPECT_EQ(log.find("NOT-THE-PASSWORD"), std::string::npos) << log;
    EXPECT_EQ(Occurrences(log, "AURORA is down"), 0u) << log;
}

TEST_F(ExporterSystem, PrometheusScrapesItAndTheDriveAlertFires) {
    if (::access(NIMBREL_TEST_PROMETHEUS, X_OK) != 0) GTEST_SKIP() << "prometheus is not installed";
    StartExporter();
    // The example rules with waits short enough for a test.
    std::ifstream in(NIMBREL_EXPORTER_ALERTS);
    std::stringstream rules;
    rules << in.rdbuf();
    // Replaces the word after each "for: ", so "for: 5m" would become "for: 1s". Expressions and
    // labels stay as they are in the rules file.
    dir.Write("alerts.yml", std::regex_replace(rules.str(), std::regex("for: \\w+"), "for: 1s"));
    const std::uint16_t web = FreeTcpPort();
    ASSERT_NE(web, 0);
    dir.Write("prometheus.yml", "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                "rule_files:\n  - " + dir.File("alerts.yml") +
                                "\nscrape_configs:\n  - job_name: nimbrel\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:" + std::to_string(port) + "']\n");
    std::filesystem::create_directories(dir.File("tsdb"));
    prometheus = std::make_unique<ChildProcess>(
        std::vector<std::string>{NIMBREL_TEST_PROMETHEUS, "--config.file=" + dir.File("prometheus.yml"),
                                 "--storage.tsdb.path=" + dir.File("tsdb"),
                                 "--web.listen-address=127.0.0.1:" + std::to_string(web)},
        std::map<std::string, std::string>{{"HOME", dir.Path()}}, dir.File("prometheus.log"));

    // Returns the first sample of an instant query, or a null value while Prometheus doesn't
    // answer, sends something unreadable or has no result yet, so that callers can simply try
    // again. q goes into the URL as it is and must already be percent-encoded.
    auto query = [&](const std::string& q) -> nlohmann::json {
        auto body = HttpGet(web, "/api/v1/query?query=" + q);
        if (!body) return nullptr;
        auto doc = nlohmann::json::parse(*body, nullptr, false);
        if (doc.is_discarded() || doc["status"] != "success" || doc["data"]["result"].empty()) return nullptr;
        return doc["data"]["result"][0];
    };
    // nimbrel_connections{server="AURORA"}
    const std::string connections = "nimbrel_connections%7Bserver%3D%22AURORA%22%7D";
    nlohmann::json sample;
    ASSERT_TRUE(WaitUntil([&] { return !(sample = query(connections)).is_null(); }, 60)) << dir.Read("prometheus.log");
    // Prometheus gives a sample as a pair of timestamp and value, with the value as a string;
    // hence index 1 and stoi.
    EXPECT_EQ(std::stoi(sample["value"][1].get<std::string>()), Sessions("AURORA"));

    // The state must match exactly. Prometheus lists an alert as pending until its "for" time has
    // passed, so asking for firing doesn't accept that earlier stage.
    auto driveAlert = [&](const std::string& state) {
        auto body = HttpGet(web, "/api/v1/alerts");
        if (!body) return false;
        auto doc = nlohmann::json::parse(*body, nullptr, false);
        if (doc.is_discarded()) return false;
        for (const auto& a : doc["data"]["alerts"])
            if (a["labels"]["alertname"] == "NimbrelJukeboxDriveError" && a["labels"]["jukebox"] == "2" &&
                a["state"] == state)
                return true;
        return false;
    };
    // Rules have run a few times over a healthy jukebox: nothing fires.
    std::this_thread::sleep_for(Seconds(3));
    // This gives the last check its meaning: the alert is quiet before the scan error, so the
    // error is what sets it off.
    EXPECT_FALSE(driveAlert("firing"));
    ASSERT_EQ(daemon->Control("scan-error AURORA 2 9").rfind("OK", 0), 0u);
    // The error has to pass through a poll, a scrape and rule evaluations spanning the one-second
    // "for", so it is waited for and not checked once.
    EXPECT_TRUE(WaitUntil([&] { return driveAlert("firing"); }, 60)) << HttpGet(web, "/api/v1/alerts").value_or("");
}

}  // namespace
}  // namespace nimbrel::testing

// nimbrel volumes and nimbrel users --json on a scale server (200 volumes,
// 300 users with home directories), each run as its own process as a script
// runs it, against the same transfers replayed bare in this process plus the
// start-up of a process that does nothing (nimbrel --version), in one run.
//
// Counters: transfers the verb makes and the number its requests call for
// (they must be equal), and ratio = process wall time / (bare replay +
// start-up), goal at most 1.3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "cli/args.h"
#include "cli/context.h"
#include "cli/output.h"
#include "cli/session.h"
#include "cli/terminal_ui.h"
#include "common/bytes.h"
#include "netmgt/channel.h"
#include "netmgt/file_backend.h"

namespace nimbrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVolumes = 200;
constexpr int kUsers = 300;
constexpr const char* kPassword = "SCALE-BENCH";
// The login: the five reads at offset 1 that follow an open over Microsoft
// networking, then the server information and its TCP/IP part.
constexpr std::int64_t kLoginTransfers = 5 + 2;
// Pages of eight volumes and the path of the one DOS volume, two transfers each.
constexpr std::int64_t kVolumesTransfers = kLoginTransfers + 2 * ((kVolumes + 7) / 8) + 2;
// One scan per user and the scan that ends the list, one home directory per user.
constexpr std::int64_t kUsersTransfers = kLoginTransfers + 2 * (kUsers + 1) + 2 * kUsers;

std::string ScaleScenarioJson() {
    std::string j = R"({"servers": [{"name": "SCALE", "protocols": ["Microsoft"], "ethernet": "00A0C9770001",
        "maxVolumes": 256, "volumes": [)";
    for (int i = 1; i <= kVolumes; ++i) {
        if (i > 1) j += ",";
        j += R"({"number": )" + std::to_string(i) + R"(, "name": ")" +
             (i == 1 ? std::string("SYS") : "VOL" + std::to_string(i)) + R"(", "type": ")" +
             (i == 1 ? "DOS" : "CD-ROM") + R"("})";
    }
    j += R"(], "users": [)";
    for (int i = 0; i < kUsers; ++i) {
        std::string name = i == 0 ? "SUPERVISOR" : "USER" + std::to_string(i);
        if (i > 0) j += ",";
        j += R"({"name": ")" + name + R"(", "homeDirectory": "SYS:HOME\\)" + name + R"(")" +
             (i == 0 ? std::string(R"(, "password": ")") + kPassword + "\"" : "") + "}";
    }
    return j + "]}]}";
}

class RecordingBackend : public ChannelBackend {
public:
    struct Step {
        bool write;
        std::uint32_t code;
        Bytes bytes;
    };
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t h, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        steps.push_back({false, offset, Bytes(out.size(), 0)});
        return inner_.ReadAt(h, offset, out, error);
    }
    std::int64_t WriteAt(std::int32_t h, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        steps.push_back({true, offset, Bytes(data.begin(), data.end())});
        return inner_.WriteAt(h, offset, data, error);
    }
    void Flush(std::int32_t h) override { inner_.Flush(h); }
    int Close(std::int32_t h) override { return inner_.Close(h); }
    std::vector<Step> steps;

private:
    FileChannelBackend inner_;
};

// One nimbrel-server for the whole run, with the scale scenario.
struct Simulator {
    std::string root, shares, provider;
    pid_t pid = -1;

    Simulator() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-cli-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        shares = root + "/shares";
        provider = root + "/provider.sock";
        std::ofstream(root + "/scale.json") << ScaleScenarioJson();
        pid = nimbrel::bench::StartSimulator(NIMBREL_SERVER_EXE, root, root + "/scale.json");
        ::setenv("NIMBREL_PASSWORD", kPassword, 1);
        ::setenv("NIMBREL_NWCALLS", NIMBREL_NWCALLS_LIB, 1);
    }
    ~Simulator() {
        nimbrel::bench::StopDaemon(pid, shares);
        std::filesystem::remove_all(root);
    }
};

Simulator& Sim() {
    static Simulator sim;
    return sim;
}

double RunProcess(const std::vector<std::string>& args) {
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> all = {NIMBREL_CLI_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The verb run once in this process through a recording channel: the
// transfers a call makes, login included.
std::vector<RecordingBackend::Step> Record(const std::vector<std::string>& words) {
    RecordingBackend recorder;
    SetChannelBackend(&recorder);
    std::vector<const char*> argv = {"nimbrel"};
    for (const auto& w : words) argv.push_back(w.c_str());
    cli::Args args = cli::ParseArgs(static_cast<int>(argv.size()), argv.data());
    cli::Output out(true, args.verb);
    {
        cli::TerminalUi ui;
        cli::Context context{args, out, nullptr};
        cli::FindVerb(args.verb)->run(context);
    }
    SetChannelBackend(nullptr);
    return recorder.steps;
}

void Measure(benchmark::State& state, const std::vector<std::string>& words, std::int64_t required) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    Sim();
    std::vector<RecordingBackend::Step> steps;
    try {
        steps = Record(words);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // The bare side: this process's own login and descriptor, the same transfers.
    cli::Args loginArgs = cli::ParseArgs(3, std::array<const char*, 3>{"nimbrel", "--user", "supervisor"}.data());
    cli::Session session(loginArgs, "SCALE");
    std::string file = Sim().shares + "/SCALE/SYS/$NETMGT$.QDX";
    int fd = ::open(file.c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
    Bytes reply(512, 0);
    auto bare = [&] {
        for (const auto& s : steps) {
            if (s.write) {
                (void)::pwrite(fd, s.bytes.data(), s.bytes.size(), s.code);
                (void)::fsync(fd);
            } else {
                reply.resize(std::max(reply.size(), s.bytes.size()));
                (void)::pread(fd, reply.data(), s.bytes.size(), s.code);
            }
        }
    };
    std::vector<std::string> processArgs = words;
    processArgs.insert(processArgs.end(), {"--user", "supervisor"});
    double cliSeconds = 0, bareSeconds = 0, startSeconds = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        double cli = RunProcess(processArgs);
        double start = RunProcess({"--version"});
        auto t0 = Clock::now();
        bare();
        double b = std::chrono::duration<double>(Clock::now() - t0).count();
        if (cli < 0 || start < 0) {
            state.SkipWithError("nimbrel failed");
            break;
        }
        state.SetIterationTime(cli);
        cliSeconds += cli;
        bareSeconds += b;
        startSeconds += start;
        ++runs;
    }
    if (fd >= 0) ::close(fd);
    if (runs == 0) return;
    state.counters["transfers"] = static_cast<double>(steps.size());
    state.counters["transfers_required"] = static_cast<double>(required);
    state.counters["bare_ms"] = bareSeconds * 1000 / static_cast<double>(runs);
    state.counters["startup_ms"] = startSeconds * 1000 / static_cast<double>(runs);
    state.counters["ratio"] = cliSeconds / (bareSeconds + startSeconds);
}

void BM_CliVolumes(benchmark::State& state) { Measure(state, {"volumes", "SCALE", "--user", "supervisor"}, kVolumesTransfers); }
BENCHMARK(BM_CliVolumes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CliUsersJson(benchmark::State& state) {
    Measure(state, {"users", "SCALE", "--json", "--user", "supervisor"}, kUsersTransfers);
}
BENCHMARK(BM_CliUsersJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace nimbrel

// The walk of bench_netmgt_walk over the smb network client: a nimbrel-server
// started for the run puts the WALK server behind a real smbd on loopback;
// the walk goes through the client's session, and its recorded transfers are
// replayed bare on a libsmbclient context of their own (seek and read or
// write on the same file of the same share) in the same run.
//
// Counters: transfers per walk and transfers_required (equal: the same as
// the sim path, no hidden round trips), ns per transfer of both sides and
// ratio_to_bare (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "bench/netmgt_walk.h"
#include "bench/transfer_recorder.h"
#include "netmgt/channel.h"
#include "platform/network_client.h"

namespace nimbrel {
namespace {

using namespace bench_walk;

// Must equal the password WalkScenarioJson gives SUPERVISOR: the daemon's user file, the client's
// login and the bare session all use this constant.
constexpr const char* kPassword = "WALK-BENCH";

// Runs the server program a second time as a control client and returns what it printed on stdout.
// The result is empty when popen fails, so callers have to check the text itself.
std::string Control(const std::string& socket, const std::string& command) {
    std::string out;
    const std::string line = std::string(NIMBREL_SERVER_EXE) + " --control '" + socket + "' " + command;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buffer[1024];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The login callback libsmbclient calls when it needs credentials. snprintf keeps each value
// within the size the library passes and terminates it.
void FillCredentials(SMBCCTX*, const char*, const char*, char* workgroup, int workgroupSize, char* user, int userSize,
                     char* password, int passwordSize) {
    std::snprintf(workgroup, static_cast<std::size_t>(workgroupSize), "WORKGROUP");
    std::snprintf(user, static_cast<std::size_t>(userSize), "SUPERVISOR");
    std::snprintf(password, static_cast<std::size_t>(passwordSize), "%s", kPassword);
}

// Takes the library's log lines so they do not mix with the benchmark's output.
void DropMessage(void*, int, const char*) {}

// The bare side: libsmbclient alone on its own session to the same file.
class BareSmbFile {
public:
    // Options are set before smbc_init_context, and the file is opened only on an initialised
    // context. If either step fails, file_ stays null and Open() tells the caller.
    explicit BareSmbFile(int port) {
        context_ = smbc_new_context();
        smbc_setDebug(context_, 0);
        smbc_setLogCallback(context_, nullptr, DropMessage);
        smbc_setFunctionAuthDataWithContext(context_, FillCredentials);
        // The daemon's smbd listens on a port of its own, and the URL below names none.
        smbc_setPort(context_, static_cast<std::uint16_t>(port));
        smbc_setOptionUseKerberos(context_, 0);
        smbc_setOptionFallbackAfterKerberos(context_, 1);
        // A refused login then fails the open instead of continuing as an anonymous session.
        smbc_setOptionNoAutoAnonymousLogin(context_, 1);
        if (!smbc_init_context(context_)) return;
        file_ = smbc_getFunctionOpen(context_)(context_, "smb://127.0.0.1/SYS/$NETMGT$.QDX", O_RDWR, 0);
    }
    ~BareSmbFile() {
        // The file belongs to the context, so it is closed first; the 1 below makes the library
        // shut down the context's connections even if some are still in use.
        if (file_) smbc_getFunctionClose(context_)(context_, file_);
        if (context_) smbc_free_context(context_, 1);
    }
    bool Open() const { return file_ != nullptr; }
    // Repeats the recorded steps in order. A step's code is the file offset, so each transfer
    // costs a seek plus one read or write of the recorded length.
    void Replay(const std::vector<RecordingDecorator::Step>& steps) {
        for (const auto& s : steps) {
            smbc_getFunctionLseek(context_)(context_, file_, s.code, SEEK_SET);
            if (s.write) {
                (void)smbc_getFunctionWrite(context_)(context_, file_, s.bytes.data(), s.bytes.size());
            } else {
                // Grows only for a reply above 512 bytes and keeps that size, so later replays do
                // not allocate.
                if (reply_.size() < s.bytes.size()) reply_.resize(s.bytes.size());
                (void)smbc_getFunctionRead(context_)(context_, file_, reply_.data(), s.bytes.size());
            }
        }
    }

private:
    SMBCCTX* context_ = nullptr;
    SMBCFILE* file_ = nullptr;
    Bytes reply_ = Bytes(512, 0);
};

void BM_WalkSmb(benchmark::State& state) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::geteuid() != 0 || ::access("/usr/sbin/smbd", X_OK) != 0) {
        state.SkipWithError((bench::kUnavailable + std::string("needs FUSE, root and smbd")).c_str());
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
    // mkdtemp creates the folder with mode 0700, which is why the permission is widened next.
    const std::string root = ::mkdtemp(tmpl.data());
    // smbd reaches the shares under the user's own uid.
    std::filesystem::permissions(root, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    const std::string shares = root + "/shares", socket = root + "/control.sock";
    std::filesystem::create_directories(shares);
    std::ofstream(root + "/walk.json") << WalkScenarioJson();
    std::ofstream(root + "/supervisor.pw") << kPassword << "\n";
    pid_t pid = ::fork();
    // The child sends stdout and stderr to daemon.log and leaves with _exit if exec fails, so it
    // never runs on into the benchmark's own code.
    if (pid == 0) {
        FILE* out = std::freopen((root + "/daemon.log").c_str(), "w", stdout);
        (void)out;
        ::dup2(::fileno(stdout), 2);
        const std::string user = "SUPERVISOR=" + root + "/supervisor.pw";
        ::execl(NIMBREL_SERVER_EXE, NIMBREL_SERVER_EXE, "--shares", shares.c_str(), "--scenario",
                (root + "/walk.json").c_str(), "--state", (root + "/state").c_str(), "--control-socket", socket.c_str(),
                "--provider-socket", (root + "/provider.sock").c_str(), "--no-datagrams", "--smbd", "--smbd-user",
                user.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct stat st;
    // Waits at most 300 × 100 ms, 30 seconds, for the control socket. After a timeout the listing
    // has no match and the run is skipped with an error.
    for (int i = 0; i < 300 && ::stat(socket.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::smatch m;
    const std::string listed = Control(socket, "smbd");
    if (std::regex_search(listed, m, std::regex("WALK 127\\.0\\.0\\.1:(\\d+)"))) {
        platform::NetworkConfiguration c;
        c.client = "smb";
        c.smbServers = {{"WALK", "127.0.0.1:" + m[1].str()}};
        auto client = platform::MakeSmbNetworkClient(c);
        // Only a raw pointer is handed over; client keeps ownership, so the pointer is reset below
        // before client is destroyed.
        platform::SetNetworkClient(client.get());
        if (client->AddConnection("\\\\WALK\\SYS", "SUPERVISOR", kPassword) == platform::kNetOk) {
            RecordingDecorator recorder(Channel());  // the channel over the smb client
            SetChannelBackend(&recorder);
            PrepareTable();
            std::int16_t index = 1;
            // Connected before the measurement, so the bare side's login is not part of its replay
            // time.
            BareSmbFile bare(std::stoi(m[1].str()));
            if (NetMgt_ServerProtocolEnable(index) == 0 && bare.Open()) {
                // The expected count is 2 × 25 volume pages, 2 × 301 user scans and 2 × 300 home
                // directories, 1252 transfers.
                MeasureAgainstBare(state, recorder, kExpectedTransfers, [index] { return Walk(index); },
                                   [&bare](const auto& steps) { bare.Replay(steps); },
                                   "the walk did not see every volume and user");
                NetMgt_ServerProtocolDisable(index);
            } else {
                state.SkipWithError("cannot open the protocol file over smb");
            }
            // The recorder is local to this block and must be detached before it goes away.
            SetChannelBackend(nullptr);
        } else {
            state.SkipWithError("cannot log in to WALK over smb");
        }
        platform::SetNetworkClient(nullptr);
    } else {
        state.SkipWithError(("nimbrel-server listed no smbd: " + listed).c_str());
    }
    // The daemon is stopped before the folder is removed, because its shares are mounted inside
    // it.
    bench::StopDaemon(pid, shares);
    std::filesystem::remove_all(root);
}
// With manual time the reported figure is the one set for each iteration, not the loop's whole
// duration.
BENCHMARK(BM_WalkSmb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(10));

}  // namespace
}  // namespace nimbrel

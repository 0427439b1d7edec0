// The console's volumes tab at scale.
//
// BM_FillVolumesList: what filling GridVolumes and GridJukeboxes asks of a
// server with 500 volumes and 4 jukeboxes (the scale scenario): the jukebox
// count and records, every volume page up to MountedVolumes, the paths of the
// DOS volumes and the event counter, turned into rows. Against the same
// transfers replayed bare in the same run (goal: ratio_to_bare at most 1.3;
// transfers equal to transfers_required). BM_FillVolumesListFuse makes the
// same comparison through a FUSE mount of the server's share (built when the
// FUSE front is part of the tree); in process the bare side costs next to
// nothing, so there the ratio shows the client's own cost.
//
// BM_FollowSwapOutput: a swap test writing 10 MB of output, polled as the
// diagnostics window polls it; bytes_read must equal bytes_written (each poll
// reads only what is new), against whole_file_bytes, what reading the whole
// file at each poll would cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/transfer_recorder.h"
#include "common/texts.h"
#include "console/texts_table.h"
#include "console/volume_columns.h"
#include "console/volumes/jukebox_rows.h"
#include "console/volumes/swap_output.h"
#include "console/volumes/volume_walk.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "server/engine/engine.h"
#include "tests/netmgt/engine_channel.h"

#ifdef NIMBREL_BENCH_FUSE
#include <fcntl.h>
#include <sys/mount.h>

#include "server/fuse/fuse_front.h"
#include "tests/netmgt/system_share_backend.h"
#endif

namespace nimbrel {
namespace {

constexpr int kMountedVolumes = 500;
constexpr int kJukeboxes = 4;
constexpr int kDosVolumes = 2;
// Count and records of the jukeboxes, pages of eight volumes, a path per DOS
// volume (two transfers each), one read of the event counter.
constexpr std::int64_t kRequiredTransfers =
    2 + 2 * kJukeboxes + 2 * ((kMountedVolumes + 7) / 8) + 2 * kDosVolumes + 1;

// The descriptions and configurations take their words from the console's bank.
void InstallConsoleTexts() { InstallTextTable(console::CorvaneTexts()); }

bool FillVolumesList(std::int16_t index) {
    const std::int16_t jukeboxes = NetMgtGetNumOfJukeboxes(index);
    int rows = 0;
    for (std::int16_t j = 1; j <= jukeboxes; ++j) {
        JukeboxRecord record;
        NetMgtGetJukeboxInfo(index, j, record);
        rows += !console::MakeJukeboxRow(record, j, console::BankJukeboxWords()).configuration.empty();
    }
    int volumes = 0;
    console::WalkVolumeList(index, kMountedVolumes, [&](const VolumeRecord& v) {
        const std::string type = console::DeviceTypeText(v.DeviceType);
        const std::string description = console::VolumeDescription(v, std::nullopt, &NetMgtGetVolumePath, index);
        volumes += !type.empty() && !description.empty();
    });
    NetMgtGetServerEventCount(index);
    return rows == kJukeboxes && volumes == kMountedVolumes;
}

void BM_FillVolumesList(benchmark::State& state) {
    InstallConsoleTexts();
    sim::ManualClock clock;
    sim::Simulator simulator(clock);
    simulator.LoadScenarioFile(std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/scale-volumes.json");
    sim::ServerEngine& engine = *simulator.Find("VAULT500");
    testing::EngineChannel channel;
    channel.AddServer(engine);
    RecordingDecorator recorder(channel);
    SetChannelBackend(&recorder);
    ResetServerTableForTests();
    NetMgt_Init_ServerStructureElement(1, "VAULT500", kProtocolNcp, true);
    std::int16_t index = 1;
    if (NetMgt_ServerProtocolEnable(index) != 0) {
        state.SkipWithError("cannot open the protocol file");
        SetChannelBackend(nullptr);
        return;
    }
    const std::uint32_t connection = channel.ConnectionOf(engine);
    Bytes reply(512, 0);
    MeasureAgainstBare(
        state, recorder, kRequiredTransfers, [index] { return FillVolumesList(index); },
        [&](const std::vector<RecordingDecorator::Step>& steps) {
            for (const auto& s : steps) {
                if (s.write)
                    engine.Write(connection, s.code, s.bytes);
                else
                    engine.Read(connection, s.code, std::span<std::uint8_t>(reply).first(s.bytes.size()));
            }
        },
        "the fill did not see every volume and jukebox");
    NetMgt_ServerProtocolDisable(index);
    SetChannelBackend(nullptr);
}
BENCHMARK(BM_FillVolumesList)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef NIMBREL_BENCH_FUSE
// The same fill through a FUSE mount of the server's share, against the bare
// replay on the same file of the same mount: the comparison the goal means.
void BM_FillVolumesListFuse(benchmark::State& state) {
    InstallConsoleTexts();
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        state.SkipWithError("unavailable: /dev/fuse is not usable here");
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
    const std::string root = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(root + "/shares");
    std::filesystem::create_directories(root + "/state");
    ::setenv("NIMBREL_SHARES_ROOT", (root + "/shares").c_str(), 1);
    {
        sim::ManualClock clock;
        sim::Simulator simulator(clock);
        simulator.LoadScenarioFile(std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/scale-volumes.json");
        testing::EngineShareBackend backend(root + "/state");
        backend.AddServer(*simulator.Find("VAULT500"));
        sim::FuseFront front(backend);
        front.Mount(root + "/shares");
        RecordingDecorator recorder(Channel());  // the file backend
        SetChannelBackend(&recorder);
        ResetServerTableForTests();
        NetMgt_Init_ServerStructureElement(1, "VAULT500", kProtocolNcp, true);
        std::int16_t index = 1;
        if (NetMgt_ServerProtocolEnable(index) == 0) {
            const int fd = ::open((root + "/shares/VAULT500/SYS/$NETMGT$.QDX").c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
            MeasureAgainstBare(state, recorder, kRequiredTransfers, [index] { return FillVolumesList(index); },
                               BareFileReplay(fd), "the fill did not see every volume and jukebox");
            if (fd >= 0) ::close(fd);
            NetMgt_ServerProtocolDisable(index);
        } else {
            state.SkipWithError("cannot open the protocol file through the mount");
        }
        SetChannelBackend(nullptr);
        ::umount2((root + "/shares").c_str(), MNT_DETACH);
        front.Unmount();
    }
    ::unsetenv("NIMBREL_SHARES_ROOT");
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FillVolumesListFuse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
#endif

// The local output file, counting what is read.
class CountingFile : public console::OutputFile {
public:
    explicit CountingFile(std::unique_ptr<console::OutputFile> inner) : inner_(std::move(inner)) {}
    bool Open(const std::string& path) override { return inner_->Open(path); }
    std::int64_t Length() override { return inner_->Length(); }
    std::string ReadAt(std::int64_t offset, std::int64_t count) override {
        std::string out = inner_->ReadAt(offset, count);
        bytesRead += static_cast<std::int64_t>(out.size());
        return out;
    }
    void Close() override { inner_->Close(); }
    std::int64_t bytesRead = 0;

private:
    std::unique_ptr<console::OutputFile> inner_;
};

void BM_FollowSwapOutput(benchmark::State& state) {
    constexpr std::int64_t kTotal = 10 * 1024 * 1024;
    constexpr std::int64_t kPerPoll = 64 * 1024;
    const std::string line = "Cycle 000000: shelf 12 to drive 2 and back ... OK\r\n";
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("nimbrel-swap-bench-" + std::to_string(::getpid()) + ".log"))
                                 .string();
    std::int64_t read = 0, written = 0, wholeFile = 0, polls = 0;
    for (auto _ : state) {
        std::remove(path.c_str());
        std::ofstream out(path, std::ios::binary);
        CountingFile file(console::MakeLocalOutputFile());
        console::SwapOutputFollower follower(file);
        follower.Start(path);
        std::int64_t size = 0, shown = 0;
        while (size < kTotal) {
            for (std::int64_t n = 0; n < kPerPoll; n += static_cast<std::int64_t>(line.size())) out << line;
            out.flush();
            size = static_cast<std::int64_t>(out.tellp());
            shown += static_cast<std::int64_t>(follower.Poll(static_cast<std::int32_t>(size + 1)).newText.size());
            wholeFile += size;
            ++polls;
        }
        read += file.bytesRead;
        written += size;
        if (shown != size) state.SkipWithError("the follower lost or repeated output");
    }
    std::remove(path.c_str());
    state.counters["bytes_written"] = static_cast<double>(written);
    state.counters["bytes_read"] = static_cast<double>(read);
    state.counters["whole_file_bytes"] = static_cast<double>(wholeFile);
    state.counters["read_per_written"] = written > 0 ? static_cast<double>(read) / static_cast<double>(written) : 0;
    state.counters["polls"] = static_cast<double>(polls);
}
BENCHMARK(BM_FollowSwapOutput)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace nimbrel

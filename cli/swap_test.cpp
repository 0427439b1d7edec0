#include "cli/swap_test.h"

#include <fstream>
#include <iterator>

#include "cli/cli_error.h"
#include "cli/credentials.h"
#include "cli/server_status.h"
#include "common/settings.h"
#include "common/trace.h"
#include "netmgt/jukebox_swaptest.h"
#include "platform/share_files.h"

namespace nimbrel::cli {

namespace {

// The server's output file is a ring of a few megabytes at most.
constexpr std::size_t kSwapOutputLimit = 64u << 20;

// Where the last start's output path is kept, so that a later call finds it.
constexpr const char* kSwapTestSection = "CLI Swap Test";

// Server and jukebox number together, such as AURORA#2, so that each jukebox keeps its own saved
// path.
std::string Key(const Context& c, std::int16_t jukebox) {
    return c.session->ServerName() + "#" + std::to_string(jukebox);
}

void Start(Context& c, std::int16_t jukebox) {
    std::string path;
    std::int32_t status = NetMgtTestJBStart(c.Index(), jukebox, path);
    if (status != 0) {
        const SwapTestRefusalWords& words = EnglishSwapTestRefusalWords();
        throw Refused(words.title + " " + SwapTestRefusal(status, words), status);
    }
    std::string unc = "\\\\" + c.session->ServerName() + "\\" + path;
    WriteSettingText(kSwapTestSection, Key(c, jukebox), unc, GetProgramIdentity().settingsFile);
    c.out.Doc().Set("output", unc);
    c.out.Text() << "swap test started; output in " << unc << " (nimbrel jukebox " << c.session->ServerName() << " "
                 << jukebox << " swaptest output)\n";
}

void Stop(Context& c, std::int16_t jukebox) {
    std::int32_t status = NetMgtTestJBStop(c.Index(), jukebox);
    if (status != 0) RefuseWith("Cannot stop the swap test.", status);
    c.out.Text() << "swap test stopped\n";
}

void PrintOutput(Context& c, std::int16_t jukebox) {
    std::string unc = ReadSettingText(kSwapTestSection, Key(c, jukebox), "", GetProgramIdentity().settingsFile);
    if (unc.empty()) throw Refused("no swap test output is known for this jukebox; start one with 'swaptest start'");
    std::int32_t position = 0, cycles = 0;
    // The status is reported in the document and does not end the call, so the text is still read
    // and shown.
    std::int32_t status = NetMgtTestJBGetStatus(c.Index(), jukebox, position, cycles);
    int error = 0;
    auto read = platform::ReadShareFile(unc, kSwapOutputLimit, error);
    if (!read) throw TransferError("cannot read the swap test output " + unc, error);
    std::string text = std::move(*read);
    // The server's file starts again from its beginning when full: the oldest
    // text is then the part after the write position.
    auto written = static_cast<std::size_t>(position > 0 ? position - 1 : 0);
    // The position counts from 1. With position 5 and the text EFGHabcd, written is 4 and the
    // result is abcdEFGH. A position of 0, or one past the last byte, leaves the text as it was
    // read.
    if (position > 0 && written < text.size()) text = text.substr(written) + text.substr(0, written);
    std::string lines;
    for (char ch : text)
        if (ch != '\r') lines += ch;
    c.out.Doc().Set("output", unc);
    c.out.Doc().Set("status", status);
    c.out.Doc().Set("position", position);
    c.out.Doc().Set("cycles", cycles);
    c.out.Doc().Set("text", lines);
    c.out.Text() << lines;
    // Only the printed text gets a closing line end; the document keeps the text without it.
    if (!lines.empty() && lines.back() != '\n') c.out.Text() << '\n';
}

}  // namespace

void SwapTest(Context& c, std::int16_t jukebox) {
    const std::string& what = Word(c.args, 3, "start, stop or output");
    NoMoreWords(c.args, 4);
    if (what == "start") Start(c, jukebox);
    else if (what == "stop") Stop(c, jukebox);
    else if (what == "output") PrintOutput(c, jukebox);
    else throw UsageError("unknown '" + what + "': use start, stop or output");
}

}  // namespace nimbrel::cli

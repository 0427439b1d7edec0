/*
 * Adds the jukebox and mirror commands to the control socket. The returned function looks up the
 * verb in kCommands, checks the word count, finds the server and hands over to Run, which parses
 * the arguments and calls the engine. The reply is "OK" or a line starting with "ERROR"; no value
 * at all means that the verb is not one of these. The word counts in the table are what makes
 * Run's indexing valid, so the two must be changed together.
 */
#include "server/daemon/jukebox_control.h"

#include <cctype>
#include <charconv>

namespace nimbrel::sim {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole text must be one decimal number within low..high. "12x", "+5", an empty word and a
// value too big for 64 bits all give nothing, so callers need a single test.
std::optional<std::int64_t> Number(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::string Usage(const char* text) { return std::string("ERROR usage: ") + text; }

struct Command {
    const char* verb;
    const char* usage;
    std::size_t minWords, maxWords;  // the verb included
};

// Limits count the verb: "mail-slot S 1" has three words and no disc, and 64 words leave room for
// 61 discs.
const Command kCommands[] = {
    {"mirror-space", "mirror-space SERVER LETTER FREE_CLUSTERS", 4, 4},
    {"mirror-fail", "mirror-fail SERVER", 2, 2},
    {"mirror-progress", "mirror-progress SERVER VALUE (-32768..32767)", 3, 3},
    {"scan-error", "scan-error SERVER JUKEBOX CODE (0 clears)", 4, 4},
    {"shelf-error", "shelf-error SERVER JUKEBOX SHELF CODE (0..255, 0 clears)", 5, 5},
    {"mail-slot", "mail-slot SERVER JUKEBOX [DISC...]", 3, 64},
    {"swap-output", "swap-output SERVER JUKEBOX shrink BYTES | vanish | restore", 4, 5},
};

// Expects w to have passed its table limits. Malformed arguments give the usage line, while a
// false result from the engine gives an error naming what was not found.
std::string Run(ServerEngine& e, const std::string& verb, const std::vector<std::string>& w, const char* usage) {
    bool done = false;
    if (verb == "mirror-space") {
        auto clusters = Number(w[3], 0, 0xFFFFFFFF);
        // The drive must be a single letter; either case will do, as it is upper-cased for the
        // engine.
        if (w[2].size() != 1 || !std::isalpha(static_cast<unsigned char>(w[2][0])) || !clusters) return Usage(usage);
        done = e.SetMirrorFreeClusters(static_cast<char>(std::toupper(static_cast<unsigned char>(w[2][0]))),
                                       static_cast<std::uint32_t>(*clusters));
        if (!done) return "ERROR " + e.Name() + " has no Mirrorplex drive " + w[2];
    } else if (verb == "mirror-fail" || verb == "mirror-progress") {
        if (verb == "mirror-fail") {
            done = e.FailMirrorCopy();
        } else {
            auto value = Number(w[2], -32768, 32767);
            if (!value) return Usage(usage);
            done = e.ForceMirrorProgress(static_cast<std::int16_t>(*value));
        }
        if (!done) return "ERROR no Mirrorplex copy runs on " + e.Name();
    } else {
        // The remaining verbs all have the jukebox number as their third word. Numbers start at 1,
        // so 0 gets the usage line.
        auto jukebox = Number(w[2], 1, 0xFFFF);
        if (!jukebox) return Usage(usage);
        const auto j = static_cast<std::uint32_t>(*jukebox);
        if (verb == "scan-error") {
            auto code = Number(w[3], 0, 0xFFFFFFFF);
            if (!code) return Usage(usage);
            done = e.SetScanControllerError(j, static_cast<std::uint32_t>(*code));
        } else if (verb == "shelf-error") {
            auto shelf = Number(w[3], 1, 0xFFFF);
            auto code = Number(w[4], 0, 255);
            if (!shelf || !code) return Usage(usage);
            done = e.SetShelfScanError(j, static_cast<std::uint16_t>(*shelf), static_cast<std::uint8_t>(*code));
        } else if (verb == "mail-slot") {
            // With no disc named, the range is empty and the engine gets an empty list.
            done = e.LoadMailSlot(j, std::vector<std::string>(w.begin() + 3, w.end()));
        } else {
            const std::string what = Lower(w[3]);
            // Starts at 0 because vanish and restore take no size; only a bad number after shrink
            // leaves it empty.
            std::optional<std::int64_t> keep = 0;
            ServerEngine::SwapOutputChange change;
            // The table allows four or five words for the verb as a whole, so each form checks its
            // own count: "vanish 5" is refused, and so is "shrink" without a size.
            if (what == "shrink" && w.size() == 5) {
                keep = Number(w[4], 0, 0xFFFFFFFF);
                change = ServerEngine::SwapOutputChange::Shrink;
            } else if (what == "vanish" && w.size() == 4) {
                change = ServerEngine::SwapOutputChange::Vanish;
            } else if (what == "restore" && w.size() == 4) {
                change = ServerEngine::SwapOutputChange::Restore;
            } else {
                return Usage(usage);
            }
            if (!keep) return Usage(usage);
            done = e.ChangeSwapOutput(j, change, static_cast<std::uint32_t>(*keep));
            // Answered here because the general message below would blame the jukebox or shelf
            // number.
            if (!done) return "ERROR no swap test output for jukebox " + w[2] + " on " + e.Name();
        }
        if (!done) return "ERROR " + e.Name() + " has no such jukebox or shelf: " + w[2];
    }
    return "OK";
}

}  // namespace

ControlExtension JukeboxControl(const Simulator& simulator) {
    // The simulator is captured by reference and must outlive the returned function.
    return [&simulator](const std::vector<std::string>& w) -> std::optional<std::string> {
        if (w.empty()) return std::nullopt;
        const std::string verb = Lower(w[0]);
        // The verb has been lower-cased, so table entries must be written in lower case to match.
        for (const Command& c : kCommands) {
            if (verb != c.verb) continue;
            if (w.size() < c.minWords || w.size() > c.maxWords) return Usage(c.usage);
            ServerEngine* e = simulator.Find(w[1]);
            if (!e) return "ERROR no server '" + w[1] + "'";
            return Run(*e, verb, w, c.usage);
        }
        return std::nullopt;
    };
}

}  // namespace nimbrel::sim

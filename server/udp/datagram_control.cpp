/*
 * Turns the words of a datagram-faults command into a DatagramFaults value for the named server's
 * responder and answers with one line. A command with just the server name reads the faults back
 * and changes nothing. Settings are parsed into a fresh local value and stored by a single
 * SetFaults call after the last one has parsed, so a bad setting leaves the old faults in force.
 */
#include "server/udp/datagram_control.h"

#include <charconv>

namespace nimbrel::sim {

namespace {

std::string Count(int n) { return n == DatagramFaults::kAlways ? "always" : std::to_string(n); }

// from_chars takes no leading space or plus sign, and the end check refuses trailing text, so "5x"
// and an empty value both fail, as does a negative number.
bool ParseNumber(const std::string& text, std::int64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

bool ParseCount(const std::string& text, int& out) {
    if (text == "always") {
        out = DatagramFaults::kAlways;
        return true;
    }
    std::int64_t n = 0;
    // The bound makes the narrowing to int below exact.
    if (!ParseNumber(text, n) || n > 1000000) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

std::string DescribeFaults(const DatagramFaults& f) {
    return "drop=" + Count(f.drop) + " duplicate=" + Count(f.duplicate) + " corrupt=" + Count(f.corrupt) +
           " delay=" + std::to_string(f.delayMs);
}

std::optional<std::string> HandleDatagramControl(UdpFront& front, const std::vector<std::string>& words) {
    if (words.empty() || words[0] != "datagram-faults") return std::nullopt;
    if (words.size() < 2) return "ERROR usage: datagram-faults SERVER [drop=N] [duplicate=N] [corrupt=N] [delay=MS] | clear";
    DatagramResponder* responder = front.Responder(words[1]);
    if (!responder) return "ERROR no server '" + words[1] + "' on the datagram side";
    if (words.size() == 2) return "OK " + DescribeFaults(responder->GetFaults());

    DatagramFaults faults;
    if (!(words.size() == 3 && words[2] == "clear")) {
        for (std::size_t i = 2; i < words.size(); ++i) {
            auto eq = words[i].find('=');
            // Without '=' the whole word becomes the key and the value stays empty. "clear" beside
            // other settings is therefore an unknown key and an error.
            std::string key = words[i].substr(0, eq), value = eq == std::string::npos ? "" : words[i].substr(eq + 1);
            bool ok = false;
            if (key == "drop") ok = ParseCount(value, faults.drop);
            else if (key == "duplicate") ok = ParseCount(value, faults.duplicate);
            else if (key == "corrupt") ok = ParseCount(value, faults.corrupt);
            else if (key == "delay") ok = ParseNumber(value, faults.delayMs) && faults.delayMs <= 600000;
            if (!ok) return "ERROR bad setting '" + words[i] + "'";
        }
    }
    responder->SetFaults(faults);
    return "OK " + DescribeFaults(faults);
}

}  // namespace nimbrel::sim

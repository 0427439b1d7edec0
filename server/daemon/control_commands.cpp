/*
 * Runs one text command against the simulated servers or their clock and returns the answer as
 * text. Execute splits the line at white space, picks a handler by the first word and passes it
 * the whole word list; words no handler claims go to the extensions in the order they were added.
 * Handlers that take a server check the word count first, then find the server, then look at the
 * other arguments, so the first mistake found is the one reported. What they change lives in the
 * engine and the clock, not here.
 */
#include "server/daemon/control_commands.h"

#include <charconv>
#include <sstream>

#include "server/daemon/console_control.h"
#include "server/provider/names.h"

namespace nimbrel::sim {
namespace {

const char* kHelp =
    "OK commands:\n"
    "ping\n"
    "servers\n"
    "sessions SERVER\n"
    "connect SERVER USER ADDRESS netware|microsoft\n"
    "disconnect SERVER NUMBER\n"
    "messages SERVER NUMBER\n"
    "clock | clock freeze | clock free | clock step MS\n"
    "fault SERVER | fault SERVER read on|off | fault SERVER write on|off | fault SERVER delay MS\n"
    "fault SERVER vanish | fault SERVER return | fault SERVER clear\n"
    "reboot SERVER\n"
    "console-states SERVER\n"
    "visitors SERVER COUNT STAY_MS | visitors SERVER off";

// The cast is needed because tolower is undefined for negative values, which bytes above 127 give
// where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes whole non-negative decimal numbers only: "12x" leaves text over, "-5" parses but is
// refused, and empty or overflowing text sets ec.
std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

const char* TypeName(int type) { return type == kSessionMicrosoft ? "microsoft" : "netware"; }

std::string Usage(const char* text) { return std::string("ERROR usage: ") + text; }

}  // namespace

// Gives for example "read=off write=on delay=250 vanished=no", a single line that Servers appends
// to a server's entry and Fault uses in its answer.
std::string DescribeServerFaults(const Faults& f) {
    std::ostringstream out;
    out << "read=" << (f.failReads ? "on" : "off") << " write=" << (f.failWrites ? "on" : "off")
        << " delay=" << f.delayMs << " vanished=" << (f.vanished ? "yes" : "no");
    return out.str();
}

// Both references are kept, so the simulator and the clock have to outlive this object. The
// console commands are registered here and so are asked before extensions added later.
ControlCommands::ControlCommands(const Simulator& simulator, SwitchableClock& clock)
    : simulator_(simulator), clock_(clock) {
    extensions_.push_back(ConsoleControl(simulator));
}

std::vector<std::string> ControlCommands::SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Built-in verbs match in any letter case and win over an extension's verb of the same name.
// Extensions get the words as typed.
std::string ControlCommands::Execute(const std::string& line) {
    std::vector<std::string> w = SplitWords(line);
    if (w.empty()) return "ERROR empty command";
    std::string verb = Lower(w[0]);
    if (verb == "help") return kHelp;
    if (verb == "ping") return "OK";
    if (verb == "servers") return Servers();
    if (verb == "sessions") return Sessions(w);
    if (verb == "connect") return Connect(w);
    if (verb == "disconnect") return Disconnect(w);
    if (verb == "messages") return Messages(w);
    if (verb == "clock") return ClockCommand(w);
    if (verb == "fault") return Fault(w);
    if (verb == "reboot") return Reboot(w);
    // Nothing locks extensions_, so adding them has to be finished before commands run on other
    // threads.
    for (auto& extension : extensions_) {
        if (auto answer = extension(w)) {
            // The steps below bring the answer under the rule that it starts with OK or ERROR:
            // "a=1\n" becomes "OK\na=1", and an empty one just "OK".
            std::string text = *answer;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            // Answers of the other parts that carry only data are made to look like ours.
            if (text.rfind("OK", 0) != 0 && text.rfind("ERROR", 0) != 0) text = text.empty() ? "OK" : "OK\n" + text;
            return text;
        }
    }
    return "ERROR unknown command '" + w[0] + "' (try help)";
}

// On nullptr, error holds the finished answer, which callers return unchanged; on success it is
// left alone.
ServerEngine* ControlCommands::Server(const std::string& name, std::string& error) const {
    ServerEngine* e = simulator_.Find(name);
    if (!e) error = "ERROR no server '" + name + "'";
    return e;
}

std::string ControlCommands::Servers() const {
    std::ostringstream out;
    out << "OK " << simulator_.Count() << " servers";
    for (ServerEngine* e : simulator_.Servers()) {
        // Taken once per server so that the state and the fault list in its entry agree. A
        // vanished server shows as vanished even while it reboots.
        Faults f = e->GetFaults();
        out << "\n" << e->Name() << " version=" << e->Version() << " names=";
        auto names = AllNamesOf(*e);
        for (std::size_t i = 0; i < names.size(); ++i) out << (i ? "," : "") << names[i];
        out << " state=" << (f.vanished ? "vanished" : e->Rebooting() ? "rebooting" : "up") << " "
            << DescribeServerFaults(f);
    }
    return out.str();
}

std::string ControlCommands::Sessions(const std::vector<std::string>& w) const {
    if (w.size() != 2) return Usage("sessions SERVER");
    std::string error;
    ServerEngine* e = Server(w[1], error);
    if (!e) return error;
    std::ostringstream out;
    auto sessions = e->Sessions();
    out << "OK " << sessions.size() << " connections";
    for (const auto& s : sessions)
        out << "\nnumber=" << s.connectionNumber << " user=" << s.userName << " address=" << s.networkAddress
            << " type=" << TypeName(s.type);
    return out.str();
}

std::string ControlCommands::Connect(const std::vector<std::string>& w) const {
    // SplitWords knows no quoting, so a user name with a space in it makes too many words and gets
    // the usage text.
    if (w.size() != 5) return Usage("connect SERVER USER ADDRESS netware|microsoft");
    std::string error;
    ServerEngine* e = Server(w[1], error);
    if (!e) return error;
    std::string type = Lower(w[4]);
    if (type != "netware" && type != "microsoft") return "ERROR the type is netware or microsoft, not '" + w[4] + "'";
    std::uint32_t number = e->OpenSession(w[2], w[3], type == "netware" ? kSessionNetWare : kSessionMicrosoft);
    // 0 means that no session was opened, so it cannot serve as a connection number.
    if (number == 0) return "ERROR " + e->Name() + " takes no more connections";
    return "OK " + std::to_string(number);
}

std::string ControlCommands::Disconnect(const std::vector<std::string>& w) const {
    if (w.size() != 3) return Usage("disconnect SERVER NUMBER");
    std::string error;
    ServerEngine* e = Server(w[1], error);
    if (!e) return error;
    auto number = Number(w[2]);
    // Looked up before closing so that a number without a session gets an error rather than an OK.
    if (!number || !e->FindSession(static_cast<std::uint32_t>(*number)))
        return "ERROR no connection '" + w[2] + "' on " + e->Name();
    e->CloseSession(static_cast<std::uint32_t>(*number));
    return "OK";
}

std::string ControlCommands::Messages(const std::vector<std::string>& w) const {
    if (w.size() != 3) return Usage("messages SERVER NUMBER");
    std::string error;
    ServerEngine* e = Server(w[1], error);
    if (!e) return error;
    auto number = Number(w[2]);
    if (!number) return "ERROR bad connection number '" + w[2] + "'";
    auto messages = e->Messages(static_cast<std::uint32_t>(*number));
    std::string out = "OK " + std::to_string(messages.size()) + " messages";
    for (const auto& m : messages) out += "\n" + m;
    return out;
}

std::string ControlCommands::ClockCommand(const std::vector<std::string>& w) {
    std::string sub = w.size() > 1 ? Lower(w[1]) : "";
    // The word counts are part of each test: "clock freeze now" matches no branch and ends in the
    // usage text, while a bare "clock" passes them all and only reports.
    if (sub == "freeze" && w.size() == 2) {
        clock_.Freeze();
    } else if (sub == "free" && w.size() == 2) {
        clock_.Free();
    } else if (sub == "step" && w.size() == 3) {
        auto ms = Number(w[2]);
        if (!ms) return "ERROR bad number of milliseconds '" + w[2] + "'";
        clock_.Advance(*ms);
    } else if (w.size() != 1) {
        return Usage("clock | clock freeze | clock free | clock step MS");
    }
    return std::string("OK ") + (clock_.Frozen() ? "frozen" : "free") + " now=" + std::to_string(clock_.NowMs());
}

std::string ControlCommands::Fault(const std::vector<std::string>& w) const {
    if (w.size() < 2) return Usage("fault SERVER [read on|off | write on|off | delay MS | vanish | return | clear]");
    std::string error;
    ServerEngine* e = Server(w[1], error);
    if (!e) return error;
    // Changes are made on this local copy and reach the engine in a single SetFaults, so settings
    // not named are written back as read and a usage error changes nothing.
    Faults f = e->GetFaults();
    std::string what = w.size() > 2 ? Lower(w[2]) : "";
    // Leaves the flag alone and returns false unless exactly one more word follows, on or off.
    auto onOff = [&](bool& flag) {
        if (w.size() != 4 || (Lower(w[3]) != "on" && Lower(w[3]) != "off")) return false;
        flag = Lower(w[3]) == "on";
        return true;
    };
    bool ok = true;
    if (w.size() == 2) {
        return "OK " + DescribeServerFaults(f);
    } else if (what == "read") {
        ok = onOff(f.failReads);
    } else if (what == "write") {
        ok = onOff(f.failWrites);
    } else if (what == "delay" && w.size() == 4) {
        auto ms = Number(w[3]);
        if (!ms) return "ERROR bad number of milliseconds '" + w[3] + "'";
        f.delayMs = *ms;
    } else if (what == "vanish" && w.size() == 3) {
        f.vanished = true;
    } else if (what == "return" && w.size() == 3) {
        f.vanished = false;
    } else if (what == "clear" && w.size() == 3) {
        // Unlike return, which only ends vanished, this puts the whole set of faults back to its
        // defaults.
        f = Faults{};
    } else {
        ok = false;
    }
    if (!ok) return Usage("fault SERVER [read on|off | write on|off | delay MS | vanish | return | clear]");
    e->SetFaults(f);
    return "OK " + DescribeServerFaults(e->GetFaults());
}

std::string ControlCommands::Reboot(const std::vector<std::string>& w) const {
    if (w.size() != 2) return Usage("reboot SERVER");
    std::string error;
    ServerEngine* e = Server(w[1], error);
    if (!e) return error;
    e->Reboot();
    return "OK";
}

}  // namespace nimbrel::sim

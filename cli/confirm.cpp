/*
 * Settles whether a change may go ahead, testing --dry-run first, then --yes, then a key press.
 * Proceed describes the planned requests but sends none, so the caller must send them itself, and
 * only on true. A refusal leaves by UsageError, not by false.
 */
#include "cli/confirm.h"

#include "cli/cli_error.h"
#include "cli/terminal.h"

namespace nimbrel::cli {

namespace {

std::string RequestText(const PlannedRequest& r) {
    std::string text = r.name + "(";
    // An entry X with a=1 and b=2 becomes "X(a=1, b=2)"; without arguments it is "X()".
    for (std::size_t i = 0; i < r.arguments.size(); ++i)
        text += (i ? ", " : "") + r.arguments[i].first + "=" + r.arguments[i].second;
    return text + ")";
}

}  // namespace

bool Proceed(Context& c, const std::string& question, const std::vector<PlannedRequest>& requests) {
    // Tested before --yes, so giving both options still sends nothing.
    if (c.args.Flag("dry-run")) {
        Json list = Json::Array();
        for (const auto& r : requests) {
            Json j = Json::Object();
            j.Set("request", r.name);
            Json arguments = Json::Object();
            for (const auto& [k, v] : r.arguments) arguments.Set(k, v);
            j.Set("arguments", std::move(arguments));
            list.Add(std::move(j));
            c.out.Text() << "would send " << RequestText(r) << '\n';
        }
        c.out.Doc().Set("dryRun", true);
        c.out.Doc().Set("requests", std::move(list));
        c.out.Note("dry run: nothing was sent");
        return false;
    }
    if (c.args.Flag("yes")) return true;
    if (!StdinIsTerminal())
        throw UsageError(question + " Not confirmed: give --yes (no terminal to ask), or --dry-run to see the requests.");
    auto key = ReadKey(question + " [y/N] ");
    // Enter, another key or no key at all falls through to the error, so the default is no.
    if (key && (*key == 'y' || *key == 'Y')) return true;
    throw UsageError("not confirmed; nothing was sent");
}

void ConfirmOptionsOnlyFor(const Args& args, bool asks, const std::string& action) {
    if (asks) return;
    for (const char* option : {"dry-run", "yes"})
        if (args.Flag(option))
            throw UsageError("--" + std::string(option) + " is not for " + action +
                             ": only changes that cannot be taken back ask or have a dry run");
}

}  // namespace nimbrel::cli

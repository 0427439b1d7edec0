/*
 * Answers the dialogs a server raises during an operation: fetches one, turns its button style
 * into a list of choices, picks an answer from the options or the keyboard and sends back its
 * code, until the server reports a status other than 1. A dialog that offers Cancel is remembered
 * while it waits, so that a call ending early can cancel it on the server. The list of dialogs
 * reaches the output document whether the call succeeds or fails.
 */
#include "cli/jukebox_dialogs.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "cli/cli_error.h"
#include "cli/interrupt.h"
#include "cli/terminal.h"
#include "common/error.h"
#include "common/ui.h"
#include "netmgt/dialog_screens.h"

namespace nimbrel::cli {

namespace {

// Bounded like the console's polling: a server that keeps raising dialogs
// must not hold the call for ever.
constexpr int kMaxDialogs = 200;

struct Choice {
    const char* word;  // as --answer takes it
    char key;          // on the terminal
    const char* sent;  // to the server
};
constexpr Choice kOk{"ok", 'o', "%c"};
constexpr Choice kCancel{"cancel", 'c', "%a"};
constexpr Choice kRetry{"retry", 'r', "%r"};

// The first entry is what Enter picks on a terminal, so the order matters. An unknown style gets
// OK alone.
std::vector<Choice> ChoicesFor(std::int16_t buttons) {
    switch (buttons) {
    case kStyleInfoOkCancel: return {kOk, kCancel};
    case kStyleInfoRetryCancel: return {kRetry, kCancel};
    default: return {kOk};
    }
}

std::string ChoiceList(const std::vector<Choice>& choices) {
    std::string text;
    for (const auto& c : choices) text += (text.empty() ? "" : "|") + std::string(c.word);
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Takes the word, the key or the sent code in either case, so "Cancel", "C" and "%A" all find
// kCancel. The result is null without a match; otherwise it points into choices and is valid only
// as long as that vector.
const Choice* Match(const std::vector<Choice>& choices, const std::string& answer) {
    std::string a = Lower(answer);
    for (const auto& c : choices)
        if (a == c.word || a == std::string(1, c.key) || a == c.sent) return &c;
    return nullptr;
}

// Cancels a waiting dialog so that the jukebox is not left waiting for a
// key, then fails the call with the dialog's text.
[[noreturn]] void CancelAndFail(Context& c, std::int32_t dialog, const std::vector<Choice>& choices,
                                const std::string& prompt, const std::string& why) {
    // Comparing the pointers is enough, since ChoicesFor copies kCancel and with it the address of
    // its word.
    if (std::any_of(choices.begin(), choices.end(), [](const Choice& x) { return x.word == kCancel.word; }))
        NetMgtReturnDialogKey(c.Index(), dialog, kCancel.sent);
    throw UsageError("the server asks: \"" + prompt + "\" [" + ChoiceList(choices) + "]: " + why +
                     "; the operation was cancelled");
}

void CancelAfterInterruption(Context& c, std::int32_t dialog) {
    // Runs while another exception is being handled, so a failure here is only noted; if it
    // escaped, it would replace the error that ended the call.
    try {
        NetMgtReturnDialogKey(c.Index(), dialog, kCancel.sent);
        c.out.Note("the waiting dialog was cancelled on the server");
    } catch (const RaisedError& e) {
        c.out.Note("nimbrel: the waiting dialog could not be cancelled: " + e.Description());
    }
}

}  // namespace

void RelayJukeboxDialogs(Context& c) {
    Json dialogs = Json::Array();
    // A dialog waiting for our key: cancelled if the call ends before answering it.
    std::optional<std::int32_t> waiting;
    std::int16_t status = 1;
    int count = 0;
    try {
        do {
            CheckInterrupted();
            // Dialogs without text count too: 200 are fetched and the 201st pass fails.
            if (++count > kMaxDialogs) throw TransferError("the server kept raising dialogs; giving up");
            std::int32_t dialog = 0;
            std::string prompt;
            std::int16_t buttons = kStyleInformation;
            status = NetMgtGetDialogInformation(c.Index(), dialog, prompt, buttons);
            Json entry = Json::Object();
            entry.Set("dialog", dialog);
            entry.Set("text", prompt);
            if (status != 1 || prompt.empty()) {
                // The operation's last word (or a dialog with nothing to show).
                if (!prompt.empty()) c.out.Note(prompt);
                entry.Set("answer", Json());
                dialogs.Add(std::move(entry));
                // In a do-while this goes to the condition: status 1 with an empty text leads to
                // the next fetch, another status ends the loop.
                continue;
            }
            auto choices = ChoicesFor(buttons);
            if (choices.size() > 1) waiting = dialog;
            entry.Set("choices", [&] {
                Json list = Json::Array();
                for (const auto& x : choices) list.Add(x.word);
                return list;
            }());
            const Choice* chosen = nullptr;
            const auto& given = c.args.All("answer");
            // The count is kept in the context, so a later call goes on where this one stopped.
            // With "--answer ok --answer retry" the first dialog with text is given ok, even if OK
            // is its only button, and the second is given retry.
            if (c.answersUsed < given.size()) {
                const std::string& answer = given[c.answersUsed++];
                chosen = Match(choices, answer);
                c.out.Note(prompt + " [" + ChoiceList(choices) + "] -> " + answer);
                if (!chosen) {
                    // CancelAndFail sends Cancel itself; left set, the catch block below would
                    // send it a second time.
                    waiting.reset();
                    dialogs.Add(std::move(entry));
                    CancelAndFail(c, dialog, choices, prompt, "--answer " + answer + " is not one of its choices");
                }
            } else if (StdinIsTerminal()) {
                std::string keys;
                for (const auto& x : choices) keys += (keys.empty() ? "" : ", ") + std::string(1, x.key) + "=" + x.word;
                while (!chosen) {
                    auto key = ReadKey(prompt + "\n  (" + keys + ", Enter=" + choices.front().word + ") ");
                    if (!key) {
                        waiting.reset();
                        CancelAndFail(c, dialog, choices, prompt, "no key could be read");
                    }
                    chosen = (*key == '\n' || *key == '\r') ? &choices.front()
                                                            : Match(choices, std::string(1, *key));
                }
            } else {
                dialogs.Add(std::move(entry));
                waiting.reset();
                CancelAndFail(c, dialog, choices, prompt, "answer it with --answer " + ChoiceList(choices));
            }
            entry.Set("answer", chosen->word);
            dialogs.Add(std::move(entry));
            // Cleared before sending: once the answer is on its way, a failure must not be
            // followed by Cancel for the same dialog.
            waiting.reset();
            NetMgtReturnDialogKey(c.Index(), dialog, chosen->sent);
        } while (status == 1);
    } catch (...) {
        if (waiting) CancelAfterInterruption(c, *waiting);
        // The dialogs seen so far still belong in the document, however the call ends.
        c.out.Doc().Set("dialogs", std::move(dialogs));
        throw;
    }
    c.out.Doc().Set("dialogs", std::move(dialogs));
}

}  // namespace nimbrel::cli

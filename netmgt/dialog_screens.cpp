/*
 * Follows a server through its dialogs by polling one status record and turning each new dialog
 * number into prompt text from the server's screens file. NetMgtGetDialogInformation runs first:
 * it loops through informing dialogs, showing them in a waiting window, and returns when a text
 * carries a button mark, the status leaves 1 or a time limit is reached. NetMgtReturnDialogKey
 * then answers the dialog number obtained that way. The poll loop takes its pauses and times from
 * Clock(), so an installed DialogClock controls both.
 */
#include "netmgt/dialog_screens.h"

#include <ctime>
#include <optional>

#include "common/bytes.h"
#include "common/codepage.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"
#include "platform/network_client.h"
#include "platform/share_files.h"
#include "platform/unc_path.h"

namespace nimbrel {

namespace {

constexpr int kTextScreenSource = 1843;
constexpr int kTextScreenMissing = 1844;
constexpr int kTextNotResponding = 1845;
constexpr int kTextTimedOut = 1846;
constexpr int kSecondsPerDay = 86400;
constexpr std::size_t kKeyWidth = 10;

class RealClock : public DialogClock {
public:
    // The qualified name reaches the free function; a plain Wait would find this method and call
    // itself without end.
    void Wait(int seconds) override { nimbrel::Wait(seconds); }
    int SecondsSinceMidnight() override {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    }
};

RealClock realClock;
DialogClock* installedClock = nullptr;

// SCREENS.TXT is a few kilobytes; a larger file is cut.
constexpr std::size_t kScreensFileLimit = 1 << 20;

DialogClock& Clock() { return installedClock != nullptr ? *installedClock : realClock; }

// The search resumes behind the inserted text, so a replacement that contains the searched string
// is not replaced again. The searched string must not be empty, since that matches at every
// position.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Dialog 12 is looked up as key Line12. A file that cannot be reached gives an empty string, which
// the caller treats as a missing text; the error number goes no further.
std::string ScreenText(std::int16_t index, std::int32_t dialog) {
    int error = 0;
    const std::string file = ScreensFilePath(ServerStructure[static_cast<std::size_t>(index)]);
    const std::string key = "Line" + std::to_string(dialog);
    std::string raw;
    // A network client that reaches the shares itself reads the file there.
    if (platform::NetworkShareFiles() != nullptr) {
        auto content = platform::ReadShareFile(file, kScreensFileLimit, error);
        if (!content) return {};
        raw = ReadSettingTextIn(*content, "Screens", key, "");
    } else {
        auto path = platform::ResolveNetworkPath(file, error);
        if (!path) return {};
        raw = ReadSettingText("Screens", key, "", *path);
    }
    // The server writes its texts in its own code page, like every wire text;
    // "%" and "\n" are found in the converted text, never inside a character.
    return FromWireBytes({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
}

// Hides the waiting window on every way out, a raised error included.
struct WaitWindowGuard {
    ~WaitWindowGuard() { Ui().ShowWaitWindow(std::nullopt); }
};

}  // namespace

void SetDialogClock(DialogClock* clock) { installedClock = clock; }

std::string ScreensFilePath(const ServerStructureElement& server) {
    return "\\\\" + server.ServerName + kScreensFileInShare;
}

std::int16_t NetMgtGetDialogInformation(std::int16_t index, std::int32_t& dialog, std::string& prompt,
                                        std::int16_t& buttons) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetDialogInformation");
    WaitWindowGuard waitWindow;
    std::optional<std::int32_t> remembered;
    int appearedAt = 0;
    std::int32_t status = 0;
    bool marked = false;
    int passes = 0;
    do {
        // With 2 seconds before each poll, 1800 polls take about an hour or more. This bound
        // covers the whole call, while the timeout below starts again with each new dialog.
        if (++passes > kDialogMaxPasses) {
            LogError(std::nullopt, "NetMgtGetDialogInformation: the server kept its dialogs going for " +
                                       std::to_string(kDialogMaxPasses) + " polls; giving up");
            Ui().MessageBox(LoadText(kTextNotResponding), kStyleExclamation, LoadText(kTextTimedOut));
            status = 0;
            break;
        }
        Clock().Wait(kDialogPollSeconds);
        std::uint8_t record[kStatusRecordSize] = {};
        NetMgt_ReadResult(CurrentHandle, kCodeStatusRecord, record, "get status lines");
        dialog = GetI32(record, 0);
        status = GetI32(record, 4);
        marked = false;
        if (!remembered || *remembered != dialog) {
            remembered = dialog;
            appearedAt = Clock().SecondsSinceMidnight();
            std::string text = ScreenText(index, dialog);
            if (text.empty())
                throw RaisedError(kNotOpen, LoadText(kTextScreenSource),
                                  LoadText(kTextScreenMissing, {{"|1", std::to_string(dialog)}}));
            // Done before the search for a mark, because the % of a remaining %u would be taken
            // for one. With 7 in the record, "Disc %u%a" becomes "Disc 7%a", which gives the
            // prompt "Disc 7" and the OK/Cancel style.
            ReplaceAll(text, "%u", std::to_string(GetU16(record, 8)));
            std::size_t mark = text.find('%');
            if (mark != std::string::npos) {
                marked = true;
                // A % at the very end has no letter after it. That case and an unlisted letter
                // still end the polling, with buttons left as the caller passed it.
                char kind = mark + 1 < text.size() ? text[mark + 1] : '\0';
                if (kind == 'a') buttons = kStyleInfoOkCancel;
                else if (kind == 'c' || kind == '%') buttons = kStyleInformation;
                else if (kind == 'r') buttons = kStyleInfoRetryCancel;
                prompt = text.substr(0, mark);
            } else {
                prompt = text;
            }
            // Replaces the two characters backslash and n as they are written in the file, not a
            // real line break.
            ReplaceAll(prompt, "\\n", " ");
            if (status == 1 && !marked) {
                Ui().ShowWaitWindow(prompt);
                Ui().DoEvents();
            }
        } else {
            // Counted modulo a day so that midnight does not stop the clock.
            int elapsed = ((Clock().SecondsSinceMidnight() - appearedAt) % kSecondsPerDay + kSecondsPerDay) %
                          kSecondsPerDay;
            // A dialog that appeared at 86390 and is checked at 10 has a difference of -86380,
            // which becomes 20 seconds. Setting status to 0 ends the loop and tells the caller
            // that no dialog waits.
            if (elapsed > kDialogTimeoutSeconds) {
                Ui().MessageBox(LoadText(kTextNotResponding), kStyleExclamation, LoadText(kTextTimedOut));
                status = 0;
            }
        }
    } while (status == 1 && !marked);
    return static_cast<std::int16_t>(status);
}

std::int32_t NetMgtReturnDialogKey(std::int16_t index, std::int32_t& dialogNumber, const std::string& key) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtReturnDialogKey");
    std::uint8_t record[kStatusRecordSize] = {};
    NetMgt_ReadResult(CurrentHandle, kCodeStatusRecord, record, "get status lines");
    // The record is read afresh, so that a key meant for an earlier dialog does not answer the one
    // the server shows now.
    if (GetI32(record, 0) != dialogNumber) return 0;
    Bytes request = Instruction(kDialogKeySize, kCodeDialogKey);
    // The key takes bytes 6..15, which fills the 16-byte request to its end.
    PutText(request, 6, kKeyWidth, key);
    NetMgt_SendInstruction(CurrentHandle, kCodeDialogKey, request, "get status lines");
    std::uint8_t reply[kDialogKeyReplySize] = {};
    NetMgt_ReadResult(CurrentHandle, kResultArea, reply, "get status lines");
    return GetI32(reply, 0);
}

}  // namespace nimbrel

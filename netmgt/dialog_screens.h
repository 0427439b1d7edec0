// Operator dialogs a server walks through during jukebox operations: the
// status record polled every two seconds, the texts from the server's screens
// file, and the key that answers a dialog.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/server_table.h"

namespace nimbrel {

constexpr std::uint32_t kCodeStatusRecord = 0xF000;
constexpr std::size_t kStatusRecordSize = 16;
constexpr std::uint32_t kCodeDialogKey = 0xF400;
constexpr std::size_t kDialogKeySize = 16;
constexpr std::size_t kDialogKeyReplySize = 12;

// Seconds a server may stay in one dialog before the client gives up.
constexpr int kDialogTimeoutSeconds = 600;
constexpr int kDialogPollSeconds = 2;
// Passes of one call at most: a server that keeps changing informing dialogs
// must not hold the console for ever.
constexpr int kDialogMaxPasses = 1800;

// The pause between polls and the time of day, replaceable by tests.
class DialogClock {
public:
    virtual ~DialogClock() = default;
    virtual void Wait(int seconds) = 0;
    virtual int SecondsSinceMidnight() = 0;
};
// Installs clock (not owned); nullptr restores the real one.
void SetDialogClock(DialogClock* clock);

// The screens file lies on the server's ADMIN share, not on a volume.
constexpr const char* kScreensFileInShare = "\\ADMIN\\SCREENS.TXT";
// "\\SERVER\ADMIN\SCREENS.TXT"
std::string ScreensFilePath(const ServerStructureElement& server);

// Polls until the server leaves its dialogs or waits for an answer; returns
// the status (1 = a dialog waits for a key), with the dialog number, its
// prompt and the message-box style of its buttons (65, 64 or 69).
std::int16_t NetMgtGetDialogInformation(std::int16_t index, std::int32_t& dialog, std::string& prompt,
                                        std::int16_t& buttons);
// Sends key for dialogNumber unless the server has moved on (then 0).
std::int32_t NetMgtReturnDialogKey(std::int16_t index, std::int32_t& dialogNumber, const std::string& key);

}  // namespace nimbrel

// What a row of GridJukeboxes shows for a jukebox record, and the relay of
// the server's dialog screens during jukebox operations.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/jukebox_description.h"
#include "netmgt/jukebox_info.h"

namespace nimbrel::console {

struct JukeboxRow {
    std::string number;         // columns 1 and 4
    std::string model;          // column 2
    std::string configuration;  // column 3
    std::string shelves;        // column 5
    std::string changerBit;     // column 6: "-1" or "0"
    bool twoLines = false;      // more than four drives
};

// The configuration in the words given: the console passes its bank's.
JukeboxRow MakeJukeboxRow(const JukeboxRecord& record, int number, const JukeboxWords& words = EnglishJukeboxWords());
// The configuration's words from the console's bank.
JukeboxWords BankJukeboxWords();

// Relays the server's dialog screens of a jukebox operation to the user
// until the server leaves them; always 0.
std::int16_t HandleJukeboxAccordingToScreens(std::int16_t index, std::int16_t jukeboxNumber);

}  // namespace nimbrel::console

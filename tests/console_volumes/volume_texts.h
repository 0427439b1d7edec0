// The texts the volume-tab dialogs show, installed for the tests (Corvane's
// own table holds the same files).
#pragma once

namespace nimbrel::testing {

void InstallVolumeTexts();

}  // namespace nimbrel::testing

// The texts of the layers the command uses (shared, management client, network).
#pragma once

namespace nimbrel::cli {

void InstallCliTexts();

}  // namespace nimbrel::cli

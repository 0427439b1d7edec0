// Modal dialogs of the administrator go through here, so that tests can play
// the user's part while a dialog is open (and change the world under it).
#pragma once

#include <functional>

class QDialog;

namespace nimbrel::admin {

// Shows the dialog modally; with a driver installed the driver gets the
// shown dialog instead of the user and must close it.
int ExecModal(QDialog& dialog);

// Tests only: nullptr restores real modal loops.
void SetModalDriverForTests(std::function<void(QDialog&)> driver);

}  // namespace nimbrel::admin

// Modal dialogs of the administrator go through here, so that tests can play
// the user's part while a dialog is open (and change the world under it).
#pragma once

#include <QSize>

#include <functional>

class QDialog;

namespace nimbrel::admin {

// Shows the dialog modally; with a driver installed the driver gets the
// shown dialog instead of the user and must close it.
int ExecModal(QDialog& dialog);

// Tests only: nullptr restores real modal loops.
// The dialog's designed size becomes its default and its minimum, grown
// where the texts of the bank need more room; size and place are remembered.
void SizeDialog(QDialog& dialog, QSize designed);
// The designed size grown where the texts now shown need more.
QSize LeastDialogSize(const QDialog& dialog, QSize designed);

void SetModalDriverForTests(std::function<void(QDialog&)> driver);

}  // namespace nimbrel::admin

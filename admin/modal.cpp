#include "admin/modal.h"

#include <QDialog>
#include <QLayout>

#include "common/qt/window_memory.h"

namespace nimbrel::admin {

namespace {
std::function<void(QDialog&)> g_driver;
}  // namespace

int ExecModal(QDialog& dialog) {
    if (!g_driver) return dialog.exec();
    dialog.setModal(true);
    dialog.show();
    g_driver(dialog);
    // A driver that forgot to close it must not leave a window behind.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

QSize LeastDialogSize(const QDialog& dialog, QSize designed) {
    return dialog.layout() ? designed.expandedTo(dialog.layout()->totalMinimumSize()) : designed;
}

void SizeDialog(QDialog& dialog, QSize designed) {
    const QSize size = LeastDialogSize(dialog, designed);
    dialog.setMinimumSize(size);
    dialog.resize(size);
    qt::RememberPlace(&dialog);
}

void SetModalDriverForTests(std::function<void(QDialog&)> driver) { g_driver = std::move(driver); }

}  // namespace nimbrel::admin

/*
 * Sets a dialog's least size and opening size, then has its place remembered and reports whether
 * one was already stored.
 */
#include "admin/accounts/window_size.h"

#include <QDialog>

#include "common/qt/window_memory.h"
#include "common/settings.h"

namespace nimbrel::admin {

bool FitAndRemember(QDialog* window, QSize design) {
    window->setSizeGripEnabled(true);
    // The larger value wins per dimension: design 400x300 with hint 420x280 gives 420x300.
    window->setMinimumSize(design.expandedTo(window->minimumSizeHint()));
    window->resize(window->size().expandedTo(window->minimumSize()));
    const bool remembered =
        !ReadSettingText(window->objectName().toStdString(), "Geometry", "", qt::kWindowsFile).empty();
    qt::RememberPlace(window);
    return remembered;
}

}  // namespace nimbrel::admin

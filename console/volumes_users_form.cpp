/*
 * Builds a dialog whose one grid covers the whole client area. The grid takes its size from
 * width() and height(), so resize() has to come first; otherwise it would get the dialog's default
 * size.
 */
#include "console/volumes_users_form.h"

#include "common/qt/qt_ui.h"
#include "console/console_grid.h"
#include "console/twips.h"

namespace nimbrel::console {

VolumesUsersForm::VolumesUsersForm(QWidget* parent) : QDialog(parent) {
    setObjectName("frmVolumesUsers");
    setWindowTitle("Volume's Users");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(Px(7140), Px(5745) - Px(405));
    GridVolmesUsers = new ConsoleGrid("GridVolmesUsers", MarkColumn::No, this);
    GridVolmesUsers->setGeometry(0, 0, width(), height());
    GridVolmesUsers->FillPopup(this, Px(7140));
    ApplyDisplayFont(this);
    // Escape closes it: QDialog's own key handling.
}

}  // namespace nimbrel::console

// frmUsersVolumes: the volumes a user has in use, a popup of GridUsers.
#pragma once

#include <QDialog>

namespace nimbrel::console {

class ConsoleGrid;

class UsersVolumesForm : public QDialog {
    Q_OBJECT

public:
    explicit UsersVolumesForm(QWidget* parent = nullptr);
    ConsoleGrid* GridUsersVolumes = nullptr;
};

}  // namespace nimbrel::console

// frmMirrorplex: before a copy starts, the administrator chooses the server's
// Mirrorplex drive and sees its size and free space.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "common/byte_count.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace nimbrel::console {

class frmMirrorplex : public QDialog {
    Q_OBJECT

public:
    explicit frmMirrorplex(QWidget* parent = nullptr);

    std::int16_t ServerIndex = 1;
    std::string VolumeName;
    // True when the dialog was closed with Start now.
    bool StartMirrorplex() const { return start_; }

    // Texts, the drives of the server and the current one; false when the
    // drives could not be read (the error has been reported).
    bool Form_Load();
    std::uint8_t CurrentLetter() const { return current_; }
    std::uint8_t LastAppliedLetter() const { return applied_; }

    void cmbDriveLetters_Click(int listIndex);
    void cmdApply_Click();
    void cmdCancel_Click();
    void cmdStartMirrorplex_Click();

protected:
    void reject() override;  // Escape and the window's close are Cancel

private:
    void ShowDriveSize();
    bool ReadDrives();

    QLabel* message_;
    QComboBox* letters_;
    QLabel* total_;
    QLabel* free_;
    QPushButton* start_button_;
    QPushButton* cancel_;
    QPushButton* apply_;
    bool start_ = false;
    bool filling_ = false;
    std::uint8_t current_ = 0;
    std::uint8_t applied_ = 0;
    ByteCount totalBytes_ = 0;
    ByteCount freeBytes_ = 0;
    std::uint32_t mask_ = 0;
};

}  // namespace nimbrel::console

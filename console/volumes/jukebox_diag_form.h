// frmJbDiag: single discs between a shelf and a drive, and the jukebox's
// disc-swapping test with its output followed as the server writes it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "console/volumes/swap_output.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace nimbrel::console {

class VolumesHost;

class frmJbDiag : public QDialog {
    Q_OBJECT

public:
    // file: how the output file is read (nullptr: the local file system).
    explicit frmJbDiag(VolumesHost& callingForm, std::unique_ptr<OutputFile> file = nullptr,
                       QWidget* parent = nullptr);
    ~frmJbDiag() override;

    std::int16_t ServerIndex = 1;
    std::int16_t JukeboxIndex = 1;

    // False when the window closed itself (no discs or no drives).
    bool Form_Load();
    const SwapOutputFollower& Follower() const { return follower_; }
    // The local path of the test output ("" before a start).
    const std::string& OutputPath() const { return follower_.Path(); }
    QTimer* RefreshTimer() const { return timer_; }

    void cmdMount_Click();
    void cmdDismount_Click();
    void cmdStartTest_Click();
    void cmdStopTest_Click();
    void TmrRefresh_Timer();
    std::int32_t StartSwapTest();
    void GetSwapTestStatus();

private:
    int Selected(QComboBox* list) const;

    VolumesHost& callingForm_;
    std::unique_ptr<OutputFile> file_;
    SwapOutputFollower follower_;
    bool reportedUnreadable_ = false;
    QGroupBox* fraMount_;
    QGroupBox* fraDismount_;
    QGroupBox* fraSwapTest_;
    QComboBox* mountShelf_;
    QComboBox* mountDrive_;
    QComboBox* dismountDrive_;
    QPushButton* mount_;
    QPushButton* dismount_;
    QLabel* description_;
    QPlainTextEdit* output_;
    QPushButton* start_;
    QPushButton* stop_;
    QTimer* timer_;
};

}  // namespace nimbrel::console

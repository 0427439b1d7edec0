// frmMirroringProgress: the small always-on-top window that shows how far a
// Mirrorplex copy has come; its Cancel aborts the copy.
#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace nimbrel::console {

class MirrorplexTracker;

class frmMirroringProgress : public QDialog {
    Q_OBJECT

public:
    // The tracker stands for CallingForm: the console the copy belongs to.
    explicit frmMirroringProgress(MirrorplexTracker& callingForm, QWidget* parent = nullptr);

    void Form_Load(const std::string& volumeName);
    void SetPercent(int percent);
    int Percent() const;
    bool Topmost() const;
    void SetTopmost(bool on);

    void cmdCancel_Click();

protected:
    void reject() override;  // Escape is the Cancel button

private:
    MirrorplexTracker& callingForm_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

}  // namespace nimbrel::console

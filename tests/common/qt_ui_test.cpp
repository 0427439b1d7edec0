#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "common/qt/qt_ui.h"
#include "common/qt/wait_message_form.h"
#include "common/texts.h"

using namespace nimbrel;

namespace {
const TextEntry kTable[] = {
#include "common/texts_shared.inc"
};
}

class QtUiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallTextTable(kTable); }

    void centerFormPutsTheWindowInTheMiddle() {
        QWidget w;
        w.resize(200, 100);
        w.show();
        CenterForm(&w);
        const QRect area = w.screen()->geometry();
        const QRect frame = w.frameGeometry();
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
        QCOMPARE(w.size(), QSize(200, 100));
    }

    void captionsApplyOnlyWhenTheTextExists() {
        QPushButton b("design");
        ApplyCaption(&b, 258);
        QCOMPARE(b.text(), QString("&Close"));
        ApplyCaption(&b, 263);  // undefined id: design caption stays
        QCOMPARE(b.text(), QString("&Close"));
    }

    void displayFontKeepsSizes() {
        QWidget w;
        auto* label = new QLabel("x", &w);
        QFont f = label->font();
        f.setPointSize(17);
        label->setFont(f);
        ApplyDisplayFont(&w);
        QCOMPARE(label->font().pointSize(), 17);
        QCOMPARE(label->font().family(), w.font().family());
    }

    void statusLabelShowsStatus() {
        QLabel status;
        status.setObjectName("lblServerInfo");
        QtUserInterface ui(&status);
        Ui().ShowStatus("Searching...");
        QCOMPARE(status.text(), QString("Searching..."));
    }

    void messageBoxMapsButtonsToAnswers() {
        QtUserInterface ui;
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Question);
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(Ui().MessageBox("Sure?", kStyleQuestionYesNo, "Are You Sure"), int(kAnswerNo));
    }

    // The label sits at the margin and the window is the label plus the
    // margin on every side, centred, after every change of text.
    void waitWindowFollowsItsText() {
        QtUserInterface ui;
        ui.ShowWaitWindow(std::string("Please wait..."));
        WaitMessageForm* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmWaitMsg") form = qobject_cast<WaitMessageForm*>(w);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        const QSize small = form->size();
        ui.ShowWaitWindow(std::string("Scanning the shelves of jukebox 2, please wait a little longer..."));
        QCOMPARE(form->Text(), QString("Scanning the shelves of jukebox 2, please wait a little longer..."));
        QCOMPARE(form->Label1->pos(), QPoint(WaitMessageForm::kMargin, WaitMessageForm::kMargin));
        QCOMPARE(form->width(), form->Label1->width() + 2 * WaitMessageForm::kMargin);
        QCOMPARE(form->height(), form->Label1->height() + 2 * WaitMessageForm::kMargin);
        QVERIFY(form->width() > small.width());
        const QRect area = form->screen()->geometry();
        QVERIFY(std::abs(form->frameGeometry().center().x() - area.center().x()) <= 2);
        QVERIFY(form->Label1->font().bold());
        QVERIFY(!form->cmdOK->isVisible() && !form->lblDismount->isVisible());
        ui.ShowWaitWindow(std::nullopt);
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(QtUiTest)
#include "qt_ui_test.moc"

/*
 * Drives the Qt user interface with real widgets: centring, captions, fonts, the status line,
 * message and input boxes and the wait window. Most calls go through Ui(), which reaches the
 * QtUserInterface made just before. A modal box blocks its caller, so a test first queues a zero
 * timer; that fires inside the box's own event loop, finds the box as the active modal widget and
 * answers it. The text bank and Qt's translation belong to the whole program and are set back
 * after use.
 */
#include <QApplication>
#include <QLabel>
#include <QInputDialog>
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
        // Halving an odd width or height loses half a pixel, so a difference of one is allowed.
        // The frame, with its title bar, is what gets centred.
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
        // Centring moves the window and must not resize it.
        QCOMPARE(w.size(), QSize(200, 100));
    }

    void captionsApplyOnlyWhenTheTextExists() {
        QPushButton b("design");
        ApplyCaption(&b, 258);
        QCOMPARE(b.text(), QString("&Close"));
        // What has to stay here is the caption set by the call above, &Close; a missing text must
        // not blank the button.
        ApplyCaption(&b, 263);  // undefined id: design caption stays
        QCOMPARE(b.text(), QString("&Close"));
    }

    void displayFontKeepsSizes() {
        QWidget w;
        auto* label = new QLabel("x", &w);
        QFont f = label->font();
        // An unusual size, so that a display font copied whole, size included, would be noticed.
        // Only the family is to follow the window.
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
        // Making the QtUserInterface is enough for Ui() to find it, and the label handed to it
        // receives the text.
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

    // Enter answers with the default button: the first one, unless the
    // style asks for the second (a destructive question defaults to No).
    void enterAnswersTheDefaultButton_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes/no") << int(kStyleQuestionYesNo) << int(kAnswerYes);
        QTest::newRow("yes/no, No default") << int(kStyleQuestionYesNoSafe) << int(kAnswerNo);
        QTest::newRow("ok/cancel, Cancel default") << int(kStyleInfoOkCancel | kStyleDefaultButton2) << int(kAnswerCancel);
        // With a single button there is no second one to be the default, so Enter must still
        // answer OK.
        QTest::newRow("ok only, second asked for") << int(kStyleInformation | kStyleDefaultButton2) << int(kAnswerOk);
    }
    void enterAnswersTheDefaultButton() {
        QFETCH(int, style);
        QFETCH(int, answer);
        QtUserInterface ui;
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The key goes to the box and not to a button, which leaves it to the box to choose
            // its default.
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(Ui().MessageBox("Sure?", style, "Are You Sure"), answer);
    }

    // The label sits at the margin and the window is the label plus the
    // margin on every side, centred, after every change of text.
    void waitWindowFollowsItsText() {
        QtUserInterface ui;
        ui.ShowWaitWindow(std::string("Please wait..."));
        WaitMessageForm* form = nullptr;
        // The form is not handed out, so it is looked up by its object name among the top-level
        // windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmWaitMsg") form = qobject_cast<WaitMessageForm*>(w);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        const QSize small = form->size();
        // The second call changes the text of the same form, so the pointer found above stays
        // valid and its size can be compared with the earlier one.
        ui.ShowWaitWindow(std::string("Scanning the shelves of jukebox 2, please wait a little longer..."));
        QCOMPARE(form->Text(), QString("Scanning the shelves of jukebox 2, please wait a little longer..."));
        QCOMPARE(form->Label1->pos(), QPoint(WaitMessageForm::kMargin, WaitMessageForm::kMargin));
        QCOMPARE(form->width(), form->Label1->width() + 2 * WaitMessageForm::kMargin);
        QCOMPARE(form->height(), form->Label1->height() + 2 * WaitMessageForm::kMargin);
        QVERIFY(form->width() > small.width());
        const QRect area = form->screen()->geometry();
        QVERIFY(std::abs(form->frameGeometry().center().x() - area.center().x()) <= 2);
        QVERIFY(form->Label1->font().bold());
        // The form has further controls, which must stay hidden while it only shows a message.
        QVERIFY(!form->cmdOK->isVisible() && !form->lblDismount->isVisible());
        // No text means hide: the form itself lives on and can still be asked whether it is
        // visible.
        ui.ShowWaitWindow(std::nullopt);
        QVERIFY(!form->isVisible());
    }

    // Under the Japanese bank no standard button, input box or wait window
    // speaks English: our bank words OK/Cancel/Yes/No, Qt's translation the rest.
    void standardButtonsFollowTheBank_data() {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("en yes/no/cancel") << 0 << 35 /* question, Yes/No/Cancel */ << QStringList{"Yes", "No", "Cancel"};
        QTest::newRow("ja yes/no/cancel") << int(kJapaneseBankOffset) << 35 /* question, Yes/No/Cancel */
                                          << QStringList{"はい", "いいえ", "キャンセル"};
        QTest::newRow("ja ok/cancel") << int(kJapaneseBankOffset) << int(kStyleInfoOkCancel) << QStringList{"OK", "キャンセル"};
        // Abort/Retry/Ignore are not in our bank: Qt's Japanese translation words them.
        QTest::newRow("ja abort/retry/ignore") << int(kJapaneseBankOffset) << 50 /* exclamation, Abort/Retry/Ignore */
                                               << QStringList{"中止", "再試行", "無視"};
    }
    void standardButtonsFollowTheBank() {
        QFETCH(int, bank);
        QFETCH(int, style);
        QFETCH(QStringList, texts);
        SetTextBankOffsetForTests(bank);
        // The bank has to be set first, since the language of Qt's own buttons is chosen from it.
        // The result is true only for the Japanese bank.
        QCOMPARE(FollowTextBankInQt(), bank == kJapaneseBankOffset);
        QtUserInterface ui;
        QStringList shown;
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // The & only marks the shortcut letter and is no part of the word.
            for (QAbstractButton* b : box->buttons()) shown << b->text().remove('&');
            // Which answer comes back does not matter here; this just ends the modal loop so that
            // MessageBox returns.
            box->reject();
        });
        Ui().MessageBox("?", style, "t");
        for (const QString& t : texts)
            QVERIFY2(std::any_of(shown.begin(), shown.end(), [&t](const QString& s) { return s.startsWith(t); }),
                     qPrintable(shown.join('|') + " lacks " + t));
        // The loop above accepts extra text after a word and does not notice surplus buttons; the
        // count does.
        QCOMPARE(shown.size(), texts.size());

        QStringList inputButtons;
        QTimer::singleShot(0, [&inputButtons] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) inputButtons << b->text();
            dialog->reject();
        });
        // A cancelled input gives no value at all, not the suggested "x".
        QCOMPARE(ui.InputBox("Name:", "t", "x"), std::nullopt);
        // The order of the buttons depends on the platform's style, so the words are compared
        // sorted; OK comes before キャンセル but after Cancel.
        inputButtons.sort();
        const QStringList expected = bank ? QStringList{"OK", "キャンセル"} : QStringList{"Cancel", "OK"};
        QCOMPARE(inputButtons, expected);

        ui.ShowWaitWindow(LoadText(kTextPleaseWait));
        // A form made directly, without ShowWaitWindow, takes its first text from the bank as
        // well.
        WaitMessageForm fresh;
        QCOMPARE(fresh.Text(), bank ? QString("お待ちください...") : QString("Please wait..."));
        ui.ShowWaitWindow(std::nullopt);
        SetTextBankOffsetForTests(0);
        // Called again after the bank is back at 0, or the Japanese translation would stay in
        // force for the rows and tests that follow.
        FollowTextBankInQt();
    }
};

QTEST_MAIN(QtUiTest)
#include "qt_ui_test.moc"

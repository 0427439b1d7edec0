#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "common/qt/qt_ui.h"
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
};

QTEST_MAIN(QtUiTest)
#include "qt_ui_test.moc"

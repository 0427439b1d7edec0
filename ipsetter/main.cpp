// Tarlow, the IP setter.
#include <QApplication>

#include "common/qt/qt_ui.h"
#include "common/texts.h"
#include "ipsetter/main_form.h"
#include "ipsetter/texts_table.h"
#include "platform/udp_settings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(nimbrel::ipsetter::kProgramTitle);
    nimbrel::InstallTextTable(nimbrel::ipsetter::TarlowTexts());
    nimbrel::QtUserInterface ui;

    nimbrel::ipsetter::MainForm form(nimbrel::platform::ReadDatagramSettings());
    QObject::connect(&form, &nimbrel::ipsetter::MainForm::programEnded, &app, [&app](int code) { app.exit(code); });
    if (!form.FormLoad()) return 1;
    form.show();
    return app.exec();
}

// The program: the application object, the main window, the hidden header editor, the loop.
#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QTimer>

#include <cstdlib>

namespace {

// With WENDROP_SCREENSHOT=FILE the program saves a picture of the main window to FILE once it
// has been drawn, and ends (scripts/screenshot.sh).
constexpr int ScreenshotDelayMs = 1500;

void ScheduleScreenshot(const char* file) {
    QTimer::singleShot(ScreenshotDelayMs, qApp, [file] {
        int status = frmMain->grab().save(QString::fromLocal8Bit(file)) ? 0 : 1;
        QCoreApplication::exit(status);
    });
}

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // The program ends when the main window closes, whatever the header editor's state. Qt's own
    // quit would first close every window, and closing the editor saves its list.
    app.setQuitOnLastWindowClosed(false);
    frmMain = new TfrmMain;
    QObject::connect(frmMain, &TfrmMain::Closed, &app, [] { QCoreApplication::exit(0); });
    // Loads CustomHead.ini from the working directory; a load error is shown and start goes on.
    frmHttpHeaders = new TfrmHttpHeaders;
    frmMain->show();
    if (const char* file = std::getenv("WENDROP_SCREENSHOT")) ScheduleScreenshot(file);
    int status = app.exec();
    // Ending the program does not save the header list: only closing the editor does.
    delete frmHttpHeaders;
    frmHttpHeaders = nullptr;
    delete frmMain;
    frmMain = nullptr;
    return status;
}

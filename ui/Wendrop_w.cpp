// The program: the application object, the main window, the hidden header editor, the loop.
#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"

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
    int status = app.exec();
    // Ending the program does not save the header list: only closing the editor does.
    delete frmHttpHeaders;
    frmHttpHeaders = nullptr;
    delete frmMain;
    frmMain = nullptr;
    return status;
}

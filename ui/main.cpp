// The program: its own options, the application object, the main window, the hidden header
// editor, the loop.
#include "ui/Application.h"
#include "ui/ConfigFolder.h"
#include "ui/Dialogs.h"
#include "ui/HeaderEditor.h"
#include "ui/HistoryService.h"
#include "ui/MainWindow.h"
#include "ui/StartOptions.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Shown in the error box, as the desktop menu gives no terminal; standard error gets it too.
void ReportStartError(const std::string& message) {
    std::fprintf(stderr, "wendrop: %s\n", message.c_str());
    Dialogs::ShowMessage({nullptr, QString::fromLatin1(ApplicationTitle),
                          QString::fromStdString(ErrorBoxText(message)), Dialogs::Icon::Error});
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version answer before Qt starts, so they need no display (help2man runs them
    // while building).
    const StartOptions options = TakeStartOptions(argc, argv);
    if (options.help) {
        std::fputs(WindowUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("wendrop %s\n", WENDROP_VERSION);
        return 0;
    }
    TApplication app(argc, argv);
    // Before the header editor exists: it loads CustomHead.ini from the working directory.
    if (options.configFolder) {
        std::string error;
        if (!EnterConfigFolder(error)) {
            ReportStartError(error);
            return 1;
        }
    }
    // The program ends when the main window closes, whatever the header editor's state. Qt's own
    // quit would first close every window, and closing the editor saves its list.
    app.setQuitOnLastWindowClosed(false);
    // The history lives in the user's data folder whatever the working directory; it outlives the
    // windows, so that what is still being written when they close is written.
    std::unique_ptr<HistoryService> history;
    if (const std::filesystem::path folder = HistoryFolder(); !folder.empty())
        history = std::make_unique<HistoryService>(folder);
    frmMain = new TfrmMain;
    if (history) frmMain->AttachHistory(history.get());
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

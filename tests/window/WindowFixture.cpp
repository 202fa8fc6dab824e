#include "WindowFixture.h"

#include "support/ProxyEnvironment.h"
#include "ui/Application.h"

#include <QAction>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace window_testing {

namespace {

// Qt's offscreen screen is 800 pixels wide, narrower than the main window. The tests get a screen
// of a desktop's size, so that a window can be centred on it whole.
void UseDesktopSizedScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "offscreen") return;
    static const fs::path config =
        fs::temp_directory_path() / ("wendrop-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config)
        << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 800,)"
        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

// One application object for the whole test program, as in the real program.
class QtEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // The expected local dates are written for this zone.
        ::setenv("TZ", "Asia/Shanghai", 1);
        ::tzset();
        testing_environment::UnsetProxyEnvironment();
        UseDesktopSizedScreen();
        static int argc = 1;
        static char name[] = "WindowTest";
        static char* argv[] = {name, nullptr};
        app_ = new TApplication(argc, argv);
        app_->setQuitOnLastWindowClosed(false); // a closed main window must not end later tests
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
        fs::remove(fs::temp_directory_path() / ("wendrop-screen-" + std::to_string(::getpid()) + ".json"));
    }

  private:
    TApplication* app_ = nullptr;
};

[[maybe_unused]] const auto* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QTest::qWait(10);
    }
    return true;
}

void WindowTest::SetUp() {
    static int serial = 0;
    workDir_ = fs::temp_directory_path() /
               ("wendrop-window-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(workDir_);
    oldDir_ = fs::current_path();
    fs::current_path(workDir_); // CustomHead.ini is read and written here
    Dialogs::SetMessageHandler([this](const Dialogs::Message& m) { messages.push_back(m); });
    Dialogs::SetInputHandler([this](const Dialogs::InputRequest& r) {
        inputs.push_back(r);
        return nextInput;
    });
    Dialogs::SetFileHandler([this](const Dialogs::FileRequest& r) {
        saveRequests.push_back(r);
        return nextSaveFile;
    });
}

void WindowTest::TearDown() {
    delete frmHttpHeaders;
    frmHttpHeaders = nullptr;
    delete frmMain; // stops and waits for a submission a failed test left running
    frmMain = nullptr;
    Dialogs::SetMessageHandler(nullptr);
    Dialogs::SetInputHandler(nullptr);
    Dialogs::SetFileHandler(nullptr);
    fs::current_path(oldDir_);
    fs::remove_all(workDir_);
}

void WindowTest::Start() {
    frmMain = new TfrmMain;
    frmHttpHeaders = new TfrmHttpHeaders;
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    // The window's keys (Esc, Ctrl+F, F3) work in the active window, as for a user.
    frmMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
}

void WindowTest::Trigger(const char* action) {
    Main<QAction>(action)->trigger();
}

void WindowTest::StartSubmit(const std::string& url) {
    Main<QLineEdit>("edtUrl")->setText(Q(url));
    Main<QPushButton>("btnSubmit")->click();
    ASSERT_TRUE(frmMain->Submitting());
}

void WindowTest::WaitForSubmission() {
    ASSERT_TRUE(WaitUntil([] { return !frmMain->Submitting(); }, SubmissionLimit));
}

void WindowTest::Submit(const std::string& url) {
    StartSubmit(url);
    WaitForSubmission();
}

} // namespace window_testing

// Common ground of the window tests: one application object on Qt's offscreen platform, the
// start sequence, controls found by object name, dialogs answered through the Dialogs seam, and
// bounded waits that keep the event loop running.
#pragma once

#include "ui/ByteView.h"
#include "ui/Dialogs.h"
#include "ui/HeaderEditor.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <ostream>

// Failures print QStrings as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace window_testing {

using namespace std::chrono_literals;

// Waits are generous: the machine is shared, and a wait only ends early when all is well.
constexpr std::chrono::milliseconds SubmissionLimit = 30s;

QString Q(const std::string& utf8);
// Runs the event loop until `condition` holds or `limit` has passed; whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

class WindowTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The start sequence: main window, then the hidden header editor, then the main window shows.
    void Start();

    template <class T> T* Main(const char* name) {
        T* found = frmMain->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    template <class T> T* Editor(const char* name) {
        T* found = frmHttpHeaders->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    ByteView& View() { return frmMain->View(); }
    QString Memo(const char* name) { return Main<QPlainTextEdit>(name)->toPlainText(); }
    QString Edit(const char* name) { return Main<QLineEdit>(name)->text(); }
    bool Checked(const char* name) { return Main<QCheckBox>(name)->isChecked(); }
    QString Status() { return Main<QLabel>("stat1Panel0")->text(); }
    QString Outcome() { return Main<QLabel>("stat1Panel1")->text(); }
    QString HtmlTitle() { return Main<QGroupBox>("grpHtml")->title(); }
    void Trigger(const char* action);

    // Puts `url` in the URL field and clicks 提交, without waiting.
    void StartSubmit(const std::string& url);
    // Waits until the running submission has ended and its results are shown.
    void WaitForSubmission();
    // Both.
    void Submit(const std::string& url);

    std::vector<std::string> EditorLines() { return frmHttpHeaders->Headers().Lines(); }

    std::vector<Dialogs::Message> messages;
    std::vector<Dialogs::InputRequest> inputs;
    std::optional<QString> nextInput;
    std::vector<Dialogs::FileRequest> saveRequests;
    std::optional<QString> nextSaveFile; // the file the save dialog answers with, or cancel

  private:
    std::filesystem::path workDir_, oldDir_;
};

} // namespace window_testing

// Requests into the window and out of it: a browser's "Copy as cURL" or a raw request pasted with
// Ctrl+Shift+V, an entry of a HAR file opened, and the last submission exported as HAR.
#include "WindowFixture.h"

#include "core/HarRead.h"
#include "core/ImportApply.h"
#include "core/RequestImport.h"
#include "support/Bytes.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "text/Ascii.h"
#include "text/CodePage.h"
#include "ui/ExchangeWindow.h"
#include "ui/HeaderTableModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using testing_bytes::ToHex;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace fs = std::filesystem;

namespace window_testing {
namespace {

// Returns the whole content of one file from the import fixtures directory, to be pasted or
// rewritten by a test.
std::string Fixture(const std::string& name) {
    return testing_process::ReadFile(fs::path(WENDROP_IMPORT_FIXTURES) / name);
}

// Runs the window with every question, file and pick dialog answered by the test. Each handler
// records the request it was given and returns the value the test has set, so a test can check
// both what was asked and what followed from the answer.
class ImportWindowTest : public WindowTest {
  protected:
    // The handlers go in after the base fixture's own set-up and come out before its tear-down.
    // They capture this, so they must not stay installed once the test object is gone.
    void SetUp() override {
        WindowTest::SetUp();
        Dialogs::SetQuestionHandler([this](const Dialogs::Question& q) {
            questions.push_back(q);
            // Read when the question comes up, not when the handler is installed, so a test can
            // change its answer between two pastes.
            return answer;
        });
        Dialogs::SetFileHandler([this](const Dialogs::FileRequest& r) {
            files.push_back(r);
            return nextFile;
        });
        Dialogs::SetPickHandler([this](const Dialogs::PickRequest& r) {
            picks.push_back(r);
            return nextPick;
        });
    }
    void TearDown() override {
        Dialogs::SetQuestionHandler(nullptr);
        Dialogs::SetFileHandler(nullptr);
        Dialogs::SetPickHandler(nullptr);
        WindowTest::TearDown();
    }

    // Puts `text` on the clipboard and presses Ctrl+Shift+V where the focus is.
    void Paste(const std::string& text, const char* focus = "edtUrl") {
        QGuiApplication::clipboard()->setText(Q(text));
        // Found by object name and used without a null check, so the name must be that of a child
        // of the main window.
        QWidget* widget = frmMain->findChild<QWidget*>(focus);
        widget->setFocus();
        // The key goes to the focused widget, as a user's would, and the window has to take it
        // there whichever field that is.
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    }

    QString Method() { return Main<QComboBox>("ComboBox1")->currentText(); }
    QString StatusMessage() { return frmMain->stat1->currentMessage(); }

    // The backups beside CustomHead.ini, oldest first.
    std::vector<fs::path> Backups() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(fs::current_path()))
            if (entry.path().filename().string().starts_with("CustomHead.ini.bak-"))
                found.push_back(entry.path());
        // A directory is listed in no particular order. Sorting by path gives the order of age as
        // long as the suffix after "bak-" sorts by age, and the backup test relies on it when it
        // tells the first backup from the second.
        std::sort(found.begin(), found.end());
        return found;
    }

    // The recorded requests pile up over a whole test, so a second question makes the size 2
    // unless the test clears the list.
    std::vector<Dialogs::Question> questions;
    bool answer = true;
    std::vector<Dialogs::FileRequest> files;
    // Empty until a test sets it, in which case the file dialog reports that no file was chosen.
    // The same value answers both opening and saving.
    std::optional<QString> nextFile;
    std::vector<Dialogs::PickRequest> picks;
    std::optional<int> nextPick;
};

TEST_F(ImportWindowTest, PastingEachBrowsersCopyFillsTheFields) {
    Start();
    // What the fields must hold after a paste. One row serves six fixture files, three browsers by
    // two shells: "json" stands for chrome-json.bash.txt, chrome-json.cmd.txt and so on, all with
    // the same outcome despite their different quoting.
    struct Copied {
        const char* name;
        const char* url;
        const char* method;
        const char* referer;
        const char* cookie;
        const char* data;
    } copied[] = {
        {"get", "https://www.example.com/search?q=%E4%B8%AD%E6%96%87&page=2", "GET",
         "https://www.example.com/", "", ""},
        {"form", "https://www.example.com/login", "POST", "https://www.example.com/login", "",
         "user=alice&pass=p%40ss+word&remember=on"},
        {"json", "https://api.example.com/v1/items?id=7", "POST", "", "",
         R"({"name":"O'Brien","note":"50% off!","tags":["a","b"]})"},
        {"cookies", "https://www.example.com/account", "GET", "",
         "sid=abc123; theme=dark; cart=%7B%22n%22%3A2%7D", ""},
    };
    for (const char* browser : {"chrome", "edge", "firefox"})
        for (const char* shell : {"bash", "cmd"})
            for (const Copied& c : copied) {
                const std::string file = std::string(browser) + "-" + c.name + "." + shell + ".txt";
                // A marker, so that a paste that does nothing fails here instead of passing on the
                // URL left by the round before.
                Main<QLineEdit>("edtUrl")->setText("before");
                // The JSON request is pasted with the focus in the multi-line data field, which
                // could otherwise take the keys as an ordinary paste of its own. The std::string
                // makes this a comparison of text, not of pointers.
                Paste(Fixture(file), c.name == std::string("json") ? "mmoData" : "edtUrl");
                EXPECT_EQ(Edit("edtUrl"), Q(c.url)) << file;
                EXPECT_EQ(Method(), Q(c.method)) << file;
                EXPECT_EQ(Edit("edtReferer"), Q(c.referer)) << file;
                // True when the expected cookie is not empty. The same window serves all rounds,
                // so the "get" round that follows a "cookies" round also shows that the box is
                // unticked and the old cookie removed.
                EXPECT_EQ(Checked("chkCustomCookie"), *c.cookie != 0) << file;
                EXPECT_EQ(Memo("mmoCookie"), Q(c.cookie)) << file;
                EXPECT_EQ(Memo("mmoData"), Q(c.data)) << file;
                EXPECT_TRUE(Checked("chkCustomHeader")) << file;
                const std::vector<std::string> lines = EditorLines();
                // Stops the test here, because front() on an empty list is undefined.
                ASSERT_FALSE(lines.empty()) << file;
                EXPECT_TRUE(lines.front().starts_with("UserAgent=Mozilla/5.0")) << file;
                // None of these belongs in the list: the referer has its own field, and the
                // browser's agent is kept under the name "UserAgent", which in lower case does not
                // begin with "user-agent=". Lowering the line makes the check independent of how
                // the browser spelt the name.
                for (const std::string& line : lines)
                    for (const char* tools :
                         {"host=", "connection=", "content-length=", "user-agent=", "referer="})
                        EXPECT_FALSE(AsciiLower(line).starts_with(tools)) << file << ": " << line;
            }
    // The text after << is evaluated only when the check fails, so front() is not reached with an
    // empty list.
    EXPECT_TRUE(questions.empty()) << questions.front().text.toStdString();
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImportWindowTest, TheHeaderListIsBackedUpBesideCustomHeadIniBeforeItChanges) {
    const std::string original = "UserAgent=Mine\r\nX-Token=secret\r\n";
    // Written before Start() so that the window comes up with these two headers, and row 1 exists
    // for the edit below.
    ASSERT_TRUE(testing_process::WriteFile("CustomHead.ini", original));
    Start();
    // Row and column count from 0, so this is the value of X-Token. It changes the list but not
    // the file, which makes the two differ and calls for a backup of each.
    frmHttpHeaders->Model->SetCell(1, 1, "edited, not saved");
    Paste(Fixture("raw-get.txt"));
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("http://www.example.com/search?q=%E4%B8%AD"));
    // CustomHead.ini as it was, and the list as it stood with its unsaved edit.
    const std::vector<fs::path> backups = Backups();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(testing_process::ReadFile(backups[0]), original);
    EXPECT_EQ(testing_process::ReadFile(backups[1]), "UserAgent=Mine\r\nX-Token=edited, not saved\r\n");
    for (const fs::path& backup : backups)
        EXPECT_TRUE(StatusMessage().contains(Q(backup.filename().string()))) << StatusMessage().toStdString();
    const std::string pastedAgent =
        "UserAgent=Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
        "Safari/537.36";
    EXPECT_EQ(EditorLines().front(), pastedAgent);
    // Saved as after an edit in the header editor.
    EXPECT_TRUE(testing_process::ReadFile("CustomHead.ini").starts_with(pastedAgent + "\r\n"));

    // The same headers again change nothing, so nothing is backed up; other headers are, under a
    // name of their own.
    Paste(Fixture("raw-get.txt"));
    EXPECT_EQ(Backups().size(), 2u);
    Paste("curl -H 'X-Other: 1' http://h/");
    // One more this time, not two: the first paste saved the list, so the file and the list agree
    // and a single copy covers both.
    EXPECT_EQ(Backups().size(), 3u);
    // The pasted headers replace the list instead of joining it: the UserAgent line from the paste
    // before is gone.
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"X-Other=1"}));
}

TEST_F(ImportWindowTest, WhatTheFieldsCannotHoldIsAskedAboutBeforeAnythingIsFilled) {
    Start();
    const QString url = Edit("edtUrl");
    const std::vector<std::string> lines = EditorLines();
    answer = false;
    // Three things the fields cannot hold in one command: the method PUT, a multipart form and a
    // body taken from a file. They must come up together in a single question.
    Paste("curl -X PUT -H 'X-A: 1' -F f=@a.txt --data-binary @body.json http://h/");
    ASSERT_EQ(questions.size(), 1u);
    for (const char* item :
         {"方法 PUT", "multipart 表单 (-F f=@a.txt)", "--data-binary @body.json：引用文件"})
        EXPECT_TRUE(questions[0].text.contains(Q(item))) << item << "\n" << questions[0].text.toStdString();
    // Refusing leaves everything as it was, including the header X-A, which the list could have
    // held.
    EXPECT_EQ(Edit("edtUrl"), url);
    EXPECT_EQ(EditorLines(), lines);
    EXPECT_TRUE(Backups().empty());

    answer = true;
    Paste("curl -X PUT -H 'X-A: 1' -d 'a=1' http://h/");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("http://h/"));
    // Accepting means going on without what cannot be held: PUT is not among the methods offered,
    // and the request, which has a body, becomes a POST.
    EXPECT_EQ(Method(), QStringLiteral("POST"));
    EXPECT_EQ(Memo("mmoData"), QStringLiteral("a=1"));
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"X-A=1"}));
}

TEST_F(ImportWindowTest, TextThatIsNoRequestSaysWhyAndChangesNothing) {
    Start();
    const QString url = Edit("edtUrl");
    // In turn: plain words, a curl command with an unclosed quote, a raw request that announces 9
    // body bytes but brings the 5 of "short", and a HAR file without entries.
    for (const std::string& text : {std::string("hello"), std::string("curl 'http://h/"),
                                    std::string("POST / HTTP/1.1\nHost: h\nContent-Length: 9\n\nshort"),
                                    std::string("{\"log\": {\"entries\": []}}")}) {
        // Emptied each round, so that each text must raise exactly one box of its own.
        messages.clear();
        Paste(text);
        ASSERT_EQ(messages.size(), 1u) << text;
        EXPECT_EQ(messages[0].caption, QStringLiteral("粘贴请求"));
        EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(Edit("edtUrl"), url) << text;
    }
    EXPECT_TRUE(Backups().empty());
}

TEST_F(ImportWindowTest, TheUrlFieldsMenuOffersPasteAndOpen) {
    Start();
    QStringList items;
    // Queued before the menu opens, because the menu holds up the emit below until it is closed.
    // The timer fires while it is open, notes its items and closes it; without the close the test
    // would not get any further.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                items << action->text();
            menu->close();
        }
    });
    QLineEdit* url = Main<QLineEdit>("edtUrl");
    emit url->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(items.contains(QStringLiteral("粘贴请求"))) << items.join("|").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("打开 HAR..."))) << items.join("|").toStdString();
    EXPECT_GT(items.size(), 4); // the field's own edit commands stay
    EXPECT_EQ(frmMain->mniPasteRequest->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
}

TEST_F(ImportWindowTest, AnEntryPickedFromAHarFileFillsTheFields) {
    Start();
    // Set by the signal and put back to false before each later opening; otherwise the next wait
    // would end at once on the earlier file's signal.
    bool read = false;
    QObject::connect(frmMain, &TfrmMain::HarFileRead, [&] { read = true; });
    nextFile = Q((fs::path(WENDROP_IMPORT_FIXTURES) / "chrome.har").string());
    // Counts from 0: the second row, the POST to /login, between the GET in row 0 and the DELETE
    // in row 2.
    nextPick = 1;
    frmMain->mniOpenHar->trigger();
    // The file is not necessarily read when trigger() returns, so the fields are checked only
    // after the signal.
    ASSERT_TRUE(WaitUntil([&] { return read; }, SubmissionLimit));
    ASSERT_EQ(picks.size(), 1u);
    ASSERT_EQ(picks[0].rows.size(), 3u);
    EXPECT_EQ(picks[0].rows[0], (QStringList{"GET", "https://www.example.com/search?q=%E4%B8%AD", "200"}));
    EXPECT_EQ(picks[0].rows[2], (QStringList{"DELETE", "https://api.example.com/v1/items/7", "204"}));
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("https://www.example.com/login"));
    EXPECT_EQ(Method(), QStringLiteral("POST"));
    EXPECT_EQ(Memo("mmoData"), QStringLiteral("user=alice&pass=p%40ss+word&remember=on"));
    EXPECT_TRUE(questions.empty());

    // Another method is asked about; a file that is no HAR says so.
    read = false;
    nextPick = 2;
    answer = false;
    frmMain->mniOpenHar->trigger();
    ASSERT_TRUE(WaitUntil([&] { return read; }, SubmissionLimit));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains(QStringLiteral("方法 DELETE")));
    // The DELETE entry was refused, so the URL of the entry picked before is still there.
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("https://www.example.com/login"));
    read = false;
    nextFile = Q((fs::path(WENDROP_IMPORT_FIXTURES) / "raw-get.txt").string());
    frmMain->mniOpenHar->trigger();
    ASSERT_TRUE(WaitUntil([&] { return read; }, SubmissionLimit));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("不是 JSON（第 1 字节处）"));
}

// The chain a user relies on: a pasted command goes out of the window as the core sends it (which
// CommandLineTest holds to what curl sends), and the exported HAR file reads back as that request.
TEST_F(ImportWindowTest, APastedRequestGoesOutAsPastedAndIsExportedAsHar) {
    ScriptedServer server([](const testing_server::ReceivedRequest& r) {
        if (r.target == "/login") return Reply::Http("302 Found", {"Location: /home"}, "");
        return Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, "<p>\xE4\xB8\xAD</p>");
    });
    std::string command = Fixture("chrome-form.bash.txt");
    for (size_t at; (at = command.find("https://www.example.com")) != std::string::npos;)
        command.replace(at, 23, "http://127.0.0.1:" + std::to_string(server.Port()));
    Start();
    Paste(command);
    Main<QPushButton>("btnSubmit")->click();
    // The window's requests must be complete before the second run starts, since the checks below
    // go by position: 0 and 1 from the window, 2 and 3 from the core.
    WaitForSubmission();

    const ImportOutcome outcome = ParseRequestText(command);
    ASSERT_TRUE(outcome);
    // The same command sent without the window, as the measure for what the window sent.
    RunSubmission(ApplyImport(*outcome.request, {}, ImportedText::Utf8, ImportTarget::Window).settings);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u); // each: the POST and the redirect's GET
    // The two POSTs, compared byte for byte, header order included; hex keeps a difference
    // readable in the failure text.
    EXPECT_EQ(ToHex(requests[0].raw), ToHex(requests[2].raw));

    Main<QToolButton>("btnExchanges")->click();
    const fs::path har = fs::current_path() / "exported.har";
    // Answers the save dialog now and the open dialog further down, so the file read back is the
    // one just exported.
    nextFile = Q(har.string());
    ASSERT_TRUE(frmMain->frmExchanges->btnExportHar->isEnabled());
    frmMain->frmExchanges->btnExportHar->click();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].save);
    const std::string text = testing_process::ReadFile(har);
    const HarEntries entries = ReadHar(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<HarEntry>>(entries)) << text;
    // The window's POST and its redirected GET. The two requests of the direct run are not part of
    // the window's record.
    ASSERT_EQ(std::get<std::vector<HarEntry>>(entries).size(), 2u);
    // The body the window keeps for its view goes into the file as text.
    EXPECT_NE(text.find("\"text\": \"<p>\xE4\xB8\xAD</p>\""), std::string::npos) << text;
    EXPECT_TRUE(frmMain->frmExchanges->lblCopied->text().contains(Q(har.string())));

    // Opened again, the first entry fills the fields as the paste did.
    Main<QLineEdit>("edtUrl")->clear();
    // Emptied so that the values checked at the end can come only from the HAR file.
    Main<QPlainTextEdit>("mmoData")->clear();
    // The POST to /login, which was sent first; entry 1 would be the GET of /home.
    nextPick = 0;
    bool read = false;
    QObject::connect(frmMain, &TfrmMain::HarFileRead, [&] { read = true; });
    frmMain->mniOpenHar->trigger();
    ASSERT_TRUE(WaitUntil([&] { return read; }, SubmissionLimit));
    EXPECT_EQ(Edit("edtUrl"), Q("http://127.0.0.1:" + std::to_string(server.Port()) + "/login"));
    EXPECT_EQ(Memo("mmoData"), QStringLiteral("user=alice&pass=p%40ss+word&remember=on"));
    EXPECT_TRUE(questions.empty());
}

} // namespace
} // namespace window_testing

// The history as a user meets it: submissions kept and listed newest first, found by typing,
// reopened into the fields exactly as submitted without sending, sent again, compared, deleted and
// cleared; a history that cannot be written says so once and never stops a submission.
#include "WindowFixture.h"

#include "core/HarRead.h"
#include "core/HistorySettings.h"
#include "core/HistoryStore.h"
#include "core/RequestImport.h"
#include "support/Processes.h"
#include "support/ScriptedServer.h"
#include "text/CodePage.h"
#include "ui/CompareWindow.h"
#include "ui/DiffPane.h"
#include "ui/ExchangeWindow.h"
#include "ui/HeaderTableModel.h"
#include "ui/HexView.h"
#include "ui/HistoryService.h"
#include "ui/HistoryTableModel.h"
#include "ui/HistoryWindow.h"
#include "ui/TimingView.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <tuple>

using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace window_testing {
namespace {

class HistoryWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        dataDir_ = testing_process::MakeTempDir("wendrop-history-window");
        ASSERT_FALSE(dataDir_.empty());
        folder = dataDir_ / "wendrop";
        Dialogs::SetQuestionHandler([this](const Dialogs::Question& q) {
            questions.push_back(q);
            return answer;
        });
    }
    void TearDown() override {
        WindowTest::TearDown();
        history.reset(); // after the windows; writes what is queued
        Dialogs::SetQuestionHandler(nullptr);
        fs::remove_all(dataDir_);
    }

    // The start sequence with the history attached, as main() does it.
    void StartWithHistory() {
        history = std::make_unique<HistoryService>(folder);
        Start();
        frmMain->AttachHistory(history.get());
    }
    HistoryWindow* History() { return frmMain->frmHistory; }
    HistoryTableModel* Rows() { return History()->Model; }
    // Waits until the writer has stored everything and the window thread has heard of it.
    void Settle() {
        history->Flush();
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }
    void OpenHistory() {
        Settle();
        // Ctrl+H works in the main window when it is the active one, as for a user.
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
        QTest::keyClick(frmMain, Qt::Key_H, Qt::ControlModifier);
        ASSERT_TRUE(History()->isVisible());
    }
    QString Cell(int row, int column) { return Rows()->index(row, column).data().toString(); }
    void Select(std::initializer_list<int> rows) {
        QTableView* list = History()->lstEntries;
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(Rows()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int64_t StoredCount() {
        int64_t count = -1;
        if (auto reader = history->OpenReader(); reader.store) reader.store->Count(count);
        return count;
    }

    fs::path folder;
    std::unique_ptr<HistoryService> history;
    std::vector<Dialogs::Question> questions;
    bool answer = true;

  private:
    fs::path dataDir_;
};

// Answers every request with a page naming the path it asked for.
Reply PageFor(const ReceivedRequest& request) {
    return Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8", "Server: demo"},
                       "<html>\n<p>" + request.target + "</p>\n<p>same</p>\n</html>\n");
}

TEST_F(HistoryWindowTest, EverySubmissionIsListedNewestFirst) {
    ScriptedServer server(PageFor);
    StartWithHistory();
    EXPECT_TRUE(Main<QToolButton>("btnHistory")->isEnabled());
    Submit(server.Url("/first"));
    Submit(server.Url("/second") + "?q=1");
    OpenHistory();
    EXPECT_EQ(History()->windowTitle(), QStringLiteral("历史记录"));
    ASSERT_EQ(Rows()->rowCount(), 2);
    EXPECT_EQ(Cell(0, HistoryTableModel::UrlColumn), Q(server.Url("/second") + "?q=1"));
    EXPECT_EQ(Cell(1, HistoryTableModel::UrlColumn), Q(server.Url("/first")));
    EXPECT_EQ(Cell(0, HistoryTableModel::MethodColumn), "GET");
    EXPECT_EQ(Cell(0, HistoryTableModel::StatusColumn), "200 OK");
    const std::string firstPage = "<html>\n<p>/first</p>\n<p>same</p>\n</html>\n";
    EXPECT_EQ(Cell(1, HistoryTableModel::SizeColumn), QString::number(firstPage.size()) + " B");
    // A submission made while the window is open shows up in it.
    Submit(server.Url("/third"));
    Settle();
    ASSERT_EQ(Rows()->rowCount(), 3);
    EXPECT_EQ(Cell(0, HistoryTableModel::UrlColumn), Q(server.Url("/third")));
    // A failed submission is kept too, with its reason.
    Submit("127.0.0.1:1/refused");
    Settle();
    EXPECT_EQ(Cell(0, HistoryTableModel::StatusColumn), QStringLiteral("无法连接 (12029)"));
}

TEST_F(HistoryWindowTest, TypingFiltersTheListAndBytesShowAsTheyAre) {
    ScriptedServer server(PageFor);
    StartWithHistory();
    Submit(server.Url("/alpha"));
    Submit(server.Url("/beta"));
    {
        // An entry from elsewhere (an import) with bytes no field could hold.
        auto store = HistoryStore::Open({folder, HistoryStore::Mode::Write}).store;
        HistoryEntry odd;
        odd.settings.url = std::string("odd/\x81\0\n", 7);
        int64_t id = 0;
        ASSERT_TRUE(store->Add(odd, id));
    }
    OpenHistory();
    ASSERT_EQ(Rows()->rowCount(), 3);
    EXPECT_EQ(Cell(0, HistoryTableModel::UrlColumn), QStringLiteral("odd/\\x81\\x00\\x0A"));
    QTest::keyClicks(History()->edtFilter, "ALP");
    ASSERT_EQ(Rows()->rowCount(), 1);
    EXPECT_EQ(Cell(0, HistoryTableModel::UrlColumn), Q(server.Url("/alpha")));
    History()->edtFilter->clear();
    EXPECT_EQ(Rows()->rowCount(), 3);
    QTest::keyClicks(History()->edtFilter, "server: demo"); // the response head
    EXPECT_EQ(Rows()->rowCount(), 2);
    QTest::keyClicks(History()->edtFilter, "x");
    EXPECT_EQ(Rows()->rowCount(), 0);
}

TEST_F(HistoryWindowTest, OpeningFillsTheFieldsAsSubmittedAndShowsTheStoredResponseWithoutSending) {
    ScriptedServer server(PageFor);
    testing_process::WriteFile("CustomHead.ini", "UserAgent=Before\r\nX-Old=1\r\n");
    StartWithHistory();
    // A request with every field set away from its default.
    const std::vector<std::string> lines = {"UserAgent=" + Utf8ToLocal("中文UA"), "X-Token=a=b"};
    frmHttpHeaders->Model->Assign(lines);
    Main<QComboBox>("ComboBox1")->setEditText("POST");
    Main<QPlainTextEdit>("mmoData")->setPlainText(Q("q=中文\nline2"));
    Main<QLineEdit>("edtReferer")->setText("http://ref.example/");
    Main<QCheckBox>("chkCustomCookie")->setChecked(true);
    Main<QPlainTextEdit>("mmoCookie")->setPlainText("sid=1; b=2");
    Main<QCheckBox>("chkCustomHeader")->setChecked(true);
    Main<QCheckBox>("chkAutoRedirect")->setChecked(false);
    Main<QCheckBox>("chkAutoCodePage")->setChecked(false);
    Submit(server.Url("/form") + "?k=值");
    const QString statusShown = Status(), outcomeShown = Outcome(), headersShown = Memo("mmoHeader");
    const std::string viewShown = View().Read();
    const qint64 hexRows = frmMain->hexView->RowCount();
    const QString hexFirstRow = frmMain->hexView->RowText(0);

    // The user moves on: every field and the header list change, and the view is cleared.
    Main<QLineEdit>("edtUrl")->setText("elsewhere");
    Main<QComboBox>("ComboBox1")->setEditText("GET");
    Main<QPlainTextEdit>("mmoData")->clear();
    Main<QCheckBox>("chkCustomCookie")->setChecked(false);
    Main<QCheckBox>("chkCustomHeader")->setChecked(false);
    Main<QCheckBox>("chkAutoRedirect")->setChecked(true);
    Main<QCheckBox>("chkAutoCodePage")->setChecked(true);
    frmHttpHeaders->Model->Assign({"UserAgent=Unsaved"});
    Main<QPushButton>("btnClear")->click();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    editor->insert("typed after clearing");
    ASSERT_TRUE(editor->isUndoAvailable());

    OpenHistory();
    Select({0});
    History()->btnOpen->click();
    EXPECT_EQ(server.Requests().size(), 1u); // nothing sent
    EXPECT_EQ(Edit("edtUrl"), Q(server.Url("/form") + "?k=值"));
    EXPECT_EQ(Main<QComboBox>("ComboBox1")->currentText(), "POST");
    EXPECT_EQ(Memo("mmoData"), Q("q=中文\nline2"));
    EXPECT_EQ(Edit("edtReferer"), "http://ref.example/"); // as sent, not the Location shown after
    EXPECT_TRUE(Checked("chkCustomCookie"));
    EXPECT_EQ(Memo("mmoCookie"), "sid=1; b=2");
    EXPECT_TRUE(Checked("chkCustomHeader"));
    EXPECT_FALSE(Checked("chkAutoRedirect"));
    EXPECT_FALSE(Checked("chkAutoCodePage"));
    EXPECT_EQ(EditorLines(), lines);
    // The stored response, as it was shown.
    EXPECT_EQ(View().Read(), viewShown);
    EXPECT_EQ(Status(), statusShown);
    EXPECT_EQ(Outcome(), outcomeShown);
    EXPECT_EQ(Memo("mmoHeader"), headersShown);
    // A body of its own, as a submission's: nothing to undo back to, its bytes in the hex view.
    EXPECT_FALSE(editor->isUndoAvailable());
    EXPECT_EQ(frmMain->hexView->RowCount(), hexRows);
    EXPECT_EQ(frmMain->hexView->RowText(0), hexFirstRow);
    EXPECT_TRUE(Main<QAction>("mniSaveBody")->isEnabled());
    ASSERT_EQ(frmMain->frmExchanges->lstHops->count(), 1);
    // The header list the user had is kept: the file as it was, and the unsaved edit beside it;
    // CustomHead.ini now holds the entry's list.
    std::vector<std::string> backups;
    for (const auto& file : fs::directory_iterator(fs::current_path()))
        if (file.path().filename().string().starts_with("CustomHead.ini.bak-"))
            backups.push_back(testing_process::ReadFile(file.path()));
    std::sort(backups.begin(), backups.end());
    EXPECT_EQ(backups,
              (std::vector<std::string>{"UserAgent=Before\r\nX-Old=1\r\n", "UserAgent=Unsaved\r\n"}));
    EXPECT_EQ(testing_process::ReadFile("CustomHead.ini"), lines[0] + "\r\n" + lines[1] + "\r\n");
    const QString note = Main<QLabel>("stat1History")->toolTip();
    EXPECT_TRUE(note.contains(QStringLiteral("历史记录 #"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("CustomHead.ini.bak-"))) << note.toStdString();
}

// A reopened entry's record draws the same picture its submission drew: a redirect to a page that
// came half a second late (longer than the rest takes on a busy machine), every phase kept to the
// microsecond.
TEST_F(HistoryWindowTest, AReopenedEntryDrawsWhereItsTimeWentAsItsSubmissionDid) {
    ScriptedServer server([](const ReceivedRequest& request) {
        if (request.target == "/start") return Reply::Http("302 Found", {"Location: /late"}, "");
        Reply late;
        late.steps = {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", std::chrono::milliseconds(500), {}}};
        return late;
    });
    StartWithHistory();
    Submit(server.Url("/start"));
    const TimingView* picture = frmMain->frmExchanges->pnlTimings;
    auto drawn = [picture] {
        std::vector<std::tuple<size_t, TimingPhase, int64_t, int64_t>> bars;
        for (size_t row = 0; row < picture->Bars().size(); ++row)
            for (const PhaseBar& bar : picture->Bars()[row])
                bars.emplace_back(row, bar.span.phase, bar.span.fromUs, bar.span.toUs);
        return bars;
    };
    const auto submitted = drawn();
    ASSERT_EQ(picture->Bars().size(), 2u);
    EXPECT_EQ(picture->Bars()[1].back().span.phase, TimingPhase::Receive);
    Submit("127.0.0.1:1/"); // the record moves on
    ASSERT_NE(drawn(), submitted);

    OpenHistory();
    Select({1});
    History()->btnOpen->click();
    EXPECT_EQ(drawn(), submitted);
    // The wait for the late page is most of the picture.
    const PhaseBar& wait = picture->Bars()[1][2];
    EXPECT_EQ(wait.span.phase, TimingPhase::Wait);
    EXPECT_GE(wait.span.toUs - wait.span.fromUs, 500'000);
    const PhaseBar& last = picture->Bars()[1].back();
    EXPECT_GT(wait.width, (last.x + last.width) / 2);
}

TEST_F(HistoryWindowTest, AUrlOf100KBIsListedShortAndReopenedWhole) {
    const std::string url = "http://127.0.0.1:1/" + std::string(100 * 1024, 'u');
    {
        auto store = HistoryStore::Open({folder, HistoryStore::Mode::Write}).store;
        HistoryEntry entry;
        entry.settings.url = url;
        entry.settings.referer = url;
        int64_t id = 0;
        ASSERT_TRUE(store->Add(entry, id));
    }
    StartWithHistory();
    OpenHistory();
    ASSERT_EQ(Rows()->rowCount(), 1);
    EXPECT_EQ(Cell(0, HistoryTableModel::UrlColumn).size(), static_cast<qsizetype>(HistoryRowUrlLimit + 1));
    EXPECT_TRUE(Cell(0, HistoryTableModel::UrlColumn).endsWith(QStringLiteral("u…")));
    Select({0});
    History()->btnOpen->click();
    EXPECT_EQ(Edit("edtUrl"), Q(url));
    EXPECT_EQ(Edit("edtReferer"), Q(url));
}

TEST_F(HistoryWindowTest, ResendSendsTheSameRequestAgain) {
    ScriptedServer server(PageFor);
    StartWithHistory();
    Main<QComboBox>("ComboBox1")->setEditText("POST");
    Main<QPlainTextEdit>("mmoData")->setPlainText("a=1");
    Main<QLineEdit>("edtReferer")->setText("http://ref.example/");
    Submit(server.Url("/again"));
    Main<QLineEdit>("edtReferer")->setText("changed");
    OpenHistory();
    Select({0});
    History()->btnResend->click();
    ASSERT_TRUE(frmMain->Submitting());
    WaitForSubmission();
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].raw, requests[0].raw);
    Settle();
    EXPECT_EQ(Rows()->rowCount(), 2); // the resent one is an entry of its own
}

TEST_F(HistoryWindowTest, TwoEntriesAreComparedLineByLine) {
    ScriptedServer server(PageFor);
    StartWithHistory();
    Submit(server.Url("/one"));
    Main<QComboBox>("ComboBox1")->setEditText("POST");
    Submit(server.Url("/two"));
    OpenHistory();
    Select({0, 1});
    ASSERT_TRUE(History()->btnCompare->isEnabled());
    History()->btnCompare->click();
    CompareWindow* compare = History()->LastCompare();
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return compare->Ready(); }, SubmissionLimit));
    // The older entry on the left; the requests' differences above.
    EXPECT_TRUE(compare->lblLeft->text().contains("/one"));
    EXPECT_TRUE(compare->lblRight->text().contains("/two"));
    const QString requests = compare->mmoRequestDiff->toPlainText();
    EXPECT_TRUE(requests.contains(QStringLiteral("方法:  GET  →  POST"))) << requests.toStdString();
    EXPECT_TRUE(requests.contains("URL:")) << requests.toStdString();
    // The bodies differ in their second line only; the rest is the same.
    DiffPane* body = compare->paneBody;
    EXPECT_EQ(compare->tabResponse->currentWidget(), body);
    EXPECT_EQ(body->ChangeCount(), 1);
    EXPECT_EQ(body->edtLeft->text(1), "<p>/one</p>\r\n");
    EXPECT_EQ(body->edtRight->text(1), "<p>/two</p>\r\n");
    EXPECT_EQ(body->edtLeft->markersAtLine(1), 1 << DiffPane::ChangedMarker);
    EXPECT_EQ(body->edtRight->markersAtLine(1), 1 << DiffPane::ChangedMarker);
    EXPECT_EQ(body->edtLeft->markersAtLine(2), 0);
    EXPECT_EQ(compare->lblChange->text(), QStringLiteral("第 1 处，共 1 处"));
    int line = -1, index = -1;
    body->edtRight->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1); // the first change is where the window opens
    compare->close();
}

TEST_F(HistoryWindowTest, AnEntryIsComparedWithTheCurrentResponseAndChangesAreSteppedThrough) {
    int served = 0;
    ScriptedServer server([&](const ReceivedRequest&) {
        // The second answer differs from the first in two places apart, and has a line more.
        const std::string n = std::to_string(++served);
        return Reply::Http("200 OK", {"Content-Type: text/plain"},
                           "head " + n + "\nsame\nsame\nsame\nsame\nfoot " + n + "\n" +
                               (served > 1 ? "extra\n" : ""));
    });
    StartWithHistory();
    Submit(server.Url("/page"));
    Submit(server.Url("/page"));
    OpenHistory();
    Select({1});
    History()->btnCompareCurrent->click();
    CompareWindow* compare = History()->LastCompare();
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return compare->Ready(); }, SubmissionLimit));
    EXPECT_EQ(compare->lblRight->text(), QStringLiteral("右: 当前响应"));
    EXPECT_EQ(compare->mmoRequestDiff->toPlainText(), QStringLiteral("请求相同。"));
    DiffPane* body = compare->paneBody;
    ASSERT_EQ(body->ChangeCount(), 2);
    // The second run: a changed line, then a line only the right has, marked on both sides.
    EXPECT_EQ(body->edtRight->markersAtLine(5), 1 << DiffPane::ChangedMarker);
    EXPECT_EQ(body->edtLeft->markersAtLine(6), 1 << DiffPane::FillerMarker);
    EXPECT_EQ(body->edtRight->markersAtLine(6), 1 << DiffPane::AddedMarker);
    EXPECT_EQ(body->edtRight->text(6), "extra");
    EXPECT_EQ(body->edtLeft->text(6), "");
    EXPECT_EQ(body->CurrentChange(), 0);
    QTest::keyClick(compare, Qt::Key_F7);
    EXPECT_EQ(body->CurrentChange(), 1);
    EXPECT_EQ(compare->lblChange->text(), QStringLiteral("第 2 处，共 2 处"));
    EXPECT_FALSE(compare->btnNextChange->isEnabled());
    compare->btnPreviousChange->click();
    EXPECT_EQ(body->CurrentChange(), 0);
    compare->close();
}

// The entries picked are written oldest first, every hop an entry, and read back as the requests
// they were.
TEST_F(HistoryWindowTest, SelectedEntriesAreExportedAsHar) {
    ScriptedServer server([](const ReceivedRequest& r) {
        if (r.target == "/form") return Reply::Http("302 Found", {"Location: /done"}, "");
        return PageFor(r);
    });
    std::vector<Dialogs::FileRequest> asked;
    const fs::path har = folder.parent_path() / "picked.har";
    Dialogs::SetFileHandler([&](const Dialogs::FileRequest& r) {
        asked.push_back(r);
        return std::optional<QString>(Q(har.string()));
    });
    StartWithHistory();
    Main<QComboBox>("ComboBox1")->setEditText("POST");
    Main<QPlainTextEdit>("mmoData")->setPlainText("a=1");
    Submit(server.Url("/form"));
    Main<QComboBox>("ComboBox1")->setEditText("GET");
    Submit(server.Url("/second"));
    Submit(server.Url("/third"));
    OpenHistory();
    Select({});
    EXPECT_FALSE(History()->btnExportHar->isEnabled());
    Select({0, 2}); // the third and the first, the list being newest first
    ASSERT_TRUE(History()->btnExportHar->isEnabled());
    History()->btnExportHar->click();
    Dialogs::SetFileHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(History()->lblStatus->text(), QStringLiteral("已导出 2 条记录到 ") + Q(har.string()));

    const std::string text = testing_process::ReadFile(har);
    HarEntries read = ReadHar(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<HarEntry>>(read)) << text;
    const std::vector<HarEntry> entries = std::get<std::vector<HarEntry>>(read);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(HarEntryLine(entries[0]), "POST " + server.Url("/form") + " 302");
    EXPECT_EQ(HarEntryLine(entries[1]), "GET " + server.Url("/done") + " 200");
    EXPECT_EQ(HarEntryLine(entries[2]), "GET " + server.Url("/third") + " 200");
    const ImportOutcome form = HarEntryRequest(text, entries[0]);
    ASSERT_TRUE(form);
    EXPECT_EQ(form.request->body, "a=1");
    EXPECT_EQ(form.request->method, "POST");

    // An entry that kept only the start of its body, reopened and exported from the exchange
    // record, has the body's whole size and says so.
    {
        auto store = HistoryStore::Open({folder, HistoryStore::Mode::Write}).store;
        HistoryEntry cut;
        ASSERT_TRUE(store->Load(History()->SelectedIds().front(), cut));
        const std::string body(cut.result.ReceivedBody());
        SetStoredBody(cut, body, 4);
        int64_t id = 0;
        ASSERT_TRUE(store->Add(cut, id));
    }
    History()->ShowAndRaise(); // reads afresh, with the entry added from outside
    Select({0});
    ASSERT_EQ(Rows()->rowCount(), 4);
    History()->btnOpen->click();
    Dialogs::SetFileHandler(
        [&](const Dialogs::FileRequest&) { return std::optional<QString>(Q(har.string())); });
    frmMain->frmExchanges->btnExportHar->click();
    Dialogs::SetFileHandler(nullptr);
    const Json content =
        Json::parse(testing_process::ReadFile(har))["log"]["entries"][0]["response"]["content"];
    EXPECT_EQ(content["size"], std::string("<html>\n<p>/third</p>\n<p>same</p>\n</html>\n").size());
    EXPECT_EQ(content["text"], "<htm");
    EXPECT_EQ(content["comment"], "only the first 4 bytes were kept");
}

TEST_F(HistoryWindowTest, DeleteAndClearAllAskAndRemove) {
    ScriptedServer server(PageFor);
    StartWithHistory();
    for (const char* path : {"/a", "/b", "/c"})
        Submit(server.Url(path));
    OpenHistory();
    Select({1});
    History()->btnDelete->click();
    Settle();
    ASSERT_EQ(Rows()->rowCount(), 2);
    EXPECT_TRUE(Cell(0, HistoryTableModel::UrlColumn).endsWith("/c"));
    EXPECT_TRUE(Cell(1, HistoryTableModel::UrlColumn).endsWith("/a"));
    // Clearing asks first; No keeps everything.
    answer = false;
    History()->btnClear->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains(QStringLiteral("全部 2 条")));
    Settle();
    EXPECT_EQ(StoredCount(), 2);
    answer = true;
    History()->btnClear->click();
    Settle();
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(Rows()->rowCount(), 0);
    EXPECT_EQ(History()->lblStatus->text(), QStringLiteral("已清除全部历史记录"));
}

TEST_F(HistoryWindowTest, SwitchedOffNothingIsKeptAndTheSwitchIsRemembered) {
    ScriptedServer server(PageFor);
    StartWithHistory();
    Submit(server.Url("/kept"));
    OpenHistory();
    History()->chkEnabled->click();
    EXPECT_FALSE(history->Enabled());
    Submit(server.Url("/not-kept"));
    Settle();
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_FALSE(LoadHistorySettings(folder).enabled);
    EXPECT_TRUE(History()->lblStatus->text().contains(QStringLiteral("记录历史已关闭")));
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeWrittenSaysSoOnceAndSubmissionsGoOn) {
    ScriptedServer server(PageFor);
    {
        // A file a newer version wrote: read, never written.
        auto store = HistoryStore::Open({folder, HistoryStore::Mode::Write}).store;
        ASSERT_TRUE(store);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / HistoryFileName).c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 42", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    StartWithHistory();
    int notes = 0;
    QObject::connect(history.get(), &HistoryService::Note,
                     [&](const QString& text) { notes += !text.isEmpty(); });
    Submit(server.Url("/one"));
    Submit(server.Url("/two"));
    Settle();
    EXPECT_EQ(View().Read(), "<html>\r\n<p>/two</p>\r\n<p>same</p>\r\n</html>"); // shown as ever
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(Main<QLabel>("stat1History")->text(), QStringLiteral("历史记录未保存：数据库只读"));
    EXPECT_TRUE(Main<QLabel>("stat1History")->isVisible());
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().text.contains(QStringLiteral("更新版本")))
        << messages.back().text.toStdString();
}

TEST_F(HistoryWindowTest, ADamagedFileIsMovedAsideAtStartWithAMessage) {
    ASSERT_TRUE(MakePrivateFolder(folder));
    ASSERT_TRUE(testing_process::WriteFile(folder / HistoryFileName, std::string(8192, 'x')));
    ScriptedServer server(PageFor);
    StartWithHistory();
    Submit(server.Url("/fresh"));
    Settle();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.front().text.contains(QStringLiteral("history.sqlite.damaged-")))
        << messages.front().text.toStdString();
    EXPECT_EQ(StoredCount(), 1);
}

} // namespace
} // namespace window_testing

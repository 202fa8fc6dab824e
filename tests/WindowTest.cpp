// The two windows, driven as the user drives them (controls found by object name, dialogs
// answered through the Dialogs seam), against a scripted loopback server.
#include "Application.h"
#include "ByteView.h"
#include "CodePage.h"
#include "Dialogs.h"
#include "HeaderList.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ViewText.h"
#include "WinHttp.h"
#include "support/Bytes.h"
#include "support/ScriptedServer.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One application object for the whole test program, as in the real program.
class QtEnvironment : public testing::Environment {
  public:
    // Runs once, before the first test. The zone is set before the application object exists, so
    // code that reads it during Qt's start already sees it; tzset() makes the C library take up
    // the changed variable.
    void SetUp() override {
        // The expected local dates are written for this zone.
        ::setenv("TZ", "Asia/Shanghai", 1);
        ::tzset();
        // QApplication keeps a reference to argc and the pointer to argv for as long as it lives,
        // so all three are static and outlast this function.
        static int argc = 1;
        static char name[] = "WindowTest";
        static char* argv[] = {name, nullptr};
        app_ = new TApplication(argc, argv);
        app_->setQuitOnLastWindowClosed(false); // a closed main window must not end later tests
    }
    // Runs after the last test. By then each fixture has deleted its two windows, which matters
    // because no widget may outlive the application object.
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    TApplication* app_ = nullptr;
};

// The call during static initialisation is what registers the environment, early enough for the
// run to include it. Google Test takes ownership of the object, so nothing here deletes it; the
// variable only gives the call a place to stand.
[[maybe_unused]] const auto* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Binary mode keeps CR LF as two bytes, so tests can check the exact line ends of a saved file. A
// file that cannot be opened reads as an empty string, not as an error.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Passing the size keeps zero bytes inside the text; without it the conversion would end at the
// first one.
QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Gives each test an empty working directory and dialogs that answer from memory. SetUp does not
// open the windows: a test calls Start() itself, so it can first place the files that the start
// sequence is meant to find.
class WindowTest : public testing::Test {
  protected:
    // The process id keeps parallel runs of the program apart, and the counter keeps the tests of
    // one run apart, so no test finds a CustomHead.ini left by another.
    void SetUp() override {
        static int serial = 0;
        workDir_ = fs::temp_directory_path() /
                   ("wendrop-window-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(workDir_);
        oldDir_ = fs::current_path();
        fs::current_path(workDir_); // CustomHead.ini is read and written here
        // Both handlers capture the fixture. Messages are only recorded, so no box waits for a
        // click; an input request is recorded and answered with whatever nextInput holds at that
        // moment, so a test sets nextInput before it triggers the action.
        Dialogs::SetMessageHandler([this](const Dialogs::Message& m) { messages.push_back(m); });
        Dialogs::SetInputHandler([this](const Dialogs::InputRequest& r) {
            inputs.push_back(r);
            return nextInput;
        });
    }

    // The windows go first, in reverse order of creation, while the handlers are still installed,
    // so a message raised during their destruction is still recorded. The handlers are then
    // removed because they point into this fixture, and the working directory is left before it is
    // deleted.
    void TearDown() override {
        delete frmHttpHeaders;
        frmHttpHeaders = nullptr;
        delete frmMain;
        frmMain = nullptr;
        Dialogs::SetMessageHandler(nullptr);
        Dialogs::SetInputHandler(nullptr);
        fs::current_path(oldDir_);
        fs::remove_all(workDir_);
    }

    // The start sequence: main window, then the hidden header editor, then the main window shows.
    void Start() {
        frmMain = new TfrmMain;
        frmHttpHeaders = new TfrmHttpHeaders;
        frmMain->show();
        // A failed ASSERT returns from Start() alone, not from the test that called it; the test
        // is marked as failed but continues after the call.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    }

    // Looks a control up by type and object name together, so a control of another class with the
    // right name counts as missing. ASSERT cannot be used in a function that returns a value, so a
    // miss is reported with the name and the null pointer still goes to the caller.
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
    // toPlainText() separates lines with a single "\n", whatever line ends the text was set with;
    // expected memo texts are written that way.
    QString Memo(const char* name) { return Main<QPlainTextEdit>(name)->toPlainText(); }
    QString Edit(const char* name) { return Main<QLineEdit>(name)->text(); }
    bool Checked(const char* name) { return Main<QCheckBox>(name)->isChecked(); }
    QString Status() { return Main<QLabel>("stat1Panel0")->text(); }
    QString HtmlTitle() { return Main<QGroupBox>("grpHtml")->title(); }
    void Trigger(const char* action) { Main<QAction>(action)->trigger(); }

    // click() calls the button's handler directly, and the submission ends before click() returns.
    // Tests rely on this when they read the view, the status and the server's requests on the next
    // line without waiting.
    void Submit(const std::string& url) {
        Main<QLineEdit>("edtUrl")->setText(Q(url));
        Main<QPushButton>("btnSubmit")->click();
    }

    // Returns the list behind the grid, one "key=value" string in local bytes per row, so a test
    // can compare it with what the cells show.
    std::vector<std::string> EditorLines() { return frmHttpHeaders->Headers().Lines(); }

    std::vector<Dialogs::Message> messages;
    std::vector<Dialogs::InputRequest> inputs;
    // The answer for the next input box. Without a value it stands for a box that was dismissed;
    // it stays in force until a test changes it.
    std::optional<QString> nextInput;

  private:
    fs::path workDir_, oldDir_;
};

// Pins the defaults that other tests build on, such as GET as the method, automatic redirection
// and code page detection switched on, and both custom switches off.
TEST_F(WindowTest, StartShowsTheDocumentedInitialState) {
    Start();
    EXPECT_EQ(frmMain->windowTitle(), QStringLiteral("Wendrop 1.1e By Ostrel"));
    EXPECT_EQ(frmMain->size(), QSize(913, 550));
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(Memo("mmoData"), QString());
    EXPECT_EQ(Memo("mmoCookie"), QString());
    EXPECT_EQ(Memo("mmoHeader"), QString());
    EXPECT_EQ(Edit("edtReferer"), QString());
    auto* method = Main<QComboBox>("ComboBox1");
    EXPECT_EQ(method->currentText(), QStringLiteral("GET"));
    EXPECT_EQ(method->count(), 2);
    EXPECT_EQ(method->itemText(1), QStringLiteral("POST"));
    EXPECT_TRUE(method->isEditable());
    for (const char* on : {"chk1", "chkAutoRedirect", "chkAutoCodePage"})
        EXPECT_TRUE(Checked(on)) << on;
    for (const char* off : {"chkCustomCookie", "chkCustomHeader"})
        EXPECT_FALSE(Checked(off)) << off;
    EXPECT_FALSE(frmHttpHeaders->isVisible());
    EXPECT_EQ(View().Read(), "");
    EXPECT_EQ(Main<QsciScintilla>("syndtHtml")->length(), 0);
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML"));
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_TRUE(Main<QPlainTextEdit>("mmoHeader")->isReadOnly());
    EXPECT_FALSE(Main<QsciScintilla>("syndtHtml")->isReadOnly());
    EXPECT_NE(Main<QsciScintilla>("syndtHtml")->wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(Main<QWidget>("pnl1")->height(), 216);
    // The request panel lies at the top of the splitter, so its height is also where the bar
    // begins: with 216 for the panel, the response box has to start at 219.
    EXPECT_EQ(Main<QWidget>("grpHtml")->y() - Main<QWidget>("pnl1")->height(), 3); // the splitter bar

    struct Placed {
        const char* name;
        QRect geometry;
    } placed[] = {
        {"edtUrl", {50, 22, 511, 24}},
        {"ComboBox1", {566, 22, 57, 24}},
        {"btnSubmit", {630, 21, 75, 25}},
        {"btnClear", {720, 21, 75, 25}},
        {"chk1", {808, 27, 89, 17}},
        {"edtReferer", {48, 14, 417, 24}},
        {"chkCustomCookie", {480, 16, 97, 17}},
        {"chkCustomHeader", {584, 16, 97, 17}},
        {"chkAutoRedirect", {688, 16, 94, 17}},
        {"chkAutoCodePage", {789, 16, 108, 17}},
    };
    // geometry() is relative to the control's own parent, so these rectangles hold only while a
    // control stays in its present container; moving it to another one changes the numbers even if
    // it looks the same on screen.
    for (const Placed& p : placed)
        EXPECT_EQ(Main<QWidget>(p.name)->geometry(), p.geometry) << p.name;

    struct Captioned {
        const char* name;
        const char* text;
    } captions[] = {{"GroupBox1", "INPUT"},
                    {"grp4", "Set"},
                    {"grp2", "Header"},
                    {"grp3", "Cookie"},
                    {"grp1", "POST Data"}};
    for (const Captioned& c : captions)
        EXPECT_EQ(Main<QGroupBox>(c.name)->title(), Q(c.text)) << c.name;
    EXPECT_EQ(Main<QPushButton>("btnSubmit")->text(), QStringLiteral("提交"));
    EXPECT_EQ(Main<QPushButton>("btnClear")->text(), QStringLiteral("清除"));

    // The response view's menu, in order, separators included.
    std::vector<std::pair<QString, QString>> items;
    // A separator is an action too. It has an object name and an empty text, so comparing the
    // complete list also fixes where the groups of the menu are divided.
    for (QAction* a : Main<QMenu>("pmHTML")->actions())
        items.emplace_back(a->objectName(), a->text());
    std::vector<std::pair<QString, QString>> expected = {
        {"UTF8Decode1", "UTF8Decode"},      {"mniUTF8Encode1", "UTF8Encode"},   {"mniN1", ""},
        {"mniBIG5Decode", "BIG5Decode"},    {"mniBIG5Encode", "BIG5Encode"},    {"mniN2", ""},
        {"mniChsToCht", Q("ChsToCht简繁")}, {"mniChtToChs", Q("ChtToChs繁简")}, {"mniN3", ""},
        {"mniURLEncode1", "URLEncode"},     {"mniURLDecode1", "URLDecode"}};
    EXPECT_EQ(items, expected);

    // Without CustomHead.ini the editor holds its built-in line.
    EXPECT_EQ(frmHttpHeaders->windowTitle(), QStringLiteral("HTTP请求头定义"));
    // The working directory is new and empty, which is what brings up the built-in line. The grid
    // shows the same line split at "=", the key in column 0 and the value in column 1.
    EXPECT_EQ(EditorLines(), std::vector<std::string>{HeaderList::BuiltInLine});
    auto* grid = Editor<QTableWidget>("ValueListEditor1");
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("UserAgent"));
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Baiduspider"));
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Key"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
    EXPECT_EQ(grid->columnWidth(0), 118);
    // -1 means that no row is selected. Zero cannot serve for that, because it is the number of
    // the title row.
    EXPECT_EQ(frmHttpHeaders->SelectedRow, -1);
    EXPECT_TRUE(messages.empty());
}

// Follows one reply through each output: body to view, charset to the box title, Server and Date
// to the status line, Set-Cookie to the cookie memo, and Location to the referer field.
TEST_F(WindowTest, GetSubmissionFillsEveryOutputControl) {
    const std::string body = "<p>中文</p>\nline2\n";
    ScriptedServer server(
        Reply::Http("200 OK",
                    {"Content-Type: text/html; charset=utf-8", "Server: demo",
                     "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Set-Cookie: sid=abc; Path=/", "Location: /next"},
                    body));
    Start();
    Main<QLineEdit>("edtReferer")->setText("http://ref.example/");
    Main<QCheckBox>("chkAutoRedirect")->setChecked(false);
    Submit(server.Url("/page"));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /page HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Referer"), "http://ref.example/");

    // The UTF-8 body is expected in local bytes, with "\n" turned into CR LF and the line break at
    // its very end gone.
    const std::string local = Utf8ToLocal("<p>中文</p>\r\nline2");
    EXPECT_EQ(View().Read(), local);
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpUTF8"));
    char size[32];
    // The size counts the local text in units of 1000 bytes. The two Chinese characters take 4
    // bytes, the tags 7, CR LF 2 and "line2" 5, which makes 18 bytes, 0.018, shown as 0.02.
    std::snprintf(size, sizeof size, "%.2f", local.size() / 1000.0);
    QString sizeText = QString::fromLatin1(size).replace('.', QLocale::system().decimalPoint());
    // Only the elapsed time is left open, as digits. The size is escaped because its decimal point
    // would otherwise match any character. The Date header's 08:49:37 GMT is expected as 16:49:37,
    // eight hours later in the zone set for the whole program.
    QRegularExpression status(QStringLiteral("^ %1KB / \\d+ms /  demo / 1994-11-06 16:49:37$")
                                  .arg(QRegularExpression::escape(sizeText)));
    EXPECT_TRUE(status.match(Status()).hasMatch()) << Status().toStdString();
    // Just the name and value of the cookie are taken over; the attribute after the semicolon
    // stays behind in the header memo.
    EXPECT_EQ(Memo("mmoCookie"), QStringLiteral("sid=abc"));
    QString headers = Memo("mmoHeader");
    EXPECT_TRUE(headers.startsWith("HTTP/1.1 200 OK\nContent-Type: text/html; charset=utf-8\nServer: demo\n"))
        << headers.toStdString();
    EXPECT_TRUE(headers.contains("Set-Cookie: sid=abc; Path=/\n"));
    // The reply's Location replaces the referer that was typed before the submission, even though
    // the status is 200 and not a redirect.
    EXPECT_EQ(Edit("edtReferer"), QStringLiteral("/next"));
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_TRUE(messages.empty());
}

// Each setting is made through its control and then looked up in the request the server received,
// so the test covers the whole way from the window to the wire.
TEST_F(WindowTest, PostSubmissionSendsTheWindowsSettings) {
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/plain"}, "ok"));
    Start();
    Main<QComboBox>("ComboBox1")->setCurrentIndex(1);
    Main<QPlainTextEdit>("mmoData")->setPlainText(Q("a=1\nb=中"));
    Main<QCheckBox>("chkCustomCookie")->setChecked(true);
    Main<QPlainTextEdit>("mmoCookie")->setPlainText("k=v");
    // click() is used instead of setChecked() because only a click emits clicked(); setChecked()
    // changes the state and emits toggled().
    Main<QCheckBox>("chkCustomHeader")->click(); // the built-in line sets the user agent
    Submit(server.Url("/form"));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The body must have nine bytes: "a=1", CR LF, "b=" and D6 D0 for the one Chinese character,
    // which would take three bytes in UTF-8.
    EXPECT_EQ(ToHex(requests[0].body), ToHex("a=1\r\nb=" + FromHex("D6 D0"))); // CR LF lines, local bytes
    EXPECT_EQ(requests[0].Header("Cookie"), "k=v");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Baiduspider");
    EXPECT_EQ(Memo("mmoCookie"), QStringLiteral("k=v")); // custom cookies keep the user's text
    EXPECT_EQ(View().Read(), "ok");
}

TEST_F(WindowTest, EnterSubmitsFromTheUrlAndRefererFieldsOnly) {
    ScriptedServer server(Reply::Http("200 OK", {}, "x"));
    Start();
    // The server's address is entered before the keys are tried, so a key that submits by mistake
    // reaches this server and is counted.
    Main<QLineEdit>("edtUrl")->setText(Q(server.Url("/")));
    // An editable combo box takes its typing in an inner line edit, so the key goes there. That is
    // also where Enter would by default insert the text as a new item.
    QTest::keyClick(Main<QComboBox>("ComboBox1")->lineEdit(), Qt::Key_Return);
    QTest::keyClick(Main<QPlainTextEdit>("mmoData"), Qt::Key_Return);
    QTest::keyClick(Main<QPlainTextEdit>("mmoCookie"), Qt::Key_Return);
    // Nothing signals that a request did not happen, so the test waits 300 ms for one and expects
    // the wait to fail.
    EXPECT_FALSE(server.WaitForRequests(1, 300ms));
    EXPECT_EQ(Main<QComboBox>("ComboBox1")->count(), 2); // Enter added no item

    QTest::keyClick(Main<QLineEdit>("edtUrl"), Qt::Key_Return);
    EXPECT_EQ(server.Requests().size(), 1u);
    QTest::keyClick(Main<QLineEdit>("edtReferer"), Qt::Key_Return);
    // The server's list keeps growing over the test, so the second submission is seen as a total
    // of two.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(View().Read(), "x");
}

// The expected bytes come from ViewReadBack, not from the input itself, since reading back need
// not give the written bytes unchanged.
TEST_F(WindowTest, ViewKeepsEveryByteValue) {
    Start();
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // The explicit length of 4 keeps both zero bytes of the second string. The third has a
    // complete character, a zero byte and then a lone lead byte right before a line break, where a
    // decoder could wrongly swallow the CR.
    for (const std::string& bytes : {all, std::string("a\0b\0", 4), FromHex("D6 D0 00 D6") + "\r\n" + all}) {
        View().Write(bytes);
        EXPECT_EQ(ToHex(View().Read()), ToHex(ViewReadBack(bytes)));
    }
}

// The bytes run downwards from FF to 00, so they meet other neighbours than in the ascending
// string of the test above. With detection off the body has to arrive without conversion, zero
// byte included.
TEST_F(WindowTest, BinaryBodyReachesTheViewWhole) {
    std::string body;
    for (int b = 255; b >= 0; --b)
        body.push_back(static_cast<char>(b));
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: application/octet-stream"}, body));
    Start();
    Main<QCheckBox>("chkAutoCodePage")->setChecked(false);
    Submit(server.Url("/bin"));
    EXPECT_EQ(ToHex(View().Read()), ToHex(ViewReadBack(body)));
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));
}

// The same body is fetched twice, first with detection and then without. The first view serves as
// the expected result for decoding the second one by hand.
TEST_F(WindowTest, Utf8DecodeOfAnUndecodedBodyGivesWhatAutoDecodingGives) {
    const std::string body = "<title>网页 標題 😀</title>\r\n<p>€ ü</p>";
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/html; charset=UTF-8"}, body));
    Start();
    Submit(server.Url("/"));
    const std::string decoded = View().Read();
    ASSERT_EQ(decoded, Utf8ToLocal(body));

    Main<QCheckBox>("chkAutoCodePage")->setChecked(false);
    Submit(server.Url("/"));
    // Without detection the view holds the raw UTF-8 bytes. The body uses CR LF and has no line
    // break at its end, so it can be compared directly with what is read back.
    EXPECT_EQ(View().Read(), body);
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpNone"));
    Trigger("UTF8Decode1");
    EXPECT_EQ(View().Read(), decoded);
    EXPECT_TRUE(messages.empty());
}

// Each row is written to the view, converted by one menu action and read back in hexadecimal. The
// decode and encode rows mirror each other: the same two characters are D6 D0 CE C4 locally, six
// bytes in UTF-8 and A4 A4 A4 E5 in Big5.
TEST_F(WindowTest, EachContextCommandConvertsTheViewOnly) {
    Start();
    struct Case {
        const char* action;
        std::string in;
        std::string out;
    } cases[] = {
        {"UTF8Decode1", FromHex("E4 B8 AD E6 96 87"), FromHex("D6 D0 CE C4")},
        {"mniUTF8Encode1", FromHex("D6 D0 CE C4"), FromHex("E4 B8 AD E6 96 87")},
        {"mniBIG5Decode", FromHex("A4 A4 A4 E5"), FromHex("D6 D0 CE C4")},
        {"mniBIG5Encode", FromHex("D6 D0 CE C4"), FromHex("A4 A4 A4 E5")},
        {"mniChsToCht", Utf8ToLocal("简体"), Utf8ToLocal("簡體")},
        {"mniChtToChs", Utf8ToLocal("簡體"), Utf8ToLocal("简体")},
        {"mniURLEncode1", "a b\r\nc", "a%20b%0D%0Ac"},
        {"mniURLDecode1", "a%20b%0D%0Ac", "a b\r\nc"},
    };
    // Marker texts are put into the other outputs first, so a command that writes anywhere but the
    // view is noticed at the end.
    Main<QPlainTextEdit>("mmoHeader")->setPlainText("H");
    Main<QPlainTextEdit>("mmoCookie")->setPlainText("C");
    Main<QGroupBox>("grpHtml")->setTitle("HTML-cpGBK");
    Main<QLabel>("stat1Panel0")->setText("S");
    for (const Case& c : cases) {
        View().Write(c.in);
        Trigger(c.action);
        EXPECT_EQ(ToHex(View().Read()), ToHex(c.out)) << c.action;
    }
    EXPECT_EQ(Memo("mmoHeader"), "H");
    EXPECT_EQ(Memo("mmoCookie"), "C");
    EXPECT_EQ(HtmlTitle(), "HTML-cpGBK");
    EXPECT_EQ(Status(), "S");
    EXPECT_TRUE(messages.empty());
}

// A refused command must leave one message and the old view. In the third row D6 opens a two-byte
// UTF-8 sequence, but D0 is no continuation byte, so the text fails at its first character
// although "A" at its end would be valid.
TEST_F(WindowTest, UndecodableTextShowsTheHintAndKeepsTheView) {
    Start();
    struct Case {
        const char* action;
        std::string view;
    } cases[] = {
        {"UTF8Decode1", ""},
        {"mniBIG5Decode", ""},
        {"UTF8Decode1", FromHex("D6 D0 CE C4 0D 0A 41")}, // GBK text is no UTF-8
    };
    for (const Case& c : cases) {
        // The list is emptied in each round; otherwise the count of one would hold for the first
        // row only.
        messages.clear();
        View().Write(c.view);
        Trigger(c.action);
        ASSERT_EQ(messages.size(), 1u) << c.action;
        EXPECT_EQ(messages[0].text, QStringLiteral("不能解码！"));
        EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(messages[0].icon, Dialogs::Icon::None);
        // The box has to belong to the main window, so that it appears in front of it and blocks
        // it.
        EXPECT_EQ(messages[0].owner, frmMain);
        EXPECT_EQ(ToHex(View().Read()), ToHex(c.view)) << c.action;
    }
    // The other commands turn an empty view into an empty view, silently.
    messages.clear();
    View().Write("");
    for (const char* action : {"mniUTF8Encode1", "mniBIG5Encode", "mniChsToCht", "mniChtToChs",
                               "mniURLEncode1", "mniURLDecode1"}) {
        Trigger(action);
        EXPECT_EQ(View().Read(), "") << action;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, ClearEmptiesTheViewForGoodAndTheThreeMemos) {
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    View().Write("first");
    View().Write("second body");
    // Two writes and a typed insertion come before the clearing, so the editor has had a chance to
    // collect undo steps and a modified mark that clearing must remove.
    editor->insertAt("typed ", 0, 0);
    for (const char* memo : {"mmoCookie", "mmoHeader", "mmoData"})
        Main<QPlainTextEdit>(memo)->setPlainText("x");
    Main<QLineEdit>("edtReferer")->setText("r");
    Main<QLabel>("stat1Panel0")->setText("S");
    Main<QGroupBox>("grpHtml")->setTitle("HTML-cpUTF8");

    Main<QPushButton>("btnClear")->click();
    EXPECT_EQ(View().Read(), "");
    EXPECT_FALSE(editor->isModified());
    EXPECT_FALSE(editor->isUndoAvailable());
    // Undo must not bring the old body back; calling it checks the effect itself, beyond the flag
    // tested just before.
    editor->undo();
    EXPECT_EQ(View().Read(), "");
    for (const char* memo : {"mmoCookie", "mmoHeader", "mmoData"})
        EXPECT_EQ(Memo(memo), QString()) << memo;
    // Clearing is limited to the view and the three memos: address, referer, status and box title
    // keep what they had.
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(Edit("edtReferer"), "r");
    EXPECT_EQ(Status(), "S");
    EXPECT_EQ(HtmlTitle(), "HTML-cpUTF8");
}

TEST_F(WindowTest, WordWrapFollowsItsCheckBox) {
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    // The box starts checked, so the first click turns wrapping off and the second turns it back
    // on.
    Main<QCheckBox>("chk1")->click();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);
    Main<QCheckBox>("chk1")->click();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);
}

TEST_F(WindowTest, SplitterNeverClosesTheRequestPanel) {
    Start();
    // The argument is the height the panel would get. 2 is the smallest height accepted; 1 and 0
    // are refused.
    EXPECT_FALSE(frmMain->spl1CanResize(1));
    EXPECT_FALSE(frmMain->spl1CanResize(0));
    EXPECT_TRUE(frmMain->spl1CanResize(2));
    EXPECT_TRUE(frmMain->spl1CanResize(216));

    auto* handle = Main<QSplitterHandle>("spl1");
    auto* splitter = Main<QSplitter>("splMain");
    auto* panel = Main<QWidget>("pnl1");
    // The mouse holds the bar one pixel below its top edge, halfway along its width.
    const QPoint grab(handle->width() / 2, 1);
    // Moves the mouse so that the top of the bar lands at `top` inside the splitter.
    auto send = [&](QEvent::Type type, int top, Qt::MouseButtons buttons) {
        // The pixel between the bar's top and the mouse is added back here. For top 50 the mouse
        // goes to 51 inside the splitter, and the handle, which remembers where it was grabbed,
        // puts its top at 50.
        QPoint global = splitter->mapToGlobal(QPoint(grab.x(), top + grab.y()));
        // The handle moves with the bar, so its local position is worked out afresh from the
        // global one for each event. A move event names no button of its own; the held button is
        // given in the set of pressed buttons.
        QMouseEvent event(type, handle->mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, panel->height(), Qt::LeftButton);
    send(QEvent::MouseMove, 50, Qt::LeftButton);
    EXPECT_EQ(panel->height(), 50);
    send(QEvent::MouseMove, 1, Qt::LeftButton); // refused: the panel keeps 50
    EXPECT_EQ(panel->height(), 50);
    send(QEvent::MouseMove, -40, Qt::LeftButton); // above the window: still refused
    EXPECT_EQ(panel->height(), 50);
    // The drag is still alive after the two refusals, and the bar can go straight from 50 to the
    // smallest height without passing the values between.
    send(QEvent::MouseMove, 2, Qt::LeftButton);
    EXPECT_EQ(panel->height(), 2);
    // Letting go far above the window must not count as one more move.
    send(QEvent::MouseButtonRelease, -40, Qt::NoButton);
    EXPECT_EQ(panel->height(), 2);
    // QSplitter can collapse a child by hiding it, so the size alone would not prove that the
    // panel is still there.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(splitter->sizes().front(), 2);
}

TEST_F(WindowTest, HeaderEditorAddsRefusesDuplicatesAndDeletes) {
    Start();
    auto* grid = Editor<QTableWidget>("ValueListEditor1");
    // No menu is opened on screen, so the test calls the popup handler itself. It is what updates
    // the delete action, and it must run before the action's state is read.
    frmHttpHeaders->pm1Popup();
    EXPECT_FALSE(Editor<QAction>("mniDel")->isEnabled()); // nothing selected yet

    nextInput = QStringLiteral("Accept");
    Editor<QAction>("N1")->trigger();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].caption, QStringLiteral("输入KEY"));
    EXPECT_EQ(inputs[0].prompt, QString());
    EXPECT_EQ(inputs[0].defaultText, QString());
    EXPECT_EQ(inputs[0].maxLength, 255);
    // A new key is appended at the end with an empty value, which still gives a line with its "=".
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"UserAgent=Baiduspider", "Accept="}));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Accept"));
    EXPECT_EQ(grid->item(1, 1)->text(), QString());

    // A dismissed box and a confirmed empty text have the same effect: no row and no message.
    for (std::optional<QString> nothing : {std::optional<QString>(), std::optional<QString>(QString())}) {
        nextInput = nothing;
        Editor<QAction>("N1")->trigger();
    }
    EXPECT_EQ(EditorLines().size(), 2u);
    EXPECT_TRUE(messages.empty());

    // Keys are compared without regard to case, so "accept" collides with "Accept". The message
    // quotes the spelling that was just typed.
    nextInput = QStringLiteral("accept");
    Editor<QAction>("N1")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wendrop"));
    EXPECT_EQ(messages[0].text, QStringLiteral("A key with the name of \"accept\" already exists."));
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(EditorLines().size(), 2u);

    grid->setCurrentCell(1, 0); // grid row 2: the title row counts as row 0
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 2);
    frmHttpHeaders->pm1Popup();
    EXPECT_TRUE(Editor<QAction>("mniDel")->isEnabled());
    // Triggering a disabled action does nothing in Qt, so the popup handler has to enable this one
    // first.
    Editor<QAction>("mniDel")->trigger();
    EXPECT_EQ(EditorLines(), std::vector<std::string>{"UserAgent=Baiduspider"});
    EXPECT_EQ(grid->rowCount(), 1);
    // Deleting also clears the selection, although another row is left; a second deletion needs a
    // new choice.
    EXPECT_EQ(frmHttpHeaders->SelectedRow, -1);
    frmHttpHeaders->pm1Popup();
    EXPECT_FALSE(Editor<QAction>("mniDel")->isEnabled());
}

TEST_F(WindowTest, HeaderEditorEditsInPlaceAndDropsARowLeftEmpty) {
    Start();
    auto* grid = Editor<QTableWidget>("ValueListEditor1");
    // Setting an item's text emits the same change signal as finishing an edit in the cell, so the
    // window's own check runs.
    grid->item(0, 0)->setText("Agent=x"); // a key holding "=" is refused and the cell reverts
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Invalid key \"Agent=x\"")); // '"' sorts before "."
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("UserAgent"));
    grid->item(0, 1)->setText(Q("Mozilla/5.0 测试"));
    // The cell holds Unicode, while the list stores local bytes; the edit is expected to convert
    // on its way there.
    EXPECT_EQ(EditorLines(), std::vector<std::string>{Utf8ToLocal("UserAgent=Mozilla/5.0 测试")});

    nextInput = QStringLiteral("X");
    Editor<QAction>("N1")->trigger();
    grid->setCurrentCell(1, 0);
    grid->item(1, 0)->setText(QString()); // now key and value are empty
    // The empty row survives as long as the current cell stays in it, so a user can clear a key
    // and type another one.
    EXPECT_EQ(EditorLines().size(), 2u);
    grid->setCurrentCell(0, 1); // leaving the empty row drops it
    EXPECT_EQ(EditorLines().size(), 1u);
    EXPECT_EQ(grid->rowCount(), 1);
    // The selection follows to the remaining entry, which is number 1 because the title row is
    // counted.
    EXPECT_EQ(frmHttpHeaders->SelectedRow, 1);
}

// Two ways of hiding the editor are compared: the switch in the main window leaves the disk alone,
// closing the editor writes the file.
TEST_F(WindowTest, HeaderEditorSavesOnCloseOnlyAndKeepsTheSwitch) {
    Start();
    auto* custom = Main<QCheckBox>("chkCustomHeader");
    custom->click();
    EXPECT_TRUE(frmHttpHeaders->isVisible());
    nextInput = QStringLiteral("Accept-Language");
    Editor<QAction>("N1")->trigger();
    custom->click(); // hiding with the switch does not save
    EXPECT_FALSE(frmHttpHeaders->isVisible());
    EXPECT_FALSE(fs::exists(CustomHeadFile));

    custom->click();
    EXPECT_TRUE(frmHttpHeaders->isVisible());
    EXPECT_TRUE(frmHttpHeaders->close());
    EXPECT_FALSE(frmHttpHeaders->isVisible());
    // Closing the editor only puts it away; custom headers stay switched on for the next
    // submission.
    EXPECT_TRUE(custom->isChecked());
    // The key added before the editor was hidden is in the file, so hiding did not discard it.
    // Each line ends in CR LF, the last one included.
    EXPECT_EQ(FileBytes(CustomHeadFile), "UserAgent=Baiduspider\r\nAccept-Language=\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, HeaderEditorThatCannotSaveStaysOpen) {
    // The obstacle has to exist before Start(), because the list is loaded there. Exactly one
    // message is expected in the end, so loading must pass over the directory in silence.
    fs::create_directory(CustomHeadFile); // a directory is no file to load, and cannot be replaced
    Start();
    Main<QCheckBox>("chkCustomHeader")->click();
    // close() returns false when the window refuses to close. Staying open keeps the unsaved list
    // within the user's reach.
    EXPECT_FALSE(frmHttpHeaders->close());
    EXPECT_TRUE(frmHttpHeaders->isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("Cannot create file \"")) << messages[0].text.toStdString();
}

TEST_F(WindowTest, LoadErrorIsShownAtStartAndTheProgramStarts) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Start() reads it. The lines end in LF and in CR LF, and the third repeats the first
    // key in another case.
    std::ofstream(CustomHeadFile, std::ios::binary) << "A=1\nB=2\r\na=3\r\n";
    Start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("A key with the name of \"a\" already exists."));
    // The duplicate is left out, but the entries before it stay loaded.
    EXPECT_EQ(EditorLines(), (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(WindowTest, SessionThatCannotOpenReachesTheErrorBoxAndWritesNothing) {
    ScriptedServer server(Reply::Http("200 OK", {}, "x"));
    Start();
    // A user agent holding a line break makes the session refuse to open.
    Editor<QTableWidget>("ValueListEditor1")->item(0, 1)->setText("bad\nagent");
    Main<QCheckBox>("chkCustomHeader")->click();
    // Gives the view a known text, so that a failed submission which cleared or replaced it would
    // show.
    View().Write("before");
    Submit(server.Url("/"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("InternetOpen Error!"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wendrop"));
    EXPECT_EQ(View().Read(), "before");
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML"));
    // The session pointer has to be null after a failure too, just as after a finished submission.
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_TRUE(server.Requests().empty());
}

// The reply is held back for 400 ms and the timer fires after 100 ms, so the attempt to close
// falls in the middle of the submission. This works because the submission keeps handling events
// while it waits.
TEST_F(WindowTest, CloseDuringASubmissionWaitsForItsEnd) {
    Reply slow;
    slow.Then("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nslow", 400ms);
    ScriptedServer server(slow);
    Start();
    // Stays without a value if the timer does not fire inside Submit(), which the check after the
    // call tells apart from a close that was accepted or refused.
    std::optional<bool> closedDuringRun;
    QTimer::singleShot(100, frmMain, [&] {
        closedDuringRun = frmMain->close();
        Main<QPushButton>("btnSubmit")->click(); // no second submission starts meanwhile
    });
    Submit(server.Url("/"));
    ASSERT_TRUE(closedDuringRun.has_value());
    EXPECT_FALSE(*closedDuringRun);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(View().Read(), "slow");
    EXPECT_EQ(CurrentHttp, nullptr);
    // The refused close is remembered and carried out later from the event loop, so the test keeps
    // handling events for up to five seconds until the window is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!frmMain->isVisible(), 5000);
}

TEST_F(WindowTest, ClosingTheMainWindowFreesALiveSession) {
    Start();
    // Puts a session in place without a submission, to see that closing the window deals with it
    // and resets the pointer.
    CurrentHttp = new THTTP;
    EXPECT_TRUE(frmMain->close());
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_FALSE(fs::exists(CustomHeadFile)); // the header list is not saved on the way out
}

TEST_F(WindowTest, HeaderEditorFirstShowsCentredOverTheMainWindowThenWhereItWasLeft) {
    Start();
    auto* custom = Main<QCheckBox>("chkCustomHeader");
    frmMain->move(100, 100);
    custom->click();
    EXPECT_EQ(frmHttpHeaders->size(), QSize(390, 337));
    // Within rounding and the frame the editor gets once shown.
    QPoint offCentre = frmHttpHeaders->frameGeometry().center() - frmMain->frameGeometry().center();
    // The length is the sum of both distances: 2 across and 2 down still pass, 3 and 2 do not.
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << "," << offCentre.y();
    // The user's own position must win from now on. The main window moves while the editor is
    // hidden, so centring it again would put it visibly elsewhere.
    frmHttpHeaders->move(50, 60);
    custom->click();
    frmMain->move(300, 300);
    custom->click();
    EXPECT_EQ(frmHttpHeaders->pos(), QPoint(50, 60));
}

TEST_F(WindowTest, HeaderEditorNeverFirstShowsPastTheDesktopsTopLeft) {
    Start();
    // Centring alone would give negative coordinates: the main window's middle is near -344, -225,
    // and half the editor's size, 195 by 168, is still taken off. Both axes therefore have to be
    // held at the edge.
    frmMain->move(-800, -500);
    Main<QCheckBox>("chkCustomHeader")->click();
    // The virtual geometry spans all screens, and its corner need not be 0, 0. The frame is
    // compared, not the content, so the title bar is on the desktop as well.
    QRect desktop = frmMain->screen()->virtualGeometry();
    EXPECT_EQ(frmHttpHeaders->frameGeometry().topLeft(), desktop.topLeft());
}

// A handler that escapes the slot-level guard still ends in the error box.
TEST_F(WindowTest, ApplicationErrorBoxCatchesWhatAHandlerThrows) {
    // An event handler that throws, with no window involved. sendEvent() delivers through the
    // application object, so the exception passes there on its way out and must end as a recorded
    // message instead of reaching the test.
    struct Throwing : QObject {
        bool event(QEvent*) override { throw std::runtime_error("boom"); }
    } object;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&object, &event);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wendrop"));
    EXPECT_EQ(messages[0].text, QStringLiteral("boom."));
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
}

// The rule looks at the last byte only: a stop is added when that byte is greater than 2E, the
// code of ".". Blank, "!" and the quotation mark lie below it and "." equals it, so those texts
// stay as they are, while "7", at 37, gets one. D0 must be compared as an unsigned value, since as
// a signed char it would be negative. An empty text has no last byte and stays empty.
TEST(ErrorBoxText, AddsAFullStopAfterBytesThatSortAfterIt) {
    struct Case {
        std::string message, shown;
    } cases[] = {
        {"InternetOpen Error!", "InternetOpen Error!"},
        {"A key with the name of \"a\" already exists", "A key with the name of \"a\" already exists."},
        {"done.", "done."},
        {"trailing blank ", "trailing blank "},
        {"ends in a digit 7", "ends in a digit 7."},
        {"quoted \"x\"", "quoted \"x\""},
        {FromHex("D6 D0"), FromHex("D6 D0 2E")}, // a local character's last byte sorts after "."
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

} // namespace

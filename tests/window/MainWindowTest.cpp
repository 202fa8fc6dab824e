// The main window's controls, layout and life: start state, splitter, placement, closing, and
// the application error box.
#include "WindowFixture.h"

#include "core/HeaderList.h"
#include "engine/Session.h"
#include "support/Bytes.h"
#include "support/ScriptedServer.h"
#include "ui/Application.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using testing_bytes::FromHex;
using testing_server::Reply;
using testing_server::ScriptedServer;
namespace fs = std::filesystem;

namespace window_testing {
namespace {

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
    EXPECT_EQ(Outcome(), QString());
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_TRUE(Main<QPlainTextEdit>("mmoHeader")->isReadOnly());
    EXPECT_FALSE(Main<QsciScintilla>("syndtHtml")->isReadOnly());
    EXPECT_NE(Main<QsciScintilla>("syndtHtml")->wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(Main<QWidget>("pnl1")->height(), 216);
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
    EXPECT_EQ(EditorLines(), std::vector<std::string>{HeaderList::BuiltInLine});
    auto* grid = Editor<QTableView>("ValueListEditor1");
    QAbstractItemModel* model = grid->model();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data(), QStringLiteral("UserAgent"));
    EXPECT_EQ(model->index(0, 1).data(), QStringLiteral("Baiduspider"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal), QStringLiteral("Key"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal), QStringLiteral("Value"));
    EXPECT_EQ(grid->columnWidth(0), 118);
    EXPECT_EQ(frmHttpHeaders->SelectedRow, -1);
    EXPECT_TRUE(messages.empty());
}

// Our additions sit where the layout left room: the status bar's right end and the response
// view's corner. The Part's status panel keeps the rest of the bar.
TEST_F(WindowTest, AdditionsLeaveThePlacedControlsAlone) {
    Start();
    auto* bar = Main<QWidget>("stat1");
    auto* panel = Main<QLabel>("stat1Panel0");
    auto* outcome = Main<QLabel>("stat1Panel1");
    auto* record = Main<QToolButton>("btnExchanges");
    EXPECT_TRUE(record->isVisible());
    EXPECT_EQ(record->text(), QStringLiteral("请求记录"));
    // The bar is as high as a bar with the Part's panel alone, so the response group keeps its place.
    QStatusBar plain;
    plain.setFont(frmMain->font());
    plain.addWidget(new QLabel(&plain), 1);
    EXPECT_EQ(bar->height(), plain.sizeHint().height());
    for (int width : {913, 600, 1400}) {
        frmMain->resize(width, 550);
        QTest::qWait(0);
        outcome->setText(QStringLiteral("302 Found → 8 跳，已达上限"));
        QTest::qWait(0);
        EXPECT_LE(panel->x(), 8) << width; // at the bar's left end
        EXPECT_LT(panel->geometry().right(), outcome->geometry().left()) << width;
        EXPECT_LT(outcome->geometry().right(), record->geometry().left()) << width;
        EXPECT_LE(record->geometry().right(), bar->width()) << width;
        EXPECT_GT(panel->width(), width / 3) << width;
    }
    EXPECT_FALSE(Main<QWidget>("pnlFind")->isVisible());
}

TEST_F(WindowTest, SplitterNeverClosesTheRequestPanel) {
    Start();
    EXPECT_FALSE(frmMain->spl1CanResize(1));
    EXPECT_FALSE(frmMain->spl1CanResize(0));
    EXPECT_TRUE(frmMain->spl1CanResize(2));
    EXPECT_TRUE(frmMain->spl1CanResize(216));

    auto* handle = Main<QSplitterHandle>("spl1");
    auto* splitter = Main<QSplitter>("splMain");
    auto* panel = Main<QWidget>("pnl1");
    const QPoint grab(handle->width() / 2, 1);
    // Moves the mouse so that the top of the bar lands at `top` inside the splitter.
    auto send = [&](QEvent::Type type, int top, Qt::MouseButtons buttons) {
        QPoint global = splitter->mapToGlobal(QPoint(grab.x(), top + grab.y()));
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
    send(QEvent::MouseMove, 2, Qt::LeftButton);
    EXPECT_EQ(panel->height(), 2);
    send(QEvent::MouseButtonRelease, -40, Qt::NoButton);
    EXPECT_EQ(panel->height(), 2);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(splitter->sizes().front(), 2);
}

// A squeezed request panel cuts its content off at its bottom edge; the group boxes keep their
// places and never draw over each other.
TEST_F(WindowTest, SqueezedRequestPanelClipsItsGroupBoxes) {
    Start();
    auto* splitter = Main<QSplitter>("splMain");
    auto* panel = Main<QWidget>("pnl1");
    const char* groups[] = {"grp4", "grp2", "grp1", "grp3"};
    for (int height : {120, 50, 2}) {
        splitter->setSizes({height, splitter->height() - height});
        QTest::qWait(0);
        ASSERT_EQ(panel->height(), height);
        std::vector<QRect> placed;
        for (const char* name : groups) {
            auto* group = Main<QWidget>(name);
            placed.emplace_back(group->mapTo(panel, QPoint(0, 0)), group->size());
        }
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i].intersects(placed[j]))
                    << groups[i] << " and " << groups[j] << " at " << height;
        EXPECT_EQ(placed[0], QRect(0, 0, panel->width(), 41)); // "Set" stays at the top
        EXPECT_EQ(placed[1].top(), 41);                        // "Header" right under it
        EXPECT_EQ(placed[3].height(), 79);                     // "Cookie" keeps its height
    }
}

// Both windows are centred by their frame (title bar included), not by their client area.
TEST_F(WindowTest, WindowsFirstShowCentredByTheirFrames) {
    Start();
    const QRect desktop = frmMain->screen()->availableGeometry();
    auto offCentre = [](const QWidget* window, QPoint centre) {
        return (window->frameGeometry().center() - centre).manhattanLength();
    };
    ASSERT_NE(frmMain->frameGeometry().size(), frmMain->size()); // the platform draws a frame
    EXPECT_TRUE(WaitUntil([&] { return offCentre(frmMain, desktop.center()) <= 1; }, 5s))
        << offCentre(frmMain, desktop.center());

    frmMain->move(100, 100);
    Main<QCheckBox>("chkCustomHeader")->click();
    EXPECT_EQ(frmHttpHeaders->size(), QSize(390, 337));
    EXPECT_TRUE(
        WaitUntil([&] { return offCentre(frmHttpHeaders, frmMain->frameGeometry().center()) <= 1; }, 5s))
        << offCentre(frmHttpHeaders, frmMain->frameGeometry().center());
    // Afterwards it reappears wherever it was left.
    frmHttpHeaders->move(50, 60);
    Main<QCheckBox>("chkCustomHeader")->click();
    frmMain->move(300, 300);
    Main<QCheckBox>("chkCustomHeader")->click();
    QTest::qWait(0);
    EXPECT_EQ(frmHttpHeaders->pos(), QPoint(50, 60));
}

TEST_F(WindowTest, HeaderEditorNeverFirstShowsPastTheDesktopsTopLeft) {
    Start();
    frmMain->move(-800, -500);
    Main<QCheckBox>("chkCustomHeader")->click();
    const QRect desktop = frmMain->screen()->virtualGeometry();
    EXPECT_TRUE(WaitUntil([&] { return frmHttpHeaders->frameGeometry().topLeft() == desktop.topLeft(); }, 5s))
        << frmHttpHeaders->frameGeometry().x() << "," << frmHttpHeaders->frameGeometry().y();
}

TEST_F(WindowTest, ClosingTheIdleWindowClosesAtOnceWithoutSavingTheHeaders) {
    Start();
    Main<QCheckBox>("chkCustomHeader")->click();
    EXPECT_TRUE(frmMain->close());
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(fs::exists(CustomHeadFile)); // the header list is not saved on the way out
}

// Closing during a submission stops it; the submission frees its own session, and the window
// closes once it has ended. No second submission starts meanwhile.
TEST_F(WindowTest, CloseDuringASubmissionStopsItAndClosesWhenItHasEnded) {
    // The server never answers, so only the stop can end the request.
    ScriptedServer server(Reply::Silent());
    Start();
    StartSubmit(server.Url("/"));
    ASSERT_TRUE(server.WaitForRequests(1, SubmissionLimit));
    EXPECT_FALSE(frmMain->close()); // not yet: the worker still holds the session
    EXPECT_TRUE(frmMain->isVisible());
    // Enter in the URL field must not start another request while the window waits to close. (A
    // click on the button would stop the request itself, standing in for the stop closing makes.)
    QTest::keyClick(Main<QLineEdit>("edtUrl"), Qt::Key_Return);
    // Well within the 30 s the engine waits on a silent server: the stop ended it, not the timeout.
    EXPECT_TRUE(WaitUntil([] { return !frmMain->isVisible(); }, 10s));
    EXPECT_FALSE(frmMain->Submitting());
    EXPECT_EQ(CurrentHttp, nullptr);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A handler that escapes the slot-level guard still ends in the error box.
TEST_F(WindowTest, ApplicationErrorBoxCatchesWhatAHandlerThrows) {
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

// The error box of a handler belongs to a visible window even when no window is active (as right
// after the input box closes), and shows above the always-on-top header editor.
TEST_F(WindowTest, ErrorBoxesHaveAVisibleOwnerAndShowAboveTheEditor) {
    Start();
    QApplication::setActiveWindow(nullptr);
    ShowApplicationError("from nowhere");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].owner, frmMain);

    Main<QCheckBox>("chkCustomHeader")->click();
    QApplication::setActiveWindow(nullptr);
    ShowApplicationError("again");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].owner, frmHttpHeaders); // the window on top

    auto box = Dialogs::MakeMessageBox(messages[1]);
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(box->parentWidget(), frmHttpHeaders);
    Main<QCheckBox>("chkCustomHeader")->click(); // the editor hidden: nothing needs to stay on top
    EXPECT_FALSE(Dialogs::MakeMessageBox(messages[1])->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A box with a short text is still wide enough for its caption and the title bar's buttons.
TEST_F(WindowTest, MessageBoxIsWideEnoughForItsCaption) {
    Start();
    for (const char* caption : {"提示", "Wendrop", "一个相当长的标题，比正文长得多"}) {
        auto box =
            Dialogs::MakeMessageBox({frmMain, Q(caption), QStringLiteral("不能解码！"), Dialogs::Icon::None});
        box->show();
        const int needed = box->fontMetrics().horizontalAdvance(Q(caption)) + 100;
        EXPECT_GE(box->width(), std::max(200, needed)) << caption;
        box->close();
    }
}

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
} // namespace window_testing

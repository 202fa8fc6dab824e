// The response view and its tools: lossless bytes, the context menu's conversions, Clear, word
// wrap, and find.
#include "WindowFixture.h"

#include "core/ViewText.h"
#include "support/Bytes.h"
#include "support/ScriptedServer.h"
#include "text/CodePage.h"
#include "text/ViewBytes.h"
#include "ui/FindBar.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QTest>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace window_testing {
namespace {

TEST_F(WindowTest, ViewKeepsEveryByteValue) {
    Start();
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (const std::string& bytes : {all, std::string("a\0b\0", 4), FromHex("D6 D0 00 D6") + "\r\n" + all}) {
        View().Write(bytes);
        EXPECT_EQ(ToHex(View().Read()), ToHex(ViewReadBack(bytes)));
    }
}

// A byte that is no local character shows as "xNN", except 0x80, which code page 936 reads as
// the euro sign; shown so, it is still the byte 0x80 underneath.
TEST_F(WindowTest, StrayBytesShowTheirLabelAndReadBackAsThemselves) {
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    const std::pair<uint8_t, std::string> cases[] = {{0x00, "x00"},          {0x1B, "x1B"}, {0x7F, "x7F"},
                                                     {0x80, "\xE2\x82\xAC"}, {0x81, "x81"}, {0xFF, "xFF"}};
    for (const auto& [byte, label] : cases) {
        std::string escaped;
        AppendUtf8(escaped, ViewByteBase + byte);
        char shown[16] = {};
        const auto length =
            editor->SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, escaped.c_str(), shown);
        EXPECT_EQ(std::string(shown, static_cast<size_t>(length)), label) << int(byte);
    }
    const std::string body = FromHex("41 80 42 80 80 FF");
    View().Write(body);
    EXPECT_EQ(ToHex(View().Read()), ToHex(body));
}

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
        // Chinese text is encoded as its local bytes.
        {"mniURLEncode1", Utf8ToLocal("中 文"), "%D6%D0%20%CE%C4"},
        {"mniURLDecode1", "%D6%D0%20%CE%C4", Utf8ToLocal("中 文")},
    };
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
        messages.clear();
        View().Write(c.view);
        Trigger(c.action);
        ASSERT_EQ(messages.size(), 1u) << c.action;
        EXPECT_EQ(messages[0].text, QStringLiteral("不能解码！"));
        EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(messages[0].icon, Dialogs::Icon::None);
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
    editor->undo();
    EXPECT_EQ(View().Read(), "");
    for (const char* memo : {"mmoCookie", "mmoHeader", "mmoData"})
        EXPECT_EQ(Memo(memo), QString()) << memo;
    EXPECT_EQ(Edit("edtUrl"), QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(Edit("edtReferer"), "r");
    EXPECT_EQ(Status(), "S");
    EXPECT_EQ(HtmlTitle(), "HTML-cpUTF8");
}

TEST_F(WindowTest, WordWrapFollowsItsCheckBox) {
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    Main<QCheckBox>("chk1")->click();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);
    Main<QCheckBox>("chk1")->click();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);
}

// Each body is written with wrapping off and wrapped afterwards; the second one too.
TEST_F(WindowTest, WordWrapStaysOnForEveryBodyWrittenWhileChecked) {
    const std::string longLine(4000, 'w');
    ScriptedServer server(Reply::Http("200 OK", {"Content-Type: text/plain"}, longLine + " end"));
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    auto shownRows = [editor] { return editor->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL); };
    for (int body = 1; body <= 2; ++body) {
        Submit(server.Url("/"));
        ASSERT_EQ(View().Read(), longLine + " end");
        EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord) << "body " << body;
        EXPECT_TRUE(WaitUntil([&] { return shownRows() > 1; }, 5s)) << "body " << body;
    }
}

// Each submission starts the view with an empty history: undo never brings back an earlier
// response (nor keeps its text in memory), while a conversion of this body can still be undone.
TEST_F(WindowTest, UndoNeverReachesAnEarlierResponse) {
    ScriptedServer server([](const testing_server::ReceivedRequest& request) {
        if (request.target == "/utf8")
            return Reply::Http("200 OK", {"Content-Type: text/html; charset=utf-8"}, "<p>\xE4\xB8\xAD</p>");
        return Reply::Http("200 OK", {"Content-Type: text/html; charset=gbk"}, "<p>\xCE\xC4</p>");
    });
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    Submit(server.Url("/utf8"));
    Submit(server.Url("/gbk"));
    const std::string gbkPage = FromHex("3C 70 3E CE C4 3C 2F 70 3E");
    ASSERT_EQ(ToHex(View().Read()), ToHex(gbkPage));
    EXPECT_FALSE(editor->isUndoAvailable());
    editor->setFocus();
    for (int press = 0; press < 2; ++press)
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ToHex(View().Read()), ToHex(gbkPage));
    EXPECT_EQ(HtmlTitle(), QStringLiteral("HTML-cpGBK"));

    Trigger("mniURLEncode1");
    ASSERT_EQ(View().Read(), "%3Cp%3E%CE%C4%3C%2Fp%3E");
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ToHex(View().Read()), ToHex(gbkPage));
}

// A body too large for word wrap (or, larger still, highlighting) to keep up with starts without
// it and says so; 自动换行 still switches wrap on and off, and the next small body has them back. Its line
// numbers fit, and the accessible offers no text that would be counted at every caret move.
TEST_F(WindowTest, LargeBodyStartsWithoutWrapAndHighlightingAndSaysSo) {
    std::string large;
    for (int line = 1; large.size() < 600 * 1024; ++line)
        large += "<p>line " + std::to_string(line) + "</p>\n";
    ScriptedServer server([&](const testing_server::ReceivedRequest& request) {
        return Reply::Http("200 OK", {"Content-Type: text/html"},
                           request.target == "/large" ? large : "<p>small</p>");
    });
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    auto* wrap = Main<QCheckBox>("chk1");
    auto* note = Main<QLabel>("stat1ViewNote");
    auto lexer = [editor] { return editor->SendScintilla(QsciScintillaBase::SCI_GETLEXER); };
    auto textAccessible = [editor] {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editor);
        return accessible && accessible->textInterface();
    };

    Submit(server.Url("/large"));
    EXPECT_EQ(View().Read(), ViewReadBack(large));
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(lexer(), QsciScintillaBase::SCLEX_HTML); // highlighting keeps up at this size
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().endsWith(QStringLiteral("已关闭自动换行"))) << note->text().toStdString();
    EXPECT_FALSE(textAccessible());
    const long lines = editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const std::string widest(std::to_string(lines).size(), '9');
    EXPECT_GE(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL),
              editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER,
                                    widest.c_str()));

    wrap->click();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);
    EXPECT_TRUE(note->text().contains(QStringLiteral("跳到远处"))) << note->text().toStdString();
    wrap->click();
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);

    wrap->click(); // the user's choice: wrap on
    Submit(server.Url("/small"));
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);
    EXPECT_EQ(lexer(), QsciScintillaBase::SCLEX_HTML);
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(textAccessible());

    wrap->click(); // wrap off stays off for every body
    Submit(server.Url("/large"));
    Submit(server.Url("/small"));
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);

    // Larger still, highlighting goes too.
    wrap->click();
    std::string hugeLines;
    while (hugeLines.size() < 9 * 1024 * 1024)
        hugeLines += std::string(99, 'h') + "\n";
    frmMain->ShowBody(ViewTextOf(hugeLines));
    EXPECT_EQ(lexer(), QsciScintillaBase::SCLEX_NULL);
    EXPECT_FALSE(wrap->isChecked());
    EXPECT_TRUE(note->text().endsWith(QStringLiteral("已关闭自动换行和语法高亮")))
        << note->text().toStdString();
}

// A line of many MiB (minified JSON, a download stopped midway) would hold the window while the
// editor lays it out: such a body starts in the hex view and says why; the next body without one
// is back in the text, and the hex view chosen by the user stays chosen.
TEST_F(WindowTest, ABodyWithAVeryLongLineStartsInTheHexView) {
    const std::string longLine = "[" + std::string(9 * 1024 * 1024, '1') + "]\n<p>end</p>";
    ScriptedServer server([&](const testing_server::ReceivedRequest& request) {
        return Reply::Http("200 OK", {"Content-Type: application/json"},
                           request.target == "/long" ? longLine : "<p>small</p>");
    });
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    auto* note = Main<QLabel>("stat1ViewNote");
    auto* hex = Main<QAction>("mniHexView");

    Submit(server.Url("/long"));
    EXPECT_TRUE(hex->isChecked());
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("正文有一行长 9.4 MB：为保持流畅，已改用十六进制视图"));
    EXPECT_EQ(View().Read(), ViewReadBack(longLine)); // the text is all there, only not drawn

    Submit(server.Url("/small"));
    EXPECT_FALSE(hex->isChecked());
    EXPECT_FALSE(editor->isHidden());
    EXPECT_FALSE(note->isVisible());

    Trigger("mniHexView"); // the user's choice
    Submit(server.Url("/long"));
    Submit(server.Url("/small"));
    EXPECT_TRUE(hex->isChecked());
    Trigger("mniHexView");
    Submit(server.Url("/long"));
    EXPECT_TRUE(hex->isChecked());
}

// Find searches a long text in slices while the window stays live, and still finds every match:
// in any letter case, across the border of two slices, backwards and round the end.
TEST_F(WindowTest, FindInALongTextFindsEveryMatchWhileTheWindowStaysLive) {
    constexpr size_t Slice = 2 * 1024 * 1024; // the find bar's slice
    std::string text(4 * 1024 * 1024 + 512 * 1024, 'x');
    for (size_t end = 99; end < text.size(); end += 100)
        text.replace(end - 1, 2, "\r\n"); // lines of a page, none of the marks across a break
    // Each search begins after the match before; the next two matches lie across the border of
    // its first slice.
    const std::pair<size_t, std::string> marks[] = {{100, "Needle"},
                                                    {106 + Slice - 3, "NEEDLE"},
                                                    {106 + Slice + 3 + Slice - 4, "needle"},
                                                    {text.size() - 10, "nEeDlE"}};
    for (const auto& [at, mark] : marks)
        text.replace(at, mark.size(), mark);
    Start();
    frmMain->ShowBody(ViewTextOf(text)); // a body this large starts without wrap

    auto* editor = Main<QsciScintilla>("syndtHtml");
    editor->setCursorPosition(0, 0);
    FindBar* bar = frmMain->findBar;
    bar->Open();
    bar->edtFind->setText(QStringLiteral("needle"));
    auto findNext = [&](bool forward) {
        bar->FindNext(forward);
        EXPECT_TRUE(WaitUntil([&] { return !bar->Searching(); }, 20s));
        return static_cast<size_t>(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    };
    for (const auto& [at, mark] : marks)
        EXPECT_EQ(findNext(true), at) << mark;
    EXPECT_EQ(findNext(true), marks[0].first);  // round to the start
    EXPECT_EQ(findNext(false), marks[3].first); // and back round the end
    EXPECT_EQ(findNext(false), marks[2].first);
    EXPECT_EQ(findNext(false), marks[1].first);

    // A search that has to cross the whole text goes on in the background.
    editor->setCursorPosition(0, 0);
    bar->edtFind->setText(QStringLiteral("missing"));
    bar->FindNext(true);
    EXPECT_TRUE(bar->Searching());
    EXPECT_EQ(bar->lblFind->text(), QStringLiteral("查找中…"));
    ASSERT_TRUE(WaitUntil([&] { return !bar->Searching(); }, 20s));
    EXPECT_EQ(bar->lblFind->text(), QStringLiteral("未找到"));
    EXPECT_EQ(editor->selectedText(), QString());
}

TEST_F(WindowTest, FindBarFindsEachMatchInTurnAndClosesOnEsc) {
    Start();
    auto* editor = Main<QsciScintilla>("syndtHtml");
    View().Write(Utf8ToLocal("alpha beta\r\nALPHA gamma alpha 中文"));
    editor->setFocus();
    editor->setCursorPosition(0, 0);
    auto* bar = Main<QWidget>("pnlFind");
    auto* field = Main<QLineEdit>("edtFind");
    QTest::keyClick(editor, Qt::Key_F3); // nothing to find yet: F3 asks for it
    ASSERT_TRUE(bar->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_FALSE(bar->isVisible());
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(field->hasFocus());

    auto selection = [editor] {
        int lineFrom, indexFrom, lineTo, indexTo;
        editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        return std::vector<int>{lineFrom, indexFrom, lineTo, indexTo};
    };
    using Keys = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    QTest::keyClicks(field, "alpha");
    struct Step {
        Keys keys;
        std::vector<int> selected;
    } steps[] = {
        {{Qt::Key_Return, Qt::NoModifier}, {0, 0, 0, 5}},
        {{Qt::Key_F3, Qt::NoModifier}, {1, 0, 1, 5}}, // in any letter case
        {{Qt::Key_Return, Qt::NoModifier}, {1, 12, 1, 17}},
        {{Qt::Key_F3, Qt::NoModifier}, {0, 0, 0, 5}},      // round to the start
        {{Qt::Key_F3, Qt::ShiftModifier}, {1, 12, 1, 17}}, // and back
        {{Qt::Key_Return, Qt::ShiftModifier}, {1, 0, 1, 5}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(field, step.keys.first, step.keys.second);
        EXPECT_EQ(selection(), step.selected)
            << step.keys.first << " to " << step.selected[0] << "," << step.selected[1];
    }
    field->setText(QStringLiteral("中文"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("中文"));
    EXPECT_EQ(Main<QLabel>("lblFind")->text(), QString());

    const auto before = selection();
    field->setText(QStringLiteral("missing"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(Main<QLabel>("lblFind")->text(), QStringLiteral("未找到"));
    EXPECT_EQ(selection(), before);

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(View().Read(), Utf8ToLocal("alpha beta\r\nALPHA gamma alpha 中文")); // finding changes nothing

    // Esc in the view closes the bar too.
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace window_testing

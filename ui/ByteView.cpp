#include "ui/ByteView.h"

#include "core/ViewText.h"
#include "text/CodePage.h"
#include "text/ViewBytes.h"
#include "ui/ViewAccessibility.h"

#include <Qsci/qsciscintilla.h>

#include <QObject>

namespace {

// The margin keeps room for one digit more than the last line number needs.
constexpr int LineNumberSpareDigits = 1;
// Above this many bytes of view text the view has the plain accessible (ui/ViewAccessibility.h)
// and a load announces no text change: QScintilla's accessible counts characters from the start
// of the text at each update of the view, some 15 ms per MiB here.
constexpr size_t AccessibleTextLimitBytes = 512 * 1024;

} // namespace

ByteView::ByteView(QsciScintilla* editor) : editor_(editor) {
    SetUpDocument();
    for (int b = 0; b < 256; ++b) {
        std::string escaped;
        AppendUtf8(escaped, ViewByteBase + static_cast<char32_t>(b));
        const std::string shown = ViewByteRepresentation(static_cast<uint8_t>(b));
        editor_->SendScintilla(QsciScintillaBase::SCI_SETREPRESENTATION, escaped.c_str(), shown.c_str());
    }
    // The lines of the page shown keep their layout: repainting and scrolling within the page
    // measure no text again.
    editor_->SendScintilla(QsciScintillaBase::SCI_SETLAYOUTCACHE, QsciScintillaBase::SC_CACHE_PAGE);
    // Text far from the view is styled while the window is idle, in slices, never all at once
    // for a jump.
    editor_->SendScintilla(QsciScintillaBase::SCI_SETIDLESTYLING,
                           QsciScintillaBase::SC_IDLESTYLING_TOVISIBLE);
    QObject::connect(editor_, &QsciScintilla::linesChanged, editor_, [this] { FitLineNumberMargin(); });
    FitLineNumberMargin();
}

// What belongs to the document rather than to the editor: a new document needs it again.
void ByteView::SetUpDocument() {
    editor_->setUtf8(true);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_CRLF);
    if (!highlighting_)
        editor_->SendScintilla(QsciScintillaBase::SCI_SETLEXER, QsciScintillaBase::SCLEX_NULL);
    else if (editor_->lexer())
        editor_->setLexer(editor_->lexer());
}

void ByteView::Write(std::string_view local) {
    WriteViewText(ViewTextOf(local));
}

void ByteView::WriteViewText(std::string_view utf8) {
    // With wrapping on, Scintilla wraps every line of arriving text at once, which takes minutes
    // for a body of tens of megabytes; switched on afterwards, it wraps the visible lines and
    // the rest while idle.
    const bool wrap = WordWrap();
    if (wrap) SetWordWrap(false);
    editor_->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    editor_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()),
                           utf8.data());
    if (wrap) SetWordWrap(true);
}

void ByteView::Load(std::string_view utf8) {
    const bool large = utf8.size() > AccessibleTextLimitBytes;
    SetPlainAccessible(editor_, large);
    // Each body gets a document of its own, made as large as it needs at once: the last body's
    // memory goes back whole, the undo history starts empty, and a large body's document keeps
    // no style bytes (it is shown without highlighting).
    const long options = large && !highlighting_ ? QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE
                                                 : QsciScintillaBase::SC_DOCUMENTOPTION_DEFAULT;
    const long document =
        editor_->SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT, utf8.size() + 1, options);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
    editor_->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document); // the editor holds it now
    SetUpDocument();
    // Nothing of the load goes into the history.
    editor_->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    // A large text is not announced: QScintilla would copy it twice over to tell of it.
    if (large) editor_->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    WriteViewText(utf8);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, QsciScintillaBase::SC_MODEVENTMASKALL);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    FitLineNumberMargin();
}

std::string ByteView::Read() const {
    auto length = static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto* text =
        static_cast<const char*>(editor_->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!text || length == 0) return {};
    return ViewReadBack(FromViewUtf8(std::string_view(text, length)));
}

void ByteView::ClearAll() {
    Load({});
}

void ByteView::SetWordWrap(bool on) {
    editor_->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

bool ByteView::WordWrap() const {
    return editor_->wrapMode() != QsciScintilla::WrapNone;
}

void ByteView::SetHighlighting(bool on) {
    if (on == highlighting_) return;
    highlighting_ = on;
    // The null lexer styles all text with the default style, at no cost; the editor keeps its
    // HTML lexer object, whose settings are sent again when highlighting comes back.
    SetUpDocument();
}

void ByteView::FitLineNumberMargin() {
    int digits = 1;
    for (int lines = editor_->lines(); lines >= 10; lines /= 10)
        ++digits;
    editor_->setMarginWidth(0, QString(digits + LineNumberSpareDigits, QLatin1Char('9')));
}

#include "ui/ByteView.h"

#include "core/ViewText.h"
#include "text/CodePage.h"
#include "text/ViewBytes.h"

#include <Qsci/qsciscintilla.h>

#include <QObject>

namespace {

// The margin keeps room for one digit more than the last line number needs.
constexpr int LineNumberSpareDigits = 1;

} // namespace

ByteView::ByteView(QsciScintilla* editor) : editor_(editor) {
    editor_->setUtf8(true);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_CRLF);
    for (int b = 0; b < 256; ++b) {
        std::string escaped;
        AppendUtf8(escaped, ViewByteBase + static_cast<char32_t>(b));
        const std::string shown = ViewByteRepresentation(static_cast<uint8_t>(b));
        editor_->SendScintilla(QsciScintillaBase::SCI_SETREPRESENTATION, escaped.c_str(), shown.c_str());
    }
    QObject::connect(editor_, &QsciScintilla::linesChanged, editor_, [this] { FitLineNumberMargin(); });
    FitLineNumberMargin();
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

std::string ByteView::Read() const {
    auto length = static_cast<size_t>(editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto* text =
        static_cast<const char*>(editor_->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!text || length == 0) return {};
    return ViewReadBack(FromViewUtf8(std::string_view(text, length)));
}

void ByteView::ClearAll() {
    editor_->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    editor_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

void ByteView::SetWordWrap(bool on) {
    editor_->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

bool ByteView::WordWrap() const {
    return editor_->wrapMode() != QsciScintilla::WrapNone;
}

void ByteView::FitLineNumberMargin() {
    int digits = 1;
    for (int lines = editor_->lines(); lines >= 10; lines /= 10)
        ++digits;
    editor_->setMarginWidth(0, QString(digits + LineNumberSpareDigits, QLatin1Char('9')));
}

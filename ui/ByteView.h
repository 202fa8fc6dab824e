// The response view's text as local bytes. The QScintilla editor holds UTF-8 in which every byte
// that is no valid local character stands as U+10FE00 + byte (text/ViewBytes.h) and is drawn
// as "xNN"; reading maps those back, so a written body reads back byte for byte apart from its
// line breaks. Text always passes with explicit lengths, never through a NUL-terminated call.
#pragma once

#include <string>
#include <string_view>

class QsciScintilla;

class ByteView {
  public:
    // Sets the editor up for bytes: UTF-8 mode, CR LF line ends, the "xNN" representations.
    explicit ByteView(QsciScintilla* editor);

    // Replaces the text. Line breaks are rewritten first: lines split at CR LF, lone CR and lone
    // LF, joined by CR LF, with no break after the last line. Zero bytes are kept.
    void Write(std::string_view local);

    // Write's second half: text as the view holds it (ViewTextOf in core/ViewText.h, which a
    // worker thread can build) put in. Undo brings back the text it replaced.
    void WriteViewText(std::string_view viewText);

    // A new body, as WriteViewText, but starting an empty undo history: undo never brings back
    // an earlier response, and no earlier text is kept in memory for it.
    void Load(std::string_view viewText);

    // The lines joined by CR LF, no break after the last line; "" for an empty view.
    std::string Read() const;

    // Empties the text, the undo and redo history, and resets the modified flag.
    void ClearAll();

    void SetWordWrap(bool on);
    bool WordWrap() const;

    // HTML highlighting by the editor's lexer, or plain text in the lexer's default style.
    void SetHighlighting(bool on);
    bool Highlighting() const { return highlighting_; }

    QsciScintilla* Editor() const { return editor_; }

  private:
    void SetUpDocument();
    void FitLineNumberMargin();

    QsciScintilla* editor_;
    bool highlighting_ = true;
};

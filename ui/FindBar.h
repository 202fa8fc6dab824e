// Find in the response view: a small bar over the view's top right corner, so that it moves no
// control. Open() puts the focus in its field; Enter finds the next match (Shift+Enter the one
// before), from the end round to the start; Esc closes it and gives the focus back to the view.
// The text is searched in slices, one per turn of the event loop, so that a search through tens
// of megabytes never holds the window.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QTimer>

#include <cstdint>

class QLabel;
class QLineEdit;
class QsciScintilla;
class QToolButton;

class FindBar : public QFrame {
  public:
    explicit FindBar(QsciScintilla* view);

    // Shows the bar with the focus in its field, the field's text selected.
    void Open();
    // Hides the bar; the view gets the focus back.
    void Close();
    // Looks for the next match of the field's text after the selection (or the one before it),
    // selects it and scrolls it into view; when the text is nowhere in the view the selection is
    // kept and lblFind says "未找到". A text of up to one slice is searched at once, a longer
    // one in slices while the window stays live (lblFind says "查找中…"); a new search, or
    // closing the bar, ends the one running.
    void FindNext(bool forward = true);
    bool Searching() const { return slices_.isActive(); }

    QLineEdit* edtFind;
    QLabel* lblFind; // "未找到" while the last search found nothing, "查找中…" while one runs
    QToolButton* btnFindNext;
    QToolButton* btnFindClose;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // One search: the byte ranges of the view's UTF-8 where a match may start, searched in
    // order: from the selection to the end, then from the start round to the selection (both
    // backwards for a search backwards).
    struct Search {
        QByteArray needle;
        bool forward = true;
        intptr_t from = 0; // the selection's end (forwards) or start (backwards)
        intptr_t next = 0; // where the next slice begins (forwards) or ends (backwards)
        bool wrapped = false;
    };

    void KeepInCorner();
    // Searches one slice; true when the search has ended (found, or nowhere).
    bool SearchSlice();
    bool SearchRange(intptr_t start, intptr_t end);
    void Show(intptr_t start, intptr_t end);

    QsciScintilla* view_;
    Search search_;
    QTimer slices_;
};

// Find in the response view: a small bar over the view's top right corner, so that it moves no
// control. Open() puts the focus in its field; Enter finds the next match (Shift+Enter the one
// before), from the end round to the start; Esc closes it and gives the focus back to the view.
#pragma once

#include <QFrame>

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
    // Selects the next match of the field's text after the selection (or the one before it) and
    // scrolls it into view; false, and the selection kept, when the text is nowhere in the view.
    bool FindNext(bool forward = true);

    QLineEdit* edtFind;
    QLabel* lblFind; // "未找到" while the last search found nothing
    QToolButton* btnFindNext;
    QToolButton* btnFindClose;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void KeepInCorner();

    QsciScintilla* view_;
};

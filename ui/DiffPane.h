// Two texts side by side as a line diff (core/LineDiff.h): one row per line pair, a blank filler
// where a side has no line, changed rows marked yellow on both sides, removed lines red on the
// left, added lines green on the right, each side numbered with its own line numbers. Both sides
// scroll together. Bytes that are no character show as "xNN", as in the response view.
#pragma once

#include "core/LineDiff.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class ByteView;
class QsciScintilla;

// What a pane shows, built off the window thread: each side's text with filler lines, and per row
// its kind and each side's line number (0 for a filler).
struct DiffPaneText {
    std::string left, right; // the view's UTF-8 (text/ViewBytes.h), rows joined by CR LF
    std::vector<DiffRow::Kind> kinds;
    std::vector<int64_t> leftNumbers, rightNumbers;
    std::vector<size_t> changes; // rows where a run of changes begins
    size_t changed = 0, removed = 0, added = 0;
};

// The pane text for two local texts.
DiffPaneText MakeDiffPaneText(std::string_view left, std::string_view right);

class DiffPane : public QWidget {
  public:
    // Marker numbers of the row kinds, for whoever reads the editors' markers.
    enum Marker { ChangedMarker = 1, RemovedMarker = 2, AddedMarker = 3, FillerMarker = 4 };

    explicit DiffPane(QWidget* parent);
    ~DiffPane() override;

    void Show(const DiffPaneText& text);
    int ChangeCount() const { return static_cast<int>(changes_.size()); }
    // Brings change `index` (from 0) to the top of both sides, with the cursor on its first row.
    void GoToChange(int index);
    int CurrentChange() const { return current_; }

    QsciScintilla* edtLeft;
    QsciScintilla* edtRight;

  private:
    void SetUpEditor(QsciScintilla* editor);
    void MarkRows(const DiffPaneText& text);
    void NumberVisibleRows();

    std::unique_ptr<ByteView> leftView_, rightView_;
    std::vector<size_t> changes_;
    std::vector<int64_t> leftNumbers_, rightNumbers_; // each row's line number on each side, 0 for none
    std::vector<bool> numbered_;                      // rows whose margins are set
    int current_ = -1;
    bool syncing_ = false;
};

#include "ui/DiffPane.h"

#include "text/ViewBytes.h"
#include "ui/ByteView.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

// Rows shown above a change that "next change" brings up, so that it is read in its context.
constexpr int ContextRows = 3;
const QColor ChangedColour(255, 240, 170);
const QColor RemovedColour(255, 210, 210);
const QColor AddedColour(210, 245, 210);
const QColor FillerColour(236, 236, 236);

// Rows are joined by CR LF; a filler row is an empty line.
void AppendRow(std::string& text, bool first, const std::vector<std::string_view>& lines, int64_t line) {
    if (!first) text += "\r\n";
    if (line >= 0) text += lines[static_cast<size_t>(line)];
}

} // namespace

DiffPaneText MakeDiffPaneText(std::string_view left, std::string_view right) {
    const LineDiff diff = DiffLines(left, right);
    DiffPaneText text;
    text.kinds.reserve(diff.rows.size());
    // Each side is joined as local text and turned into the view's form in one go: lines hold
    // no line breaks, so that is the same as turning each line, and far quicker.
    std::string leftRows, rightRows;
    leftRows.reserve(left.size() + diff.rows.size() * 2);
    rightRows.reserve(right.size() + diff.rows.size() * 2);
    for (const DiffRow& row : diff.rows) {
        const bool first = text.kinds.empty();
        AppendRow(leftRows, first, diff.left, row.left);
        AppendRow(rightRows, first, diff.right, row.right);
        text.kinds.push_back(row.kind);
        text.leftNumbers.push_back(row.left + 1);
        text.rightNumbers.push_back(row.right + 1);
    }
    text.left = ToViewUtf8(leftRows);
    text.right = ToViewUtf8(rightRows);
    text.changes = diff.changes;
    text.changed = diff.changed;
    text.removed = diff.removed;
    text.added = diff.added;
    return text;
}

DiffPane::DiffPane(QWidget* parent) : QWidget(parent) {
    edtLeft = new QsciScintilla(this);
    edtLeft->setObjectName("edtDiffLeft");
    edtRight = new QsciScintilla(this);
    edtRight->setObjectName("edtDiffRight");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edtLeft);
    layout->addWidget(edtRight);
    SetUpEditor(edtLeft);
    SetUpEditor(edtRight);
    leftView_ = std::make_unique<ByteView>(edtLeft);
    rightView_ = std::make_unique<ByteView>(edtRight);
    // Both sides scroll as one: rows stay side by side.
    for (auto [from, to] : {std::pair(edtLeft, edtRight), std::pair(edtRight, edtLeft)}) {
        for (auto bars : {std::pair(from->verticalScrollBar(), to->verticalScrollBar()),
                          std::pair(from->horizontalScrollBar(), to->horizontalScrollBar())}) {
            connect(bars.first, &QScrollBar::valueChanged, this, [this, target = bars.second](int value) {
                if (syncing_) return;
                syncing_ = true;
                target->setValue(value);
                syncing_ = false;
            });
        }
        // Scrolled, resized or moved by keys: the rows now on screen get their numbers.
        connect(from, &QsciScintillaBase::SCN_UPDATEUI, this, [this] { NumberVisibleRows(); });
    }
}

DiffPane::~DiffPane() = default;

void DiffPane::SetUpEditor(QsciScintilla* editor) {
    editor->setReadOnly(true);
    editor->setWrapMode(QsciScintilla::WrapNone); // a wrapped row would push its neighbours out of line
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setMarginType(0, QsciScintilla::TextMargin);
    editor->setMarginWidth(1, 0);
    const std::pair<Marker, QColor> markers[] = {{ChangedMarker, ChangedColour},
                                                 {RemovedMarker, RemovedColour},
                                                 {AddedMarker, AddedColour},
                                                 {FillerMarker, FillerColour}};
    for (const auto& [marker, colour] : markers) {
        editor->markerDefine(QsciScintilla::Background, marker);
        editor->setMarkerBackgroundColor(colour, marker);
    }
}

void DiffPane::Show(const DiffPaneText& text) {
    // Scintilla takes no text into a read-only editor, from the program either.
    for (QsciScintilla* editor : {edtLeft, edtRight})
        editor->setReadOnly(false);
    leftView_->WriteViewText(text.left);
    rightView_->WriteViewText(text.right);
    for (QsciScintilla* editor : {edtLeft, edtRight})
        editor->setReadOnly(true);
    MarkRows(text);
    leftNumbers_ = text.leftNumbers;
    rightNumbers_ = text.rightNumbers;
    numbered_.assign(text.kinds.size(), false);
    for (auto [editor, numbers] : {std::pair(edtLeft, &leftNumbers_), std::pair(edtRight, &rightNumbers_)}) {
        editor->clearMarginText();
        const int64_t largest =
            numbers->empty() ? 1 : std::max<int64_t>(1, *std::max_element(numbers->begin(), numbers->end()));
        editor->setMarginWidth(0, QString::number(largest * 10 + 9));
    }
    NumberVisibleRows();
    changes_ = text.changes;
    current_ = -1;
    if (!changes_.empty()) GoToChange(0);
}

void DiffPane::MarkRows(const DiffPaneText& text) {
    edtLeft->markerDeleteAll();
    edtRight->markerDeleteAll();
    for (size_t row = 0; row < text.kinds.size(); ++row) {
        const int line = static_cast<int>(row);
        switch (text.kinds[row]) {
        case DiffRow::Kind::Same:
            break;
        case DiffRow::Kind::Changed:
            edtLeft->markerAdd(line, ChangedMarker);
            edtRight->markerAdd(line, ChangedMarker);
            break;
        case DiffRow::Kind::Removed:
            edtLeft->markerAdd(line, RemovedMarker);
            edtRight->markerAdd(line, FillerMarker);
            break;
        case DiffRow::Kind::Added:
            edtLeft->markerAdd(line, FillerMarker);
            edtRight->markerAdd(line, AddedMarker);
            break;
        }
    }
}

// Numbers only the rows on screen (and a screen's worth around them), as they come into view:
// tens of thousands of margin texts set at once would hold the window for a noticeable moment.
void DiffPane::NumberVisibleRows() {
    const int first = edtLeft->firstVisibleLine();
    const int shown = static_cast<int>(edtLeft->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    const size_t from = static_cast<size_t>(std::max(0, first - shown));
    const size_t to = std::min(numbered_.size(), static_cast<size_t>(first + 2 * shown + 1));
    char digits[24];
    for (size_t row = from; row < to; ++row) {
        if (numbered_[row]) continue;
        numbered_[row] = true;
        for (auto [editor, numbers] :
             {std::pair(edtLeft, &leftNumbers_), std::pair(edtRight, &rightNumbers_)}) {
            if ((*numbers)[row] <= 0) continue; // a filler has no number on its side
            std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>((*numbers)[row]));
            editor->SendScintilla(QsciScintillaBase::SCI_MARGINSETTEXT, static_cast<uintptr_t>(row), digits);
            editor->SendScintilla(QsciScintillaBase::SCI_MARGINSETSTYLE, static_cast<uintptr_t>(row),
                                  static_cast<long>(QsciScintillaBase::STYLE_LINENUMBER));
        }
    }
}

void DiffPane::GoToChange(int index) {
    if (index < 0 || index >= ChangeCount()) return;
    current_ = index;
    const int row = static_cast<int>(changes_[static_cast<size_t>(index)]);
    for (QsciScintilla* editor : {edtLeft, edtRight}) {
        editor->setCursorPosition(row, 0);
        editor->setFirstVisibleLine(std::max(0, row - ContextRows));
    }
}

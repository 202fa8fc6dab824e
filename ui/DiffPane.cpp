#include "ui/DiffPane.h"

#include "text/ViewBytes.h"
#include "ui/ByteView.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>

#include <algorithm>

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
    if (line >= 0) text += ToViewUtf8(lines[static_cast<size_t>(line)]);
}

} // namespace

DiffPaneText MakeDiffPaneText(std::string_view left, std::string_view right) {
    const LineDiff diff = DiffLines(left, right);
    DiffPaneText text;
    text.kinds.reserve(diff.rows.size());
    for (const DiffRow& row : diff.rows) {
        const bool first = text.kinds.empty();
        AppendRow(text.left, first, diff.left, row.left);
        AppendRow(text.right, first, diff.right, row.right);
        text.kinds.push_back(row.kind);
        text.leftNumbers.push_back(row.left + 1);
        text.rightNumbers.push_back(row.right + 1);
    }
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
    Number(edtLeft, text.leftNumbers);
    Number(edtRight, text.rightNumbers);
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

void DiffPane::Number(QsciScintilla* editor, const std::vector<int64_t>& numbers) {
    editor->clearMarginText();
    int64_t largest = 1;
    for (size_t row = 0; row < numbers.size(); ++row) {
        if (numbers[row] <= 0) continue; // a filler has no number on its side
        editor->setMarginText(static_cast<int>(row), QString::number(numbers[row]),
                              QsciScintillaBase::STYLE_LINENUMBER);
        largest = std::max(largest, numbers[row]);
    }
    editor->setMarginWidth(0, QString::number(largest * 10 + 9));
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

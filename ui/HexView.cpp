/*
 * Paints a window of rows from a byte sequence as hex text, making the text of a row only when it
 * is asked for. The vertical scroll bar's value is the index of the first row shown and the only
 * record of the position. SetBytes and resizeEvent recompute the scroll ranges; paintEvent then
 * turns the bar's value into rows through RowText, and key presses merely move the bar.
 */
#include "ui/HexView.h"

#include "text/HexDump.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <string>

namespace {

constexpr int FontPoints = 10;
// Space left of the offsets and between rows, in pixels.
constexpr int LeftMargin = 6;
constexpr int RowSpacing = 2;
// The scroll bar counts rows in an int: a body of up to 32 GiB.
constexpr qint64 MaxRows = std::numeric_limits<int>::max();

} // namespace

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName("hexView");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(FontPoints);
    setFont(font);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

void HexView::SetBytes(std::string_view bytes) {
    bytes_ = bytes;
    offsetDigits_ = HexOffsetDigits(bytes.size());
    // Without this, a new body longer than the old position would open somewhere in its middle.
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

qint64 HexView::RowCount() const {
    return std::min<qint64>(static_cast<qint64>(HexRowCount(bytes_.size())), MaxRows);
}

qint64 HexView::FirstVisibleRow() const {
    return verticalScrollBar()->value();
}

int HexView::RowHeight() const {
    return fontMetrics().height() + RowSpacing;
}

// The column heads stay at the top while the rows scroll under them.
int HexView::HeaderHeight() const {
    // One spacing more than a row: the painted band is a row high, and the rest is a gap above the
    // first row.
    return RowHeight() + RowSpacing;
}

// Rounds up, to count a row cut off at the bottom. With rows of 18 pixels and a viewport of 120,
// the header takes 20 and the other 100 hold (100 + 17) / 18 = 6 rows, the last in part.
int HexView::VisibleRows() const {
    return std::max(1, (viewport()->height() - HeaderHeight() + RowHeight() - 1) / RowHeight());
}

QString HexView::RowText(qint64 row) const {
    const auto offset = static_cast<uint64_t>(row) * HexRowBytes;
    // Tested before substr, which throws when the offset lies past the end. On the last row substr
    // returns just the bytes that are left.
    if (row < 0 || offset >= bytes_.size()) return {};
    return QString::fromLatin1(HexDumpRow(bytes_.substr(offset, HexRowBytes), offset, offsetDigits_));
}

void HexView::UpdateScrollBars() {
    // Rounds down, unlike VisibleRows, so that the last row can be scrolled fully into view. With
    // 100 rows and 5 full ones the maximum is 95, which shows rows 95 to 99.
    const int fullRows = std::max(1, (viewport()->height() - HeaderHeight()) / RowHeight());
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(fullRows);
    vertical->setRange(0, static_cast<int>(std::max<qint64>(0, RowCount() - fullRows)));
    // A full row is the widest line (the font is monospaced).
    const auto rowLength =
        static_cast<int>(HexDumpRow(std::string(HexRowBytes, ' '), 0, offsetDigits_).size());
    const int width = LeftMargin + fontMetrics().horizontalAdvance(QString(rowLength, QLatin1Char('0')));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, width + LeftMargin - viewport()->width()));
}

void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void HexView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const int x = LeftMargin - horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent();
    const qint64 first = FirstVisibleRow();
    // One past the last row to paint, so a short body ends the loop early.
    const qint64 last = std::min(RowCount(), first + VisibleRows());
    painter.setPen(palette().color(QPalette::Text));
    for (qint64 row = first; row < last; ++row)
        painter.drawText(x, HeaderHeight() + static_cast<int>(row - first) * RowHeight() + ascent,
                         RowText(row));
    // Painted after the rows, so the band covers whatever reaches into it. It spans the viewport
    // however far the view is scrolled sideways, while the heads drawn on it use the rows' x and
    // stay above their columns.
    painter.fillRect(QRect(0, 0, viewport()->width(), HeaderHeight() - RowSpacing),
                     palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(x, ascent + RowSpacing / 2, QString::fromLatin1(HexDumpHeader(offsetDigits_)));
}

void HexView::keyPressEvent(QKeyEvent* event) {
    // There is no caret: Home and End go to the first and last rows, with Ctrl or without.
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        // Left and Right, among others, go to the base class, which also decides whether the event
        // is accepted; hence the return before accept().
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

/*
 * Draws a submission's requests as rows of coloured bars and answers pointing and clicking on
 * them. SetRequests stores the phases and LayOut turns them into bars_ for the present chart
 * width; painting and tooltips index both lists by the same row, so the two must change together.
 * BarRect serves the painting and the tooltip alike, which keeps them in agreement. A click only
 * reports its row through onRowClicked; the mark moves when SetCurrent is called.
 */
#include "ui/TimingView.h"

#include "core/TimingText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <array>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr int Margin = 6;
constexpr int RowHeight = 18;
constexpr int BarHeight = 12;
constexpr int LabelWidth = 22; // the request's number
constexpr int TotalWidth = 76; // its total, "1530 ms", right of the bars
constexpr int LegendHeight = 22;
constexpr int SwatchSize = 10;
// A phase of a few microseconds beside one of seconds still shows, and can be pointed at.
constexpr int MinPhaseWidth = 3;
constexpr int MinChartWidth = 120;
constexpr int CurrentRowAlpha = 50; // the chosen request's row: a tint of the selection colour
constexpr int TrackDarker = 108;    // the empty track a little darker than the window

struct PhaseLook {
    const char* name;
    QColor colour;
};

// Dark enough to stand out on a light window, and apart from one another in hue and lightness.
const std::array<PhaseLook, 5> Looks = {{
    {"DNS", QColor(0x1f, 0x8a, 0x94)},        // teal
    {"连接", QColor(0xe0, 0x7b, 0x2c)},       // orange
    {"TLS", QColor(0x9b, 0x59, 0xd0)},        // purple
    {"等待首字节", QColor(0x2e, 0x9e, 0x4f)}, // green
    {"接收", QColor(0x2f, 0x6f, 0xd6)},       // blue
}};

const PhaseLook& LookOf(TimingPhase phase) {
    // The phase's value is the index, so Looks must list its entries in the order of TimingPhase.
    return Looks[static_cast<size_t>(phase)];
}

int64_t EndOf(const std::vector<PhaseSpan>& spans) {
    // The end of the last span stands for the request's total, so the spans must come in time
    // order; none give 0.
    return spans.empty() ? 0 : spans.back().toUs;
}

} // namespace

QString MillisecondsLabel(int64_t us) {
    const std::optional<std::string> ms = MillisecondsText(us);
    return ms ? QString::fromStdString(*ms) + QStringLiteral(" ms") : QStringLiteral("—");
}

QColor PhaseColour(TimingPhase phase) {
    return LookOf(phase).colour;
}

TimingView::TimingView(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlTimings");
    // The height follows from the number of rows through sizeHint, so a layout may stretch only
    // the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimingView::SetRequests(std::vector<std::vector<PhaseSpan>> requests) {
    requests_ = std::move(requests);
    // A row chosen in the old list means nothing in the new one.
    current_ = -1;
    LayOut();
    // The row count sets the preferred height, so the layout must ask for it again; update() only
    // repaints.
    updateGeometry();
    update();
}

void TimingView::SetCurrent(int row) {
    // The row is not checked: -1 or a row past the end matches no painted row, so none is marked.
    current_ = row;
    update();
}

QRect TimingView::ChartArea() const {
    const int left = Margin + LabelWidth;
    // Number, total and margins take 110 pixels: a widget 400 wide leaves 290 for the bars, while
    // one 200 wide still gets 120 instead of 90.
    const int width = std::max(MinChartWidth, this->width() - left - TotalWidth - Margin);
    return QRect(left, Margin, width, static_cast<int>(requests_.size()) * RowHeight);
}

int TimingView::RowTop(int row) const {
    return Margin + row * RowHeight;
}

int TimingView::RowAt(QPoint point) const {
    // Integer division drops towards zero, so without this test a y of 1 to 5 would count as row
    // 0. Past it, 6 to 23 is row 0 and 24 begins row 1.
    if (point.y() < Margin) return -1;
    const int row = (point.y() - Margin) / RowHeight;
    return row < static_cast<int>(requests_.size()) ? row : -1;
}

void TimingView::LayOut() {
    // The bars fit one chart width only, hence the call from resizeEvent as well as from
    // SetRequests.
    bars_ = LayOutTimingChart(requests_, ChartArea().width(), MinPhaseWidth);
}

QRect TimingView::BarRect(int row, int index) const {
    // With at(), a row or index outside the laid-out bars throws std::out_of_range.
    const PhaseBar& bar = bars_.at(static_cast<size_t>(row)).at(static_cast<size_t>(index));
    return QRect(ChartArea().left() + bar.x, RowTop(row) + (RowHeight - BarHeight) / 2, bar.width, BarHeight);
}

QString TimingView::ToolTipAt(QPoint point) const {
    const int row = RowAt(point);
    if (row < 0) return QString();
    const std::vector<PhaseBar>& bars = bars_[static_cast<size_t>(row)];
    for (size_t i = 0; i < bars.size(); ++i) {
        // The hit area is the whole row's height, so that a sliver is easy to point at.
        const QRect bar = BarRect(row, static_cast<int>(i));
        // right() is the last pixel inside, so a bar 3 wide at x 40 is hit at 40, 41 and 42.
        if (point.x() < bar.left() || point.x() > bar.right()) continue;
        const PhaseSpan& span = bars[i].span;
        return QStringLiteral("请求 %1 · %2: %3\n从 %4 到 %5")
            .arg(row + 1)
            .arg(QString::fromUtf8(LookOf(span.phase).name), MillisecondsLabel(span.toUs - span.fromUs),
                 MillisecondsLabel(span.fromUs), MillisecondsLabel(span.toUs));
    }
    // Between the bars, and beside them over the number or the total, the row as a whole answers.
    return QStringLiteral("请求 %1 · 总计 %2")
        .arg(row + 1)
        .arg(MillisecondsLabel(EndOf(requests_[static_cast<size_t>(row)])));
}

bool TimingView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TimingView::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    // Calling an empty std::function would throw, so the handler is tested first; without one the
    // click chooses nothing.
    if (row >= 0 && onRowClicked) onRowClicked(row);
    QWidget::mousePressEvent(event);
}

void TimingView::resizeEvent(QResizeEvent* event) {
    LayOut();
    QWidget::resizeEvent(event);
}

QSize TimingView::sizeHint() const {
    const int rows = static_cast<int>(requests_.size());
    return QSize(Margin + LabelWidth + MinChartWidth * 3 + TotalWidth + Margin,
                 Margin + rows * RowHeight + LegendHeight + Margin);
}

QSize TimingView::minimumSizeHint() const {
    return QSize(Margin + LabelWidth + MinChartWidth + TotalWidth + Margin, sizeHint().height());
}

// Painted from back to front: the tint of the chosen row, the track over it, then the bars on the
// track.
void TimingView::PaintRow(QPainter& painter, int row) const {
    const QRect line(0, RowTop(row), width(), RowHeight);
    if (row == current_) {
        QColor marked = palette().color(QPalette::Highlight);
        marked.setAlpha(CurrentRowAlpha);
        painter.fillRect(line, marked);
    }
    // The whole submission's span behind each row, so that a request's place in it shows.
    const QRect chart = ChartArea();
    painter.fillRect(QRect(chart.left(), line.top() + (RowHeight - BarHeight) / 2, chart.width(), BarHeight),
                     palette().color(QPalette::Window).darker(TrackDarker));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(Margin, line.top(), LabelWidth - 4, RowHeight), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(row + 1));
    const std::vector<PhaseBar>& bars = bars_[static_cast<size_t>(row)];
    for (size_t i = 0; i < bars.size(); ++i)
        painter.fillRect(BarRect(row, static_cast<int>(i)), PhaseColour(bars[i].span.phase));
    painter.drawText(QRect(ChartArea().right() + 6, line.top(), TotalWidth - 6, RowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     MillisecondsLabel(EndOf(requests_[static_cast<size_t>(row)])));
}

// The phases' colours and names, and the submission's whole time at the right.
void TimingView::PaintLegend(QPainter& painter) const {
    // bottom() is the last pixel line inside the chart, so one more is the first line below the
    // rows.
    const int top = ChartArea().bottom() + 1 + (LegendHeight - SwatchSize) / 2;
    const QFontMetrics metrics = fontMetrics();
    int x = Margin + LabelWidth;
    for (const PhaseLook& look : Looks) {
        painter.fillRect(QRect(x, top, SwatchSize, SwatchSize), look.colour);
        x += SwatchSize + 4;
        const QString name = QString::fromUtf8(look.name);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(x, top + SwatchSize - 1), name);
        x += metrics.horizontalAdvance(name) + 14;
    }
    // Each addend is capped at the room left below the largest int64_t; once the sum has reached
    // it the room is 0, so it stays there instead of overflowing.
    int64_t whole = 0;
    for (const std::vector<PhaseSpan>& spans : requests_) // a damaged stored record may hold any count
        whole = std::min(std::numeric_limits<int64_t>::max() - whole, EndOf(spans)) + whole;
    const QString total = QStringLiteral("全部请求 %1").arg(MillisecondsLabel(whole));
    painter.drawText(QRect(x, top - 4, width() - Margin - x, SwatchSize + 8),
                     Qt::AlignRight | Qt::AlignVCenter, total);
}

void TimingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int row = 0; row < static_cast<int>(requests_.size()); ++row)
        PaintRow(painter, row);
    PaintLegend(painter);
}

#include "ui/ProgressStatus.h"

#include "core/SizeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace {

// The bar counts in thousandths: a Qt progress bar holds an int, and a body may pass 2 GB.
constexpr int BarSteps = 1000;
constexpr int BarWidth = 100;
constexpr int Spacing = 4;

// The label and the bar side by side, in one panel that gives up its width when the status bar
// is crowded (the last response's notes, a long status) rather than making the window wider: the
// label's text is then cut with "…", and what does not fit is cut off at the panel's edge.
class ShrinkingPanel : public QWidget {
  public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }
};

class ElidingLabel : public QLabel {
  public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString ProgressStatusText(const TransferProgress::Snapshot& s, std::optional<double> rate) {
    QStringList parts;
    if (s.hop > 1) parts << QStringLiteral("第 %1 跳").arg(s.hop);
    if (s.headReceived) {
        QString received = QStringLiteral("已接收 %1").arg(Qt8(SizeText(s.received)));
        if (s.announced) received += QStringLiteral(" / %1").arg(Qt8(SizeText(*s.announced)));
        parts << received;
        if (s.bodyEnded)
            parts << QStringLiteral("接收完毕，处理中");
        else if (rate)
            parts << Qt8(RateText(*rate));
    }
    return parts.join(QStringLiteral(" · "));
}

ProgressStatus::ProgressStatus(QStatusBar* bar, int index, int height, QObject* parent)
    : QObject(parent), panel_(new ShrinkingPanel(bar)), label_(new ElidingLabel(panel_)),
      bar_(new QProgressBar(panel_)), ticker_(new QTimer(this)) {
    panel_->setObjectName("stat1ProgressPanel");
    label_->setObjectName("stat1Progress");
    label_->setToolTip(QStringLiteral("已收到的响应体字节数；压缩的响应体按压缩后的大小计"));
    bar_->setObjectName("stat1ProgressBar");
    bar_->setFixedWidth(BarWidth);
    // No taller than the panels' text, so that the bar keeps its height and nothing above moves.
    bar_->setMaximumHeight(height);
    auto* layout = new QHBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing);
    layout->addWidget(label_, 1);
    layout->addWidget(bar_);
    bar->insertPermanentWidget(index, panel_);
    panel_->hide();
    ticker_->setInterval(TickMs);
    connect(ticker_, &QTimer::timeout, this, &ProgressStatus::Show);
}

void ProgressStatus::Watch(const TransferProgress* progress) {
    progress_ = progress;
    rate_ = TransferRate();
    ticker_->start();
}

void ProgressStatus::Finish() {
    ticker_->stop();
    progress_ = nullptr;
    panel_->hide();
}

void ProgressStatus::Show() {
    if (!progress_) return;
    const TransferProgress::Snapshot s = progress_->Read();
    if (s.headReceived) rate_.Add(s.hop, s.received, TransferRate::Clock::now());
    const QString text = ProgressStatusText(s, s.headReceived ? rate_.BytesPerSecond() : std::nullopt);
    label_->setText(text);
    panel_->setVisible(!text.isEmpty());
    bar_->setVisible(s.headReceived);
    if (!s.headReceived) return;
    if (!s.announced && !s.bodyEnded) {
        bar_->setRange(0, 0); // busy: the length is not known
        return;
    }
    const uint64_t total = s.announced.value_or(s.received);
    const double part = s.bodyEnded || total == 0 ? 1.0 : std::min(1.0, double(s.received) / double(total));
    bar_->setRange(0, BarSteps);
    bar_->setValue(static_cast<int>(part * BarSteps));
}

#include "ui/ProgressStatus.h"

#include "core/SizeText.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace {

// The bar counts in thousandths: a Qt progress bar holds an int, and a body may pass 2 GB.
constexpr int BarSteps = 1000;
constexpr int BarWidth = 120;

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
    : QObject(parent), label_(new QLabel(bar)), bar_(new QProgressBar(bar)), ticker_(new QTimer(this)) {
    label_->setObjectName("stat1Progress");
    label_->setToolTip(QStringLiteral("已收到的响应体字节数；压缩的响应体按压缩后的大小计"));
    bar_->setObjectName("stat1ProgressBar");
    bar_->setFixedWidth(BarWidth);
    // No taller than the panels' text, so that the bar keeps its height and nothing above moves.
    bar_->setMaximumHeight(height);
    bar_->setTextVisible(true);
    bar->insertPermanentWidget(index, label_);
    bar->insertPermanentWidget(index + 1, bar_);
    label_->hide();
    bar_->hide();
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
    label_->hide();
    bar_->hide();
}

void ProgressStatus::Show() {
    if (!progress_) return;
    const TransferProgress::Snapshot s = progress_->Read();
    if (s.headReceived) rate_.Add(s.hop, s.received, TransferRate::Clock::now());
    const QString text = ProgressStatusText(s, s.headReceived ? rate_.BytesPerSecond() : std::nullopt);
    label_->setText(text);
    label_->setVisible(!text.isEmpty());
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

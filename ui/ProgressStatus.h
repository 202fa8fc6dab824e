// The status bar's account of a body arriving: the bytes so far, of how many when the response
// announced a length (with a progress bar, or a busy bar when it announced none), the rate, and
// the request of a redirect chain that is running ("第 2 跳"). A timer on the window thread reads
// the submission's progress a few times a second; the transfer never signals the window itself,
// so a body arrives as fast with the panel shown as without.
#pragma once

#include "core/TransferRate.h"
#include "engine/TransferProgress.h"

#include <QObject>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;
class QWidget;

// The label's text: "第 2 跳 · 已接收 45.2 MB / 524.3 MB · 20.1 MB/s", the hop alone before a
// redirect's response has come (nothing for the first request), and "接收完毕，处理中" in place of
// the rate once the whole body came, while it is decoded and shown.
QString ProgressStatusText(const TransferProgress::Snapshot& s, std::optional<double> bytesPerSecond);

class ProgressStatus : public QObject {
    Q_OBJECT

  public:
    // How often the figures move.
    static constexpr int TickMs = 250;

    // Its label and bar go into `bar` at `index`, hidden until there is something to show.
    ProgressStatus(QStatusBar* bar, int index, int height, QObject* parent);

    // Shows `progress` (which outlives the watch) from now on.
    void Watch(const TransferProgress* progress);
    // Stops, and hides the label and the bar: the status bar is as it was before the submission.
    void Finish();

  private:
    void Show();

    QWidget* panel_;
    QLabel* label_;
    QProgressBar* bar_;
    QTimer* ticker_;
    const TransferProgress* progress_ = nullptr;
    TransferRate rate_;
};

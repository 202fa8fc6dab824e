// The exchange record of the last submission, in a tool window of the main window: a picture of
// where the time went in each request (TimingView), its requests (the first and every redirect
// hop) in a list and, for the one chosen, the request head as sent, the response head as received,
// the peer, the TLS facts and the timings. Two buttons copy the first request to the clipboard as
// a curl or a wendrop-cli command line.
#pragma once

#include "core/Submission.h"
#include "engine/Exchange.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TimingView;

class ExchangeWindow : public QWidget {
  public:
    explicit ExchangeWindow(QWidget* mainWindow);

    // The record of a finished submission and the settings it ran with; `failure` is why it
    // failed in words with the code ("无法连接 (12029)"), empty when it did not. The last request
    // of a failed submission is the one that failed.
    void SetRecord(const SubmissionSettings& settings, std::vector<HttpExchange> exchanges,
                   const QString& failure = QString());
    // A submission is running: the window says that what it shows is the previous one's record.
    void ShowRunning();
    // The result of that submission and when it began, for 导出 HAR... (ExchangeWindowHar.cpp);
    // `wholeBodySize` as HarSubmission has it (a history entry that kept only its body's start).
    // `body` gives the body as received when `result` no longer holds it.
    using BodySource = std::function<std::string_view()>;
    void SetResult(std::shared_ptr<const SubmissionResult> result,
                   std::chrono::system_clock::time_point started, uint64_t wholeBodySize = 0,
                   BodySource body = {});
    // Shows the window and brings it to the front; the first time centred over the main window.
    void ShowAndRaise();

    void btnCopyCurlClick();
    void btnCopyCliClick();
    // Asks for a file and writes the submission there as HAR 1.2, every hop an entry.
    void btnExportHarClick();

    TimingView* pnlTimings; // the requests' phases to scale, one row each; hidden while there are none
    QListWidget* lstHops;
    QPlainTextEdit* mmoExchange;
    QPushButton* btnCopyCurl;
    QPushButton* btnCopyCli;
    QPushButton* btnExportHar;
    QLabel* lblCopied;
    QLabel* lblState; // while a submission runs: that the record shown is the previous one

  private:
    void ShowHop(int row);
    // The last request of a failed submission.
    bool FailedHop(int row) const;

    QWidget* mainWindow_;
    bool shownBefore_ = false;
    bool submitted_ = false;
    SubmissionSettings settings_;
    std::vector<HttpExchange> exchanges_;
    QString failure_;
    std::shared_ptr<const SubmissionResult> result_;
    std::chrono::system_clock::time_point started_;
    uint64_t wholeBodySize_ = 0;
    BodySource body_;
};

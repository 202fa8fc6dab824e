// The exchange record's 导出 HAR...: the last submission written as a HAR 1.2 file, through the
// same core writer wendrop-cli's --har uses.
#include "ui/ExchangeWindow.h"

#include "core/HarWrite.h"
#include "ui/Dialogs.h"

#include <QLabel>
#include <QPushButton>

#include <cstring>

// An empty `body` also replaces the source kept from the submission before. A null result, or one
// without exchanges, disables the export button.
void ExchangeWindow::SetResult(std::shared_ptr<const SubmissionResult> result,
                               std::chrono::system_clock::time_point started, uint64_t wholeBodySize,
                               BodySource body) {
    result_ = std::move(result);
    body_ = std::move(body);
    started_ = started;
    wholeBodySize_ = wholeBodySize;
    btnExportHar->setEnabled(result_ && !result_->exchanges.empty());
}

void ExchangeWindow::btnExportHarClick() {
    if (!result_ || result_->exchanges.empty()) return;
    const std::optional<QString> path =
        Dialogs::AskFileName({this, QStringLiteral("导出 HAR"), QStringLiteral("HAR 文件 (*.har)"),
                              QStringLiteral("wendrop.har"), true, QStringLiteral("har")});
    if (!path) return;
    // The settings come from SetRecord and the rest from SetResult, so both calls must be about
    // the same submission or the file would mix two.
    HarSubmission submission{settings_, *result_, started_, wholeBodySize_};
    // The source is asked only now, at export, so whatever it reads from must live as long as this
    // window may call it.
    if (body_) submission.body = body_();
    // Zero means written; otherwise the value is an errno code, put into words by strerror.
    const int error = WriteHarFile(path->toStdString(), {submission});
    if (error != 0) {
        Dialogs::ShowMessage(
            {this, QStringLiteral("导出 HAR"),
             QStringLiteral("无法写入 %1：%2").arg(*path, QString::fromLocal8Bit(std::strerror(error))),
             Dialogs::Icon::Error});
        return;
    }
    lblCopied->setText(QStringLiteral("已导出 HAR：%1").arg(*path));
}

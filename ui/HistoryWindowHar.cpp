// The history window's 导出 HAR...: the selected entries written as one HAR 1.2 file, through the
// same core writer as the exchange record's export and wendrop-cli's --har.
#include "ui/HistoryWindow.h"

#include "core/HarWrite.h"
#include "ui/Dialogs.h"

#include <QLabel>

#include <cstring>

void HistoryWindow::btnExportHarClick() {
    const std::vector<int64_t> ids = SelectedIds();
    if (ids.empty()) return;
    const QString caption = QStringLiteral("导出 HAR");
    const std::optional<QString> path =
        Dialogs::AskFileName({this, caption, QStringLiteral("HAR 文件 (*.har)"),
                              QStringLiteral("wendrop-history.har"), true, QStringLiteral("har")});
    if (!path) return;
    // The list is newest first; a HAR file lists its requests in the order they were made.
    std::vector<std::shared_ptr<const HistoryEntry>> entries;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        std::shared_ptr<const HistoryEntry> entry = Load(*id);
        if (!entry) return; // Load has said why; nothing is written
        entries.push_back(std::move(entry));
    }
    std::vector<HarSubmission> submissions;
    submissions.reserve(entries.size());
    for (const auto& entry : entries)
        submissions.push_back(HarSubmissionOf(*entry));
    if (const int error = WriteHarFile(path->toStdString(), submissions); error != 0) {
        Dialogs::ShowMessage(
            {this, caption,
             QStringLiteral("无法写入 %1：%2").arg(*path, QString::fromLocal8Bit(std::strerror(error))),
             Dialogs::Icon::Error});
        return;
    }
    lblStatus->setText(QStringLiteral("已导出 %1 条记录到 %2").arg(entries.size()).arg(*path));
}

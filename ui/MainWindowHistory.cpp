// TfrmMain's history: 历史记录 beside 请求记录 (Ctrl+H), each submission handed to the history once
// it is shown, and an entry opened into the window's fields and response, or sent again.
#include "core/HeaderBackup.h"
#include "core/HistoryEntry.h"
#include "core/ViewText.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/HeaderEditor.h"
#include "ui/HeaderTableModel.h"
#include "ui/HistoryService.h"
#include "ui/HistoryTableModel.h"
#include "ui/HistoryWindow.h"
#include "ui/LocalText.h"
#include "ui/MainWindow.h"
#include "ui/SubmissionRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

#include <chrono>
#include <filesystem>

namespace {

// The note never pushes the status bar's own panels out of sight; the whole text is its tooltip.
constexpr int NoteMaxWidth = 420;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether the fields show `local` as it is: bytes that are no local character come back from a
// text field as "?", and a memo keeps only CR LF line breaks.
bool FieldHolds(const std::string& local) {
    return LocalFromQString(QStringFromLocal(local)) == local;
}

bool MemoHolds(const std::string& local) {
    QString text = QStringFromLocal(local);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return LocalFromQString(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))) == local;
}

bool FieldsHold(const SubmissionSettings& s) {
    return FieldHolds(s.url) && FieldHolds(s.method) && FieldHolds(s.referer) && MemoHolds(s.cookieText) &&
           MemoHolds(s.postData);
}

QString EntryNote(const HistoryEntry& entry) {
    QString note =
        QStringLiteral("历史记录 #%1 · %2（未重新发送）")
            .arg(entry.id)
            .arg(
                QDateTime::fromMSecsSinceEpoch(entry.timeMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (entry.bodyCut)
        note += QStringLiteral("；响应体共 %1，只保存了前 %2")
                    .arg(HistorySizeText(entry.bodySize), HistorySizeText(StoredBodyLimit));
    if (!FieldsHold(entry.settings)) note += QStringLiteral("；有的字段含无法显示的字节，显示为 ?");
    return note;
}

} // namespace

void TfrmMain::CreateHistoryControls() {
    stat1History = new QLabel(stat1);
    stat1History->setObjectName("stat1History");
    stat1History->setMaximumWidth(NoteMaxWidth);
    stat1History->hide(); // an empty panel would show as an empty frame
    // Between the status panel and the outcome, so that the panel keeps its place at the left.
    stat1->insertPermanentWidget(1, stat1History);
    btnHistory = new QToolButton(stat1);
    btnHistory->setObjectName("btnHistory");
    btnHistory->setText(QStringLiteral("历史记录"));
    btnHistory->setToolTip(QStringLiteral("以前的每一次提交：查找、打开、重新发送、比较 (Ctrl+H)"));
    btnHistory->setAutoRaise(true);
    btnHistory->setMaximumHeight(btnExchanges->maximumHeight());
    btnHistory->setEnabled(false);
    stat1->addPermanentWidget(btnHistory);
    connect(btnHistory, &QToolButton::clicked, this, [this] { btnHistoryClick(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this), &QShortcut::activated, this,
            [this] { btnHistoryClick(); });
}

void TfrmMain::AttachHistory(HistoryService* history) {
    history_ = history;
    frmHistory = new HistoryWindow(
        history, [this] { return shownEntry_; }, this);
    connect(frmHistory, &HistoryWindow::OpenRequested, this,
            [this](std::shared_ptr<const HistoryEntry> entry) {
                RunHandler([&] { OpenHistoryEntry(std::move(entry)); }, this);
            });
    connect(frmHistory, &HistoryWindow::ResendRequested, this,
            [this](std::shared_ptr<const HistoryEntry> entry) {
                RunHandler([&] { ResendHistoryEntry(std::move(entry)); }, this);
            });
    connect(history, &HistoryService::Note, this, &TfrmMain::ShowHistoryNote);
    connect(history, &HistoryService::Message, this, [this](const QString& text) {
        Dialogs::ShowMessage({this, QString::fromLatin1(ApplicationTitle), text, Dialogs::Icon::None});
    });
    btnHistory->setEnabled(true);
    history->Open();
}

void TfrmMain::btnHistoryClick() {
    if (frmHistory) frmHistory->ShowAndRaise();
}

void TfrmMain::ShowHistoryNote(const QString& text, const QString& detail) {
    stat1History->setText(stat1History->fontMetrics().elidedText(text, Qt::ElideRight, NoteMaxWidth));
    stat1History->setVisible(!text.isEmpty());
    stat1History->setToolTip(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
}

void TfrmMain::RecordSubmission(const SubmissionResult& result) {
    // The runner's clock still counts from the moment the request was submitted.
    const int64_t submittedAt = NowMs() - runner_->ElapsedMs();
    shownEntry_ =
        std::make_shared<const HistoryEntry>(MakeHistoryEntry(runningSettings_, result, submittedAt));
    if (history_) history_->Record(shownEntry_);
}

void TfrmMain::FillRequestFields(const SubmissionSettings& s) {
    edtUrl->setText(QStringFromLocal(s.url));
    ComboBox1->setEditText(QStringFromLocal(s.method));
    SetMemoText(mmoData, s.postData);
    edtReferer->setText(QStringFromLocal(s.referer));
    chkCustomCookie->setChecked(s.customCookie);
    SetMemoText(mmoCookie, s.cookieText);
    chkAutoRedirect->setChecked(s.autoRedirect);
    chkAutoCodePage->setChecked(s.autoCodePage);
    // Last: switching it shows or hides the header editor, which by then holds the entry's list.
    chkCustomHeader->setChecked(s.customHeader);
}

void TfrmMain::ReplaceHeaderList(const std::vector<std::string>& lines, QString& note) {
    if (!frmHttpHeaders || frmHttpHeaders->Headers().Lines() == lines) return;
    HeaderList replaced;
    replaced.Assign(lines); // a repeated key is refused here, before anything is kept or changed
    const std::vector<std::filesystem::path> backups =
        BackUpHeaderList(frmHttpHeaders->Headers(), CustomHeadFile, NowMs());
    frmHttpHeaders->Model->Assign(lines);
    frmHttpHeaders->SelectedRow = -1;
    if (!backups.empty()) {
        QStringList names;
        for (const std::filesystem::path& backup : backups)
            names << QString::fromStdString(backup.filename().string());
        note = QStringLiteral("；原来的自定义头已备份到 ") + names.join(QStringLiteral("、"));
    }
    // Saved as the editor saves on close; a failure is shown, and the list stays as it now is.
    RunHandler([] { frmHttpHeaders->Headers().Save(CustomHeadFile); }, this);
}

bool TfrmMain::OpenHistoryEntry(std::shared_ptr<const HistoryEntry> entry) {
    if (!entry) return false;
    if (Submitting()) {
        ShowHistoryNote(QStringLiteral("请求进行中：先停止它，再打开历史记录"));
        return false;
    }
    QString backupNote;
    ReplaceHeaderList(entry->settings.headerLines, backupNote);
    FillRequestFields(entry->settings);
    runningSettings_ = entry->settings; // the exchange record's copy-as commands send this request
    // Its HAR entries start when it was submitted.
    runningStarted_ = std::chrono::system_clock::time_point(std::chrono::milliseconds(entry->timeMs));
    ShowResult(entry->result, ViewTextOf(StoredBodyText(*entry)), std::string(entry->result.ReceivedBody()),
               entry->bodyCut ? entry->bodySize : 0);
    // A submission puts the last Location into the Referer field; a reopened request keeps the
    // Referer it was sent with, so that sending it again sends the same request.
    edtReferer->setText(QStringFromLocal(entry->settings.referer));
    shownEntry_ = entry;
    ShowHistoryNote(EntryNote(*entry) + backupNote);
    return true;
}

bool TfrmMain::ResendHistoryEntry(std::shared_ptr<const HistoryEntry> entry) {
    if (!OpenHistoryEntry(std::move(entry))) return false;
    btnSubmitClick();
    return true;
}

// TfrmMain's requests from outside: a pasted curl command, raw request or HAR text, and an entry
// picked from a HAR file. The parsing and the settings are core's; here the window asks, backs up
// the header list, fills its fields and says what it did.
#include "ui/MainWindow.h"

#include "core/ImportApply.h"
#include "core/ImportWords.h"
#include "core/RequestImport.h"
#include "text/FileBytes.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/HeaderEditor.h"
#include "ui/LocalText.h"

#include <QAction>
#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

// How long the status bar says what a paste did.
constexpr int StatusMessageMs = 15000;
const QString PasteCaption = QStringLiteral("粘贴请求");
const QString HarCaption = QStringLiteral("打开 HAR");

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString GapsMessage(const std::vector<ImportGap>& gaps) {
    QString text = QStringLiteral("以下内容无法照原样填入：\n");
    for (const ImportGap& gap : gaps)
        text += QStringLiteral("\n• ") + Text(GapText(gap, Words::Chinese));
    return text + QStringLiteral("\n\n仍要填入其余内容吗？");
}

void ShowImportError(QWidget* owner, const QString& caption, const ImportError& error) {
    Dialogs::ShowMessage({owner, caption, Text(ErrorText(error, Words::Chinese)), Dialogs::Icon::Error});
}

// A HAR file read off the window thread: its text (which picking an entry reads again) and its
// entries, or why there are none.
struct HarFile {
    std::shared_ptr<const std::string> text;
    HarEntries entries = std::vector<HarEntry>();
    QString failure; // the file could not be read
};

HarFile ReadHarFile(const std::string& path) {
    HarFile file;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<size_t>(info.st_size) >= MaxImportBytes) {
        file.entries = ImportError{ImportError::TooLarge, std::to_string(info.st_size)};
        return file;
    }
    std::string bytes;
    int error = 0;
    if (!ReadFileBytes(path, bytes, error)) {
        file.failure = QStringLiteral("无法读取文件 %1：%2")
                           .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error)));
        return file;
    }
    file.entries = ReadHar(bytes);
    file.text = std::make_shared<const std::string>(std::move(bytes));
    return file;
}

} // namespace

void TfrmMain::CreateImportActions() {
    mniPasteRequest = new QAction(QStringLiteral("粘贴请求"), this);
    mniPasteRequest->setObjectName("mniPasteRequest");
    mniPasteRequest->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    mniPasteRequest->setShortcutContext(Qt::WindowShortcut);
    mniPasteRequest->setToolTip(QStringLiteral("从剪贴板填入 curl 命令、HTTP 请求或 HAR"));
    addAction(mniPasteRequest);
    mniOpenHar = new QAction(QStringLiteral("打开 HAR..."), this);
    mniOpenHar->setObjectName("mniOpenHar");
    connect(mniPasteRequest, &QAction::triggered, this,
            [this] { RunHandler([this] { PasteRequest(); }, this); });
    connect(mniOpenHar, &QAction::triggered, this, [this] { RunHandler([this] { OpenHar(); }, this); });
    // The URL field's own menu, with the two after its edit commands.
    edtUrl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtUrl, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        std::unique_ptr<QMenu> menu(edtUrl->createStandardContextMenu());
        menu->setObjectName("pmUrl");
        menu->addSeparator();
        menu->addAction(mniPasteRequest);
        menu->addAction(mniOpenHar);
        menu->exec(edtUrl->mapToGlobal(pos));
    });
}

void TfrmMain::PasteRequest() {
    if (Submitting()) return;
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    if (RecogniseForm(text) == ImportForm::Har) {
        const HarEntries read = ReadHar(text);
        if (const auto* error = std::get_if<ImportError>(&read))
            return ShowImportError(this, PasteCaption, *error);
        return OfferHarEntries(text, std::get<std::vector<HarEntry>>(read), PasteCaption);
    }
    const ImportOutcome outcome = ParseRequestText(text);
    if (!outcome) return ShowImportError(this, PasteCaption, outcome.error);
    FillFromImport(*outcome.request, PasteCaption);
}

void TfrmMain::OpenHar() {
    if (Submitting() || readingHar_) return;
    const std::optional<QString> path = Dialogs::AskFileName(
        {this, HarCaption, QStringLiteral("HAR 文件 (*.har);;所有文件 (*)"), QString(), false, QString()});
    if (!path) return;
    // Read off the window thread: a large file takes a second or two, and the window stays live.
    readingHar_ = true;
    mniOpenHar->setEnabled(false);
    stat1->showMessage(QStringLiteral("正在读取 %1 …").arg(*path));
    auto* watcher = new QFutureWatcher<HarFile>(this);
    connect(watcher, &QFutureWatcher<HarFile>::finished, this, [this, watcher] {
        const HarFile file = watcher->result();
        watcher->deleteLater();
        readingHar_ = false;
        mniOpenHar->setEnabled(true);
        stat1->clearMessage();
        RunHandler(
            [&] {
                if (!file.failure.isEmpty())
                    Dialogs::ShowMessage({this, HarCaption, file.failure, Dialogs::Icon::Error});
                else if (const auto* error = std::get_if<ImportError>(&file.entries))
                    ShowImportError(this, HarCaption, *error);
                else if (!Submitting())
                    OfferHarEntries(*file.text, std::get<std::vector<HarEntry>>(file.entries), HarCaption);
            },
            this);
        emit HarFileRead();
    });
    watcher->setFuture(QtConcurrent::run(ReadHarFile, path->toStdString()));
}

void TfrmMain::OfferHarEntries(const std::string& text, const std::vector<HarEntry>& entries,
                               const QString& caption) {
    Dialogs::PickRequest request{
        this, caption, {QStringLiteral("方法"), QStringLiteral("URL"), QStringLiteral("状态")}, {}};
    request.rows.reserve(entries.size());
    for (const HarEntry& entry : entries)
        request.rows.push_back(
            {Text(entry.method), Text(entry.url), entry.status ? QString::number(entry.status) : QString()});
    const std::optional<int> picked = Dialogs::PickRow(std::move(request));
    if (!picked || *picked < 0 || static_cast<size_t>(*picked) >= entries.size()) return;
    const ImportOutcome outcome = HarEntryRequest(text, entries[static_cast<size_t>(*picked)]);
    if (!outcome) return ShowImportError(this, caption, outcome.error);
    FillFromImport(*outcome.request, caption);
}

void TfrmMain::FillFromImport(const ImportedRequest& request, const QString& caption) {
    const AppliedImport applied =
        ApplyImport(request, SettingsFromControls(), ImportedText::Utf8, ImportTarget::Window);
    if (!applied.gaps.empty() && !Dialogs::Confirm({this, caption, GapsMessage(applied.gaps)})) return;
    // The header list first: if its backup fails, the error ends the handler and nothing is filled.
    // A request without headers of its own leaves the list as it is, switched off.
    QString backupNote;
    if (applied.settings.customHeader) ReplaceHeaderList(applied.settings.headerLines, backupNote);
    FillRequestFields(applied.settings);
    stat1->showMessage(QStringLiteral("已填入请求") + backupNote, StatusMessageMs);
}

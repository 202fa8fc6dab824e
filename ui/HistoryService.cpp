/*
 * Stands between the windows and the background history writer. Requests go to a HistoryWriter
 * that is made on first use, and its notices and results come back as queued calls, so the signals
 * are emitted on the service's own thread. The settings held here decide whether Open and Record
 * reach the writer at all; deleting, clearing and damage checks go to it even when history is off.
 */
#include "ui/HistoryService.h"

#include "core/HistoryWriter.h"

#include <QMetaObject>
#include <QPointer>

// settings_ is loaded from the member folder_, because the parameter has been moved from by then.
// folder_ must therefore stay declared before settings_.
HistoryService::HistoryService(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), settings_(LoadHistorySettings(folder_)) {}

// The writer ends first: it writes what is queued, and what it says then goes nowhere.
HistoryService::~HistoryService() = default;

HistoryWriter& HistoryService::Writer() {
    if (!writer_) {
        QPointer<HistoryService> self(this);
        writer_ = std::make_unique<HistoryWriter>(folder_, [self](const HistoryNotice& notice) {
            // From the writer's thread to the window's; dropped once the service is gone.
            if (!self) return;
            // The notice is captured by value, since the queued call runs after the writer's
            // callback has returned.
            QMetaObject::invokeMethod(
                self.data(),
                [self, notice] {
                    if (self) self->OnNotice(notice);
                },
                Qt::QueuedConnection);
        });
    }
    return *writer_;
}

void HistoryService::Open() {
    if (settings_.enabled) Writer().Open();
}

bool HistoryService::SetEnabled(bool enabled) {
    // Switching off leaves an existing writer and its queue alone; Record just stops adding to it.
    settings_.enabled = enabled;
    return SaveHistorySettings(folder_, settings_);
}

void HistoryService::Record(std::shared_ptr<const HistoryEntry> entry) {
    // The size cap is read now and travels with the entry.
    if (settings_.enabled) Writer().Add(std::move(entry), settings_.sizeCap);
}

namespace {

// A callback of the writer's thread, run on the window thread once the service still exists.
HistoryWriter::Done OnWindowThread(HistoryService* service, std::function<void(const HistoryResult&)> done) {
    QPointer<HistoryService> self(service);
    return [self, done = std::move(done)](const HistoryResult& result) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, done, result] {
                if (!self) return;
                // Emitted whatever the result says, so a failed deletion makes listeners refresh
                // too.
                emit self->Changed();
                // Callers may pass an empty function when they don't need the result.
                if (done) done(result);
            },
            Qt::QueuedConnection);
    };
}

} // namespace

void HistoryService::Delete(std::vector<int64_t> ids, std::function<void(const HistoryResult&)> done) {
    Writer().Delete(std::move(ids), OnWindowThread(this, std::move(done)));
}

void HistoryService::Clear(std::function<void(const HistoryResult&)> done) {
    Writer().Clear(OnWindowThread(this, std::move(done)));
}

void HistoryService::ReportDamage() {
    Writer().CheckDamage(nullptr);
}

void HistoryService::Flush() {
    // Without a writer nothing has been queued, so there is nothing to wait for and none is made.
    if (writer_) writer_->Flush();
}

HistoryStore::Opened HistoryService::OpenReader() const {
    return HistoryStore::Open({folder_, HistoryStore::Mode::Read});
}

void HistoryService::OnNotice(const HistoryNotice& notice) {
    using Kind = HistoryNotice::Kind;
    switch (notice.kind) {
    case Kind::Written:
        // A failure said before is over.
        if (failureSaid_) emit Note(QString(), QString());
        // Lowered so that later writes emit no further empty Note: after a failure, the first
        // success clears the text and the second leaves the status bar alone.
        failureSaid_ = false;
        emit Changed();
        break;
    case Kind::WriteFailed:
        failureSaid_ = true;
        emit Note(QStringLiteral("历史记录未保存：%1").arg(HistoryFailureText(notice.result.failure)),
                  QString::fromStdString(notice.result.detail));
        break;
    case Kind::Opened:
        // Tested apart from newerSchema below, so one notice can lead to both messages.
        if (!notice.movedAside.empty()) {
            emit Message(QStringLiteral("历史记录数据库已损坏，已移到 %1，并新建了一个数据库。")
                             .arg(QString::fromStdString(notice.movedAside.string())));
            emit Changed();
        }
        if (notice.newerSchema)
            emit Message(
                QStringLiteral("历史记录数据库 %1 来自更新版本的 Wendrop。本程序只读取它，不写入新的记录。")
                    .arg(QString::fromStdString((folder_ / HistoryFileName).string())));
        break;
    }
}

QString HistoryFailureText(HistoryFailure failure) {
    switch (failure) {
    case HistoryFailure::None:
        return {};
    case HistoryFailure::CannotOpen:
        return QStringLiteral("无法打开数据库");
    case HistoryFailure::ReadOnly:
        return QStringLiteral("数据库只读");
    case HistoryFailure::Damaged:
        return QStringLiteral("数据库已损坏");
    case HistoryFailure::Full:
        return QStringLiteral("磁盘已满");
    case HistoryFailure::Busy:
        return QStringLiteral("数据库被另一个程序锁定");
    case HistoryFailure::NotFound:
        return QStringLiteral("记录已不存在");
    // Leaves the switch for the general text below, which a value outside the enumeration would
    // get as well.
    case HistoryFailure::Other:
        break;
    }
    return QStringLiteral("数据库出错");
}

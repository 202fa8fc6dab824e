#include "core/HistoryStore.h"

#include "core/HistoryRecord.h"
#include "core/HistorySchema.h"
#include "core/HistorySearch.h"
#include "core/HistorySettings.h"
#include "core/HistorySql.h"
#include "core/OutcomeText.h"
#include "engine/DateTime.h"
#include "text/Ascii.h"
#include "text/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr mode_t PrivateFileMode = S_IRUSR | S_IWUSR;
// How often a writer tries again for another program's lock while it waits.
constexpr int BusyStepMs = 10;
// The journal of a large entry is cut back to this once it has been copied into the file, so
// that one 16 MiB body does not leave a journal of that size behind for good.
constexpr int64_t JournalSizeLimit = 8 * 1024 * 1024;
// A body is stored in a chain of overflow pages; with pages of 16 KiB a 1 MiB body takes a quarter
// of the journal frames and page links that 4 KiB pages would, and is stored in about a third of
// the time, while a page still holds several list lines.
constexpr int PageSize = 16384;
// How many times DropOldest measures again after a round of deletes: each round removes what it
// measured as too much, so a second one only mops up page overheads.
constexpr int DropRounds = 3;

// The database file, made private before SQLite sees it (SQLite gives its journal files the
// database's mode).
HistoryResult PrepareFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PrivateFileMode);
    if (fd < 0) {
        const int error = errno;
        return {error == EACCES || error == EROFS ? HistoryFailure::ReadOnly : HistoryFailure::CannotOpen,
                file.string() + ": " + std::strerror(error)};
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, PrivateFileMode);
    ::close(fd);
    return {};
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the list and its search read of a request: the first request as it went out, or, when
// none went out, the header lines as the editor held them.
std::string RequestHeadOf(const HistoryEntry& entry) {
    if (!entry.result.exchanges.empty()) return entry.result.exchanges.front().requestHead;
    std::string lines;
    for (const std::string& line : entry.settings.headerLines)
        lines += line + "\r\n";
    return lines;
}

} // namespace

HistoryFailure HistoryFailureOf(int code) {
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return HistoryFailure::None;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return HistoryFailure::Damaged;
    case SQLITE_FULL:
        return HistoryFailure::Full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryFailure::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return HistoryFailure::ReadOnly;
    case SQLITE_CANTOPEN:
        return HistoryFailure::CannotOpen;
    default:
        return HistoryFailure::Other;
    }
}

HistoryStore::HistoryStore(fs::path file, const Options& options)
    : file_(std::move(file)), busyTimeoutMs_(options.busyTimeoutMs), giveUp_(options.giveUp) {}

HistoryStore::~HistoryStore() {
    Disconnect();
}

int HistoryStore::OnBusy(void* context, int attempts) {
    const auto* store = static_cast<const HistoryStore*>(context);
    if (store->giveUp_ && store->giveUp_->load()) return 0;
    if (attempts * BusyStepMs >= store->busyTimeoutMs_) return 0;
    sqlite3_sleep(BusyStepMs);
    return 1;
}

int HistoryStore::Connect(int flags) {
    // One connection per thread: SQLite's own locking of the connection is not needed.
    int code = sqlite3_open_v2(file_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK) code = sqlite3_busy_handler(db_, &HistoryStore::OnBusy, this);
    if (code == SQLITE_OK) code = RegisterHistorySearch(db_);
    return code;
}

void HistoryStore::Disconnect() {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    writable_ = false;
}

HistoryResult HistoryStore::Failure(int code) const {
    if (code == SQLITE_OK) return {};
    HistoryFailure failure = HistoryFailureOf(code);
    // A write the file system refuses for want of room (a quota or a file size limit as much as
    // a full disk) is a full disk to the user; SQLite itself says so only for ENOSPC.
    const int error = db_ ? sqlite3_system_errno(db_) : 0;
    if ((code & 0xFF) == SQLITE_IOERR && (error == ENOSPC || error == EDQUOT || error == EFBIG))
        failure = HistoryFailure::Full;
    return {failure, file_.string() + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code))};
}

HistoryStore::Opened HistoryStore::Open(const Options& options) {
    return options.mode == Mode::Write ? OpenForWriting(options) : OpenForReading(options);
}

HistoryStore::Opened HistoryStore::OpenForWriting(const Options& options) {
    Opened opened;
    if (!MakePrivateFolder(options.folder)) {
        opened.result = {HistoryFailure::CannotOpen, options.folder.string() + ": " + std::strerror(errno)};
        return opened;
    }
    const fs::path file = options.folder / HistoryFileName;
    // A damaged file is moved aside once and a new one started; a second failure stands.
    for (int attempt = 0;; ++attempt) {
        if (opened.result = PrepareFile(file); !opened.result) return opened;
        std::unique_ptr<HistoryStore> store(new HistoryStore(file, options));
        int code = store->Connect(SQLITE_OPEN_READWRITE);
        if (code == SQLITE_OK) code = store->SetUpForWriting(opened);
        if (code == SQLITE_OK) {
            opened.store = std::move(store);
            return opened;
        }
        opened.result = store->Failure(code);
        store.reset();
        if (opened.result.failure != HistoryFailure::Damaged || attempt > 0) return opened;
        opened.movedAside = MoveAsideDamaged(options.folder, NowMs());
        if (opened.movedAside.empty()) return opened;
    }
}

int HistoryStore::SetUpForWriting(Opened& opened) {
    int code = SQLITE_OK;
    const int64_t version = SqlInteger(db_, "PRAGMA user_version", code);
    if (code != SQLITE_OK) return code;
    if (version > HistorySchemaVersion) {
        // A newer program's file: read what this version knows of it, change nothing.
        opened.newerSchema = true;
        Disconnect();
        return Connect(SQLITE_OPEN_READONLY);
    }
    // A new file's page size and vacuum mode, which WAL mode fixes from then on. Incremental
    // vacuum: deleted entries give their pages back to the file system.
    if (version == 0 && SqlInteger(db_, "PRAGMA page_count", code) == 0 && code == SQLITE_OK)
        code = SqlExec(
            db_, ("PRAGMA page_size = " + std::to_string(PageSize) + "; PRAGMA auto_vacuum = INCREMENTAL")
                     .c_str());
    if (code != SQLITE_OK) return code;
    // NORMAL: an entry is safe once written except against a power cut in the same moment,
    // which is worth the time it saves on every submission.
    code =
        SqlExec(db_, ("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = " +
                      std::to_string(JournalSizeLimit))
                         .c_str());
    if (code != SQLITE_OK) return code;
    if (version < HistorySchemaVersion)
        code = MigrateHistory(db_);
    else if (!HistoryTablesPresent(db_))
        code = SQLITE_CORRUPT; // our version's number on a file without our tables
    writable_ = code == SQLITE_OK;
    return code;
}

HistoryStore::Opened HistoryStore::OpenForReading(const Options& options) {
    Opened opened;
    const fs::path file = options.folder / HistoryFileName;
    std::unique_ptr<HistoryStore> store(new HistoryStore(file, options));
    std::error_code error;
    if (!fs::exists(file, error)) {
        opened.store = std::move(store); // nothing written yet
        return opened;
    }
    int code = store->Connect(SQLITE_OPEN_READWRITE);
    if (code != SQLITE_OK) {
        store->Disconnect();
        code = store->Connect(SQLITE_OPEN_READONLY);
    }
    int64_t version = 0;
    if (code == SQLITE_OK) version = SqlInteger(store->db_, "PRAGMA user_version", code);
    if (code != SQLITE_OK) {
        opened.result = store->Failure(code);
        return opened;
    }
    opened.newerSchema = version > HistorySchemaVersion;
    // A file the writer has not set up yet holds nothing to read.
    if (version < 1 || !HistoryTablesPresent(store->db_)) store->Disconnect();
    opened.store = std::move(store);
    return opened;
}

fs::path HistoryStore::MoveAsideDamaged(const fs::path& folder, int64_t nowMs) {
    const fs::path file = folder / HistoryFileName;
    const std::string stem = file.string() + ".damaged-" + FileTimeStamp(nowMs);
    fs::path aside = stem;
    std::error_code error;
    for (int n = 2; fs::exists(aside, error); ++n)
        aside = stem + "-" + std::to_string(n);
    if (::rename(file.c_str(), aside.c_str()) != 0) return {};
    // The journal belongs to the damaged file and goes with it; the shared-memory index is only
    // a cache of the journal.
    ::rename((file.string() + "-wal").c_str(), (aside.string() + "-wal").c_str());
    ::unlink((file.string() + "-shm").c_str());
    return aside;
}

HistoryResult HistoryStore::Transaction(const std::function<int()>& body) {
    if (!db_) return {HistoryFailure::CannotOpen, file_.string() + ": not open"};
    int code = SqlExec(db_, "BEGIN IMMEDIATE");
    if (code == SQLITE_OK) code = body();
    if (code == SQLITE_OK) code = SqlExec(db_, "COMMIT");
    HistoryResult result = Failure(code);
    if (code != SQLITE_OK) SqlExec(db_, "ROLLBACK");
    return result;
}

HistoryResult HistoryStore::Add(const HistoryEntry& entry, int64_t& id) {
    static constexpr const char* InsertEntry = "INSERT INTO entries (time_ms, method, url, fetched_url, "
                                               "referer, post_data, cookie_text, custom_cookie,"
                                               " custom_header, header_lines, auto_redirect, auto_code_page, "
                                               "status, error_code, outcome, request_head,"
                                               " response_head, code_page, body_size, body_cut, elapsed_ms)"
                                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                                               "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)";
    const SubmissionSettings& s = entry.settings;
    const SubmissionResult& r = entry.result;
    return Transaction([&] {
        SqlStatement insert(db_, InsertEntry);
        if (!insert.Ok()) return insert.PrepareCode();
        insert.BindInt(1, entry.timeMs);
        insert.BindBytes(2, s.method);
        insert.BindBytes(3, s.url);
        insert.BindBytes(4, AddressToFetch(s.url));
        insert.BindBytes(5, s.referer);
        insert.BindBytes(6, s.postData);
        insert.BindBytes(7, s.cookieText);
        insert.BindInt(8, s.customCookie);
        insert.BindInt(9, s.customHeader);
        insert.BindBytes(10, LinesToRecord(s.headerLines));
        insert.BindInt(11, s.autoRedirect);
        insert.BindInt(12, s.autoCodePage);
        insert.BindInt(13, FinalStatus(r));
        insert.BindInt(14, r.errorCode);
        insert.BindText(15, OutcomeText(r));
        insert.BindBytes(16, RequestHeadOf(entry));
        insert.BindBytes(17, r.headersText);
        insert.BindInt(18, r.codePage);
        insert.BindInt(19, static_cast<int64_t>(entry.bodySize));
        insert.BindInt(20, entry.bodyCut);
        insert.BindInt(21, r.elapsedMs);
        if (int code = insert.Step(); code != SQLITE_DONE) return code;
        id = sqlite3_last_insert_rowid(db_);
        SqlStatement data(db_, "INSERT INTO entry_data (id, result, body) VALUES (?1, ?2, ?3)");
        if (!data.Ok()) return data.PrepareCode();
        data.BindInt(1, id);
        data.BindBytes(2, ResultToRecord(r));
        data.BindBytes(3, r.ReceivedBody());
        const int code = data.Step();
        return code == SQLITE_DONE ? SQLITE_OK : code;
    });
}

HistoryResult HistoryStore::List(const HistoryQuery& query, std::vector<HistoryRow>& rows) const {
    rows.clear();
    if (!db_) return {};
    SqlStatement select(
        db_,
        "SELECT id, time_ms, method, substr(url, 1, ?4), length(url), status, error_code, outcome, body_size,"
        " body_cut, elapsed_ms FROM entries"
        " WHERE (?1 = 0 OR id < ?1) AND (?2 IS NULL OR wendrop_contains(url, ?2)"
        " OR wendrop_contains(method, ?2) OR wendrop_contains(request_head, ?2)"
        " OR wendrop_contains(response_head, ?2) OR wendrop_contains(outcome, ?3))"
        " ORDER BY id DESC LIMIT ?5");
    if (!select.Ok()) return Failure(select.PrepareCode());
    select.BindInt(1, query.before);
    if (!query.filter.empty()) {
        select.BindBytes(2, AsciiLower(query.filter));
        // The outcome is held in UTF-8, as the window shows it.
        select.BindBytes(3, AsciiLower(LocalToUtf8(query.filter)));
    }
    select.BindInt(4, static_cast<int64_t>(HistoryRowUrlLimit));
    select.BindInt(5, query.limit);
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        HistoryRow& row = rows.emplace_back();
        row.id = select.Int(0);
        row.timeMs = select.Int(1);
        row.method = select.Bytes(2);
        row.url = select.Bytes(3);
        row.urlCut = static_cast<uint64_t>(select.Int(4)) > row.url.size();
        row.status = static_cast<int>(select.Int(5));
        row.errorCode = static_cast<uint32_t>(select.Int(6));
        row.outcome = select.Bytes(7);
        row.bodySize = static_cast<uint64_t>(select.Int(8));
        row.bodyCut = select.Int(9) != 0;
        row.elapsedMs = static_cast<uint32_t>(select.Int(10));
    }
    return Failure(code == SQLITE_DONE ? SQLITE_OK : code);
}

HistoryResult HistoryStore::Load(int64_t id, HistoryEntry& entry) const {
    if (!db_) return {HistoryFailure::NotFound, "no entry " + std::to_string(id)};
    SqlStatement select(
        db_, "SELECT e.time_ms, e.method, e.url, e.referer, e.post_data, e.cookie_text,"
             " e.custom_cookie, e.custom_header, e.header_lines, e.auto_redirect, e.auto_code_page,"
             " e.body_size, e.body_cut, d.result, d.body"
             " FROM entries e JOIN entry_data d ON d.id = e.id WHERE e.id = ?1");
    if (!select.Ok()) return Failure(select.PrepareCode());
    select.BindInt(1, id);
    const int code = select.Step();
    if (code == SQLITE_DONE) return {HistoryFailure::NotFound, "no entry " + std::to_string(id)};
    if (code != SQLITE_ROW) return Failure(code);
    std::optional<SubmissionResult> result = ResultFromRecord(select.Bytes(13));
    std::optional<std::vector<std::string>> lines = LinesFromRecord(select.Bytes(8));
    if (!result || !lines) return {HistoryFailure::Damaged, "entry " + std::to_string(id) + " does not read"};
    entry = HistoryEntry();
    entry.id = id;
    entry.timeMs = select.Int(0);
    SubmissionSettings& s = entry.settings;
    s.method = select.Bytes(1);
    s.url = select.Bytes(2);
    s.referer = select.Bytes(3);
    s.postData = select.Bytes(4);
    s.cookieText = select.Bytes(5);
    s.customCookie = select.Int(6) != 0;
    s.customHeader = select.Int(7) != 0;
    s.headerLines = std::move(*lines);
    s.autoRedirect = select.Int(9) != 0;
    s.autoCodePage = select.Int(10) != 0;
    entry.bodySize = static_cast<uint64_t>(select.Int(11));
    entry.bodyCut = select.Int(12) != 0;
    entry.result = std::move(*result);
    entry.result.receivedBytes = select.Bytes(14);
    return {};
}

HistoryResult HistoryStore::Count(int64_t& count) const {
    count = 0;
    if (!db_) return {};
    int code = SQLITE_OK;
    count = SqlInteger(db_, "SELECT count(*) FROM entries", code);
    return Failure(code);
}

HistoryResult HistoryStore::DeleteIds(const std::vector<int64_t>& ids) {
    return Transaction([&] {
        SqlStatement entries(db_, "DELETE FROM entries WHERE id = ?1");
        SqlStatement data(db_, "DELETE FROM entry_data WHERE id = ?1");
        if (!entries.Ok()) return entries.PrepareCode();
        if (!data.Ok()) return data.PrepareCode();
        for (int64_t id : ids) {
            for (SqlStatement* statement : {&entries, &data}) {
                statement->BindInt(1, id);
                if (int code = statement->Step(); code != SQLITE_DONE) return code;
                statement->Reset();
            }
        }
        return SQLITE_OK;
    });
}

HistoryResult HistoryStore::Delete(const std::vector<int64_t>& ids) {
    HistoryResult result = DeleteIds(ids);
    // The freed pages go back to the file system; SQLite has already overwritten their content
    // (Debian builds it with secure delete).
    if (result) result = Failure(SqlExec(db_, "PRAGMA incremental_vacuum"));
    return result;
}

HistoryResult HistoryStore::Clear() {
    HistoryResult result = Transaction([&] {
        const int code = SqlExec(db_, "DELETE FROM entries");
        return code == SQLITE_OK ? SqlExec(db_, "DELETE FROM entry_data") : code;
    });
    if (!result) return result;
    // VACUUM rewrites the file through the journal; the checkpoint then gives the file its new
    // size and empties the journal, so nothing of the old entries stays on disk in either.
    if (int code = SqlExec(db_, "VACUUM"); code != SQLITE_OK) return Failure(code);
    return Failure(SqlExec(db_, "PRAGMA wal_checkpoint(TRUNCATE)"));
}

uint64_t HistoryStore::UsedBytes() const {
    if (!db_) return 0;
    int code = SQLITE_OK;
    const int64_t pageSize = SqlInteger(db_, "PRAGMA page_size", code);
    const int64_t pages = SqlInteger(db_, "PRAGMA page_count", code);
    const int64_t freePages = SqlInteger(db_, "PRAGMA freelist_count", code);
    return static_cast<uint64_t>(std::max<int64_t>(0, pages - freePages) * pageSize);
}

HistoryResult HistoryStore::OldestIds(uint64_t bytes, int64_t keep, std::vector<int64_t>& ids) const {
    ids.clear();
    SqlStatement oldest(db_,
                        "SELECT e.id, length(e.url) + length(e.post_data) + length(e.request_head)"
                        " + length(e.response_head) + length(e.header_lines) + length(e.cookie_text)"
                        " + length(d.result) + length(d.body)"
                        " FROM entries e JOIN entry_data d ON d.id = e.id WHERE e.id != ?1 ORDER BY e.id");
    if (!oldest.Ok()) return Failure(oldest.PrepareCode());
    oldest.BindInt(1, keep);
    uint64_t counted = 0;
    int code = SQLITE_DONE;
    while (counted < bytes && (code = oldest.Step()) == SQLITE_ROW) {
        ids.push_back(oldest.Int(0));
        counted += static_cast<uint64_t>(oldest.Int(1));
    }
    return Failure(code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code);
}

HistoryResult HistoryStore::DropOldest(uint64_t cap, int64_t keep) {
    for (int round = 0; round < DropRounds; ++round) {
        const uint64_t used = UsedBytes();
        if (used <= cap) return {};
        std::vector<int64_t> ids;
        if (HistoryResult result = OldestIds(used - cap, keep, ids); !result) return result;
        if (ids.empty()) return {}; // only the entry to keep is left
        if (HistoryResult result = Delete(ids); !result) return result;
    }
    return {};
}

bool HistoryStore::Sound() const {
    if (!db_) return true;
    SqlStatement check(db_, "PRAGMA quick_check");
    return check.Ok() && check.Step() == SQLITE_ROW && check.Bytes(0) == "ok";
}

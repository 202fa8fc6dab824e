#include "core/HistorySchema.h"

#include "core/HistorySql.h"

#include <iterator>
#include <string>

namespace {

// Migrations[v] takes a file from version v to v + 1.
//
// Version 1. The list and its search read `entries` alone; the bulky parts of an entry (its
// stored result and body) sit in `entry_data`, so that scanning the list never walks through
// megabytes of bodies. Request fields and heads are BLOBs: bytes exactly as submitted and
// received, zero and invalid bytes included. AUTOINCREMENT: a number never comes back after a
// delete, so a number held by an open window never names another entry.
const char* const Migrations[] = {
    R"sql(
CREATE TABLE entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time_ms INTEGER NOT NULL,          -- submitted, ms since 1970 UTC
    method BLOB NOT NULL,
    url BLOB NOT NULL,                 -- the URL field as typed
    fetched_url BLOB NOT NULL,         -- the address fetched ("http://" put in front)
    referer BLOB NOT NULL,
    post_data BLOB NOT NULL,
    cookie_text BLOB NOT NULL,
    custom_cookie INTEGER NOT NULL,
    custom_header INTEGER NOT NULL,
    header_lines BLOB NOT NULL,        -- the header editor's lines (HistoryRecord.h form)
    auto_redirect INTEGER NOT NULL,
    auto_code_page INTEGER NOT NULL,
    status INTEGER NOT NULL,           -- final response status, 0 when none came
    error_code INTEGER NOT NULL,
    outcome TEXT NOT NULL,             -- in words, as the window showed it
    request_head BLOB NOT NULL,        -- the first request as sent
    response_head BLOB NOT NULL,       -- the final response's head as received
    code_page INTEGER NOT NULL,
    body_size INTEGER NOT NULL,        -- the whole body as received
    body_cut INTEGER NOT NULL,         -- only the first bytes are stored
    elapsed_ms INTEGER NOT NULL
);
CREATE TABLE entry_data (
    id INTEGER PRIMARY KEY,            -- the entry's id
    result BLOB NOT NULL,              -- everything shown but the body (HistoryRecord.h form)
    body BLOB NOT NULL                 -- as received, after content decoding, maybe cut
);
)sql",
};

static_assert(std::size(Migrations) == HistorySchemaVersion, "one migration per version");

} // namespace

int MigrateHistory(sqlite3* db) {
    int code = SqlExec(db, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK) return code;
    // Another program may have migrated the file meanwhile: the version is read again inside
    // the transaction.
    int64_t version = SqlInteger(db, "PRAGMA user_version", code);
    for (; code == SQLITE_OK && version < HistorySchemaVersion; ++version)
        code = SqlExec(db, Migrations[version]);
    if (code == SQLITE_OK)
        code = SqlExec(db, ("PRAGMA user_version = " + std::to_string(HistorySchemaVersion)).c_str());
    if (code == SQLITE_OK) code = SqlExec(db, "COMMIT");
    if (code != SQLITE_OK) SqlExec(db, "ROLLBACK");
    return code;
}

bool HistoryTablesPresent(sqlite3* db) {
    int code = SQLITE_OK;
    const int64_t tables = SqlInteger(
        db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('entries', 'entry_data')",
        code);
    return code == SQLITE_OK && tables == 2;
}

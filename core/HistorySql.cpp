/*
 * Wraps a prepared statement's life, from preparing through binding, stepping and reading columns
 * to finalising, and adds two shortcuts on a bare connection. A caller checks Ok() first, binds,
 * then steps; columns are read only while Step() has just given SQLITE_ROW.
 */
#include "core/HistorySql.h"

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) {
    prepareCode_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (prepareCode_ != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(statement_);
}

void SqlStatement::BindBytes(int index, std::string_view bytes) {
    // A zero-length BLOB rather than NULL, so that an empty field stays an empty field.
    sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void SqlStatement::BindText(int index, std::string_view utf8) {
    // SQLite takes its own copy, so a caller may pass a temporary string.
    sqlite3_bind_text64(statement_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqlStatement::BindInt(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void SqlStatement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
}

int SqlStatement::Step() {
    return sqlite3_step(statement_);
}

void SqlStatement::Reset() {
    // A statement that has been stepped must be reset before it takes new bindings; clearing them
    // then leaves each parameter NULL until bound again.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string SqlStatement::Bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // NULL and a zero-length value both read as an empty string; IsNull tells them apart.
    if (!data || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

int64_t SqlStatement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool SqlStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SqlExec(sqlite3* db, const char* sql) {
    // Several statements separated by semicolons run in turn up to the first error; a transaction
    // left open by that is the caller's to roll back.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int64_t SqlInteger(sqlite3* db, const char* sql, int& code) {
    SqlStatement statement(db, sql);
    if (!statement.Ok()) {
        code = statement.PrepareCode();
        return 0;
    }
    code = statement.Step();
    const int64_t value = code == SQLITE_ROW ? statement.Int(0) : 0;
    // No row at all is success with the value 0. After a row the query may be unfinished; the
    // statement's destructor ends it on return.
    if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
    return value;
}

// A thin layer over SQLite's C interface for the history store: a prepared statement that
// finalises itself, with bytes bound and read with their lengths (never as NUL-terminated text).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

class SqlStatement {
  public:
    // Prepares `sql`; Ok() says whether that worked (the connection's error says why not).
    SqlStatement(sqlite3* db, std::string_view sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    int PrepareCode() const { return prepareCode_; }

    // Parameters count from 1. Bytes are bound as a BLOB, copied by SQLite.
    void BindBytes(int index, std::string_view bytes);
    void BindText(int index, std::string_view utf8);
    void BindInt(int index, int64_t value);
    void BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    void Reset();

    // Columns count from 0.
    std::string Bytes(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;

  private:
    sqlite3_stmt* statement_ = nullptr;
    int prepareCode_ = SQLITE_OK;
};

// Runs statements that return no rows; the SQLite result code.
int SqlExec(sqlite3* db, const char* sql);

// The single integer a query such as "PRAGMA user_version" returns; SQLite's code in `code`.
int64_t SqlInteger(sqlite3* db, const char* sql, int& code);

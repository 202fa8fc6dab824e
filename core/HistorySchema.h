// The history database's layout and its versions. `PRAGMA user_version` holds the version a file
// is at; each version has one migration from the version before it, version 1's from an empty
// file. A change of layout adds a migration and raises HistorySchemaVersion; migrations already
// written never change, since files out there are at every version.
#pragma once

#include <sqlite3.h>

// The version this program writes. A file at a higher version comes from a newer program: it is
// read, never written.
inline constexpr int HistorySchemaVersion = 1;

// Brings the file from the version it is at (0 for a new, empty file) to HistorySchemaVersion in
// one transaction; the SQLite result code (SQLITE_OK when done, and nothing changed otherwise).
// The version is read inside the transaction: another program may have migrated meanwhile.
int MigrateHistory(sqlite3* db);

// Whether the file holds the tables this version reads.
bool HistoryTablesPresent(sqlite3* db);

// The history list's search as you type: a byte search in which ASCII letters match in either
// case, offered to SQLite as the SQL function wendrop_contains(haystack, needle). SQLite's LIKE
// cannot do it here: Debian's SQLite is built so that LIKE never matches a BLOB, and the fields
// are BLOBs so that they keep every byte; LIKE also limits its pattern's length.
#pragma once

#include <sqlite3.h>

#include <string_view>

// Whether `haystack` holds `needle`, ASCII letters compared without regard to case. `needle`
// must already be folded (AsciiLower). An empty needle is everywhere.
bool ContainsFolded(std::string_view haystack, std::string_view needle);

// Registers wendrop_contains(haystack, foldedNeedle) on the connection; SQLite's result code.
// It is 1 or 0, and NULL when either argument is NULL.
int RegisterHistorySearch(sqlite3* db);

/*
 * Gives SQLite a substring test on raw bytes that ignores ASCII case. Once RegisterHistorySearch
 * has run on a connection, each SQL call reaches Contains, which hands both values, with their
 * lengths, to ContainsFolded.
 */
#include "core/HistorySearch.h"

#include "text/Ascii.h"

#include <cstring>

namespace {

void Contains(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The pointer first, then the length, as SQLite asks (the length may change the value's form).
    const auto* hay = static_cast<const char*>(sqlite3_value_blob(args[0]));
    // A zero-length BLOB comes back as a null pointer, so "" stands in for it below.
    const auto haySize = static_cast<size_t>(sqlite3_value_bytes(args[0]));
    const auto* needle = static_cast<const char*>(sqlite3_value_blob(args[1]));
    const auto needleSize = static_cast<size_t>(sqlite3_value_bytes(args[1]));
    sqlite3_result_int(context,
                       ContainsFolded({hay ? hay : "", haySize}, {needle ? needle : "", needleSize}));
}

} // namespace

bool ContainsFolded(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (haystack.size() < needle.size()) return false;
    const char first = needle[0], firstUpper = AsciiUpper(first);
    const char* p = haystack.data();
    // The last offset where the needle still fits; the size check above keeps this subtraction
    // from wrapping round.
    const size_t last = haystack.size() - needle.size();
    for (size_t i = 0; i <= last; ++i) {
        // Most bytes are no candidate; memchr finds the next one of the first letter's case.
        const void* next = std::memchr(p + i, first, last - i + 1);
        size_t at = next ? static_cast<size_t>(static_cast<const char*>(next) - p) : last + 1;
        if (firstUpper != first) {
            // Only an upper-case hit before the lower-case one matters, so the range ends there.
            // For "ab" in "xAab", the lower-case hit is 2 and the upper-case one 1; 1 fails on its
            // second byte, then 2 matches.
            const void* upper = std::memchr(p + i, firstUpper, at - i);
            if (upper) at = static_cast<size_t>(static_cast<const char*>(upper) - p);
        }
        if (at > last) return false;
        size_t k = 1;
        while (k < needle.size() && AsciiLower(p[at + k]) == needle[k])
            ++k;
        if (k == needle.size()) return true;
        // The loop's increment moves on to the byte after the failed candidate.
        i = at;
    }
    return false;
}

int RegisterHistorySearch(sqlite3* db) {
    return sqlite3_create_function_v2(db, "wendrop_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      Contains, nullptr, nullptr, nullptr);
}

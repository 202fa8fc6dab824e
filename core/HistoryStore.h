// The window's history: an SQLite database (WAL journal, versioned layout, HistorySchema.h) in a
// folder of its own. One HistoryStore is one connection, used by one thread at a time; each
// thread that reads or writes opens its own. Two programs may write the same file at once: a
// writer waits for the other's lock (the busy timeout) instead of failing at once.
//
// Reading, for every part of the program: Open in Mode::Read, then List for the lines of the
// history list (newest first, in pages, filtered) and Load for one whole entry (settings and
// result, body included). Writing is the window's HistoryWriter's.
#pragma once

#include "core/HistoryEntry.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// Why an operation failed. The words for the user are added by the window.
enum class HistoryFailure {
    None,
    CannotOpen, // the folder or the file cannot be made or opened
    ReadOnly,   // the file or its folder may not be written, or the file is of a newer version
    Damaged,    // the file is no database, or a damaged one
    Full,       // the disk (or the file's allowed size) is full
    Busy,       // another program held the file locked for longer than the busy timeout
    NotFound,   // no entry of that number
    Other,      // any other failure of SQLite or the file system
};

struct HistoryResult {
    HistoryFailure failure = HistoryFailure::None;
    std::string detail; // SQLite's or the system's own words, for a log or a tooltip

    explicit operator bool() const { return failure == HistoryFailure::None; }
};

// How long a writer waits for another program's lock before it gives up: well beyond any one
// write, and short enough that a stuck lock is reported while the user still remembers.
inline constexpr int HistoryBusyTimeoutMs = 5000;

// One page of the history list.
struct HistoryQuery {
    int64_t before = 0; // only entries numbered below this; 0 for from the newest
    std::string filter; // local bytes; entries whose URL, method, request or response head, or
                        // outcome hold it, ASCII letters in any case; empty for every entry
    int limit = 200;
};

class HistoryStore {
  public:
    enum class Mode {
        Read,  // never creates or changes anything; a missing or new file reads as empty
        Write, // makes the folder (0700) and the file (0600), brings its layout up to date
    };
    struct Options {
        std::filesystem::path folder;
        Mode mode = Mode::Read;
        int busyTimeoutMs = HistoryBusyTimeoutMs;
        // When set and true, a wait for another program's lock ends at once (a writer shutting down).
        const std::atomic<bool>* giveUp = nullptr;
    };
    struct Opened {
        std::unique_ptr<HistoryStore> store; // null when the file could not be opened at all
        HistoryResult result;
        bool newerSchema = false;         // opened read-only: the file is of a newer version
        std::filesystem::path movedAside; // a damaged file found and moved here (Write)
    };

    // Opens folder/history.sqlite. In Write mode a file that is no database, or damaged at its
    // start, is moved aside (MoveAsideDamaged) and a new one started; a file of a newer layout
    // is opened read-only.
    static Opened Open(const Options& options);

    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::filesystem::path& File() const { return file_; }
    bool Writable() const { return writable_; }

    // Stores the entry (its `id` is ignored) and gives it its number.
    HistoryResult Add(const HistoryEntry& entry, int64_t& id);
    // One page of list lines, newest first.
    HistoryResult List(const HistoryQuery& query, std::vector<HistoryRow>& rows) const;
    // The whole entry `id`: NotFound when there is none.
    HistoryResult Load(int64_t id, HistoryEntry& entry) const;
    HistoryResult Count(int64_t& count) const;
    // Removes these entries; numbers without an entry are passed over.
    HistoryResult Delete(const std::vector<int64_t>& ids);
    // Removes every entry and shrinks the file to what an empty history needs (VACUUM).
    HistoryResult Clear();
    // Removes the oldest entries until the entries take at most `cap` bytes; entry `keep` stays
    // whatever its size (the one just added).
    HistoryResult DropOldest(uint64_t cap, int64_t keep);
    // What the entries take in the file, in bytes (its pages in use).
    uint64_t UsedBytes() const;
    // Whether SQLite's own check finds the file sound.
    bool Sound() const;

    // Moves folder/history.sqlite (and its journal) aside as history.sqlite.damaged-<local
    // time>; the new name, or empty when the move failed.
    static std::filesystem::path MoveAsideDamaged(const std::filesystem::path& folder, int64_t nowMs);

  private:
    HistoryStore(std::filesystem::path file, const Options& options);
    static Opened OpenForWriting(const Options& options);
    static Opened OpenForReading(const Options& options);
    // Opens the connection with SQLite's `flags`; its result code.
    int Connect(int flags);
    void Disconnect();
    int SetUpForWriting(Opened& opened);
    static int OnBusy(void* store, int attempts);
    HistoryResult Failure(int code) const;
    // Runs `body` (which returns an SQLite code) in one write transaction.
    HistoryResult Transaction(const std::function<int()>& body);
    HistoryResult DeleteIds(const std::vector<int64_t>& ids);
    // The oldest entries but `keep` whose fields add up to `bytes` (or all there are).
    HistoryResult OldestIds(uint64_t bytes, int64_t keep, std::vector<int64_t>& ids) const;

    sqlite3* db_ = nullptr; // null: no file yet (Mode::Read), every read finds nothing
    std::filesystem::path file_;
    bool writable_ = false;
    int busyTimeoutMs_;
    const std::atomic<bool>* giveUp_;
};

// The failure an SQLite result code stands for.
HistoryFailure HistoryFailureOf(int sqliteCode);

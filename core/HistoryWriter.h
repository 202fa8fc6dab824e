// Writes the window's history on a thread of its own with its own connection, so that no
// submission and no window ever waits for the disk, a lock or a VACUUM. Jobs run in the order
// they were given. The database is opened with the first job (HistoryStore::Mode::Write): a
// history that is switched off and never touched creates no file.
#pragma once

#include "core/HistoryStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct HistoryNotice {
    enum class Kind {
        // The database was opened, or opened again after it was found damaged: `newerSchema`
        // (it is read-only) and `movedAside` (where the damaged file went) say what was found.
        Opened,
        Written,     // entry `id` is stored
        WriteFailed, // an entry could not be stored; said once, and again only after a write worked
    };
    Kind kind = Kind::Opened;
    HistoryResult result;
    int64_t id = 0;
    bool newerSchema = false;
    std::filesystem::path movedAside;
};

class HistoryWriter {
  public:
    // Both are called on the writer's thread.
    using Listener = std::function<void(const HistoryNotice&)>;
    using Done = std::function<void(const HistoryResult&)>;

    HistoryWriter(std::filesystem::path folder, Listener listener, int busyTimeoutMs = HistoryBusyTimeoutMs);
    // Writes what is queued, then ends; a wait for another program's lock then ends at once.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Opens the database now rather than with the first job, so that a damaged or newer file is
    // reported at start (an Opened notice).
    void Open();
    // Stores the entry, then drops the oldest entries while the history takes more than `sizeCap`.
    void Add(std::shared_ptr<const HistoryEntry> entry, uint64_t sizeCap);
    void Delete(std::vector<int64_t> ids, Done done);
    // Removes every entry and shrinks the file.
    void Clear(Done done);
    // A reader found the file damaged: when SQLite's own check agrees, the file is moved aside and
    // a new one started (an Opened notice says where it went).
    void CheckDamage(Done done);
    // Returns once every job given before it is done.
    void Flush();

  private:
    void Post(std::function<void()> job);
    void Run();
    // The open store, opened now if need be; null (and `result` says why) when it cannot be.
    HistoryStore* Store(HistoryResult& result);
    void Reopen(bool moveAside);
    void Write(const HistoryEntry& entry, uint64_t sizeCap);
    void Report(HistoryNotice notice);

    const std::filesystem::path folder_;
    const Listener listener_;
    const int busyTimeoutMs_;
    std::atomic<bool> giveUp_{false};
    std::unique_ptr<HistoryStore> store_; // the writer thread's alone
    bool failing_ = false;                // the last write failed and was reported

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

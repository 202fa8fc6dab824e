/*
 * Public calls only wrap their work in a job and queue it under the mutex; one thread takes the
 * jobs from the front and runs them. The store is opened, used, replaced and closed on that thread
 * alone, so it needs no lock. Outcomes go back from the same thread, through the listener or a
 * job's `done`.
 */
#include "core/HistoryWriter.h"

#include "core/HistorySettings.h"

#include <chrono>
#include <future>

namespace {

// Wall-clock time, because it ends up in the name of a file moved aside.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// `thread_` is declared last in the class, so the mutex, the queue and the flags exist before Run
// first touches them.
HistoryWriter::HistoryWriter(std::filesystem::path folder, Listener listener, int busyTimeoutMs)
    : folder_(std::move(folder)), listener_(std::move(listener)), busyTimeoutMs_(busyTimeoutMs),
      thread_([this] { Run(); }) {}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The open store holds a pointer to this flag, so it also reaches a job that is already
    // waiting for a lock.
    giveUp_ = true;
    wake_.notify_one();
    thread_.join();
}

void HistoryWriter::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HistoryWriter::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping alone does not end the loop: with three jobs still queued, all three run
            // before the queue is found empty.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the mutex, so that a long job never holds up Post.
        job();
    }
    store_.reset();
}

void HistoryWriter::Report(HistoryNotice notice) {
    if (listener_) listener_(notice);
}

HistoryStore* HistoryWriter::Store(HistoryResult& result) {
    // After a failed opening `store_` stays null, so each later job tries again, with an Opened
    // notice each time.
    if (!store_) Reopen(false);
    if (!store_) result = {HistoryFailure::CannotOpen, (folder_ / HistoryFileName).string()};
    return store_.get();
}

void HistoryWriter::Reopen(bool moveAside) {
    // The old connection is closed before its file is moved or opened anew.
    store_.reset();
    HistoryNotice notice;
    if (moveAside) notice.movedAside = HistoryStore::MoveAsideDamaged(folder_, NowMs());
    HistoryStore::Opened opened =
        HistoryStore::Open({folder_, HistoryStore::Mode::Write, busyTimeoutMs_, &giveUp_});
    store_ = std::move(opened.store);
    notice.result = opened.result;
    notice.newerSchema = opened.newerSchema;
    if (!opened.movedAside.empty()) notice.movedAside = opened.movedAside;
    Report(notice);
}

void HistoryWriter::Write(const HistoryEntry& entry, uint64_t sizeCap) {
    HistoryNotice notice;
    notice.kind = HistoryNotice::Kind::WriteFailed;
    HistoryStore* store = Store(notice.result);
    if (store) notice.result = store->Add(entry, notice.id);
    if (store && notice.result.failure == HistoryFailure::Damaged) {
        // Found damaged while writing: a new file takes this entry and the ones after it.
        Reopen(true);
        if ((store = store_.get())) notice.result = store->Add(entry, notice.id);
    }
    // A failure to drop old entries is also reported as WriteFailed, though the entry itself is
    // already stored.
    if (store && notice.result) notice.result = store->DropOldest(sizeCap, notice.id);
    if (!notice.result) {
        // Said once: a full disk fails every submission, and the user needs to hear it only once.
        if (!failing_) Report(notice);
        failing_ = true;
        return;
    }
    failing_ = false;
    notice.kind = HistoryNotice::Kind::Written;
    Report(notice);
}

void HistoryWriter::Open() {
    Post([this] {
        HistoryResult ignored; // a file that cannot be opened is said when a write fails
        Store(ignored);
    });
}

void HistoryWriter::Add(std::shared_ptr<const HistoryEntry> entry, uint64_t sizeCap) {
    // The job shares ownership of the entry, so the caller may let go of it at once.
    Post([this, entry = std::move(entry), sizeCap] { Write(*entry, sizeCap); });
}

void HistoryWriter::Delete(std::vector<int64_t> ids, Done done) {
    Post([this, ids = std::move(ids), done = std::move(done)] {
        HistoryResult result;
        if (HistoryStore* store = Store(result)) result = store->Delete(ids);
        if (done) done(result);
    });
}

void HistoryWriter::Clear(Done done) {
    Post([this, done = std::move(done)] {
        HistoryResult result;
        if (HistoryStore* store = Store(result)) result = store->Clear();
        if (done) done(result);
    });
}

void HistoryWriter::CheckDamage(Done done) {
    Post([this, done = std::move(done)] {
        HistoryResult result;
        HistoryStore* store = Store(result);
        // The file the reader saw may already have been replaced by a sound one: only a file that
        // fails SQLite's own check is moved.
        if (store && !store->Sound()) {
            Reopen(true);
            if (!store_) result = {HistoryFailure::CannotOpen, (folder_ / HistoryFileName).string()};
        }
        if (done) done(result);
    });
}

// Must not be called from the listener or a `done`: the writer's thread would wait for a job only
// it can run.
void HistoryWriter::Flush() {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    Post([&done] { done.set_value(); });
    finished.wait();
}

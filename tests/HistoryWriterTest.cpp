// The history's writer thread: entries written off the caller's thread, a failure said once, a
// damaged file moved aside, nothing queued lost when it ends.
#include "core/HistoryWriter.h"
#include "core/HistorySettings.h"
#include "support/HistoryFixture.h"

#include <sqlite3.h>

#include <mutex>
#include <thread>

using testing_history::HostileEntry;
namespace fs = std::filesystem;

namespace {

// Runs a history writer against a temporary folder and checks what it reports and what ends up in
// the file. The fixture's callback collects notices under a mutex because they arrive on the
// writer's thread, while the test body reads copies through Notices and Threads. Tests queue work,
// call Flush so that the queue is worked off, then compare the notices with a count read through a
// separate store. The callback holds a pointer to the fixture, so a writer must end before the
// fixture does; a local unique_ptr in the test body ensures that. A last test, outside the
// fixture, runs the command line program and looks for history folders.
class HistoryWriterTest : public testing_history::HistoryFolderTest {
  protected:
    std::unique_ptr<HistoryWriter> MakeWriter(int busyMs = 5000) {
        return std::make_unique<HistoryWriter>(
            folder,
            [this](const HistoryNotice& notice) {
                std::lock_guard lock(mutex_);
                notices_.push_back(notice);
                threads_.push_back(std::this_thread::get_id());
            },
            busyMs);
    }
    // Returns a copy made under the lock, in order of arrival, so a test can index it while the
    // writer goes on reporting.
    std::vector<HistoryNotice> Notices(HistoryNotice::Kind kind) {
        std::lock_guard lock(mutex_);
        std::vector<HistoryNotice> found;
        for (const HistoryNotice& n : notices_)
            if (n.kind == kind) found.push_back(n);
        return found;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    static std::shared_ptr<const HistoryEntry> Entry(const std::string& tag) {
        return std::make_shared<const HistoryEntry>(HostileEntry(tag));
    }
    int64_t StoredCount() {
        HistoryStore::Opened reader = Open(HistoryStore::Mode::Read);
        // Stays -1 if the store does not open, so a file that cannot be read is not taken for an
        // empty history.
        int64_t count = -1;
        if (reader.store) reader.store->Count(count);
        return count;
    }

  private:
    std::mutex mutex_;
    std::vector<HistoryNotice> notices_;
    std::vector<std::thread::id> threads_;
};

using Kind = HistoryNotice::Kind;

TEST_F(HistoryWriterTest, WritesOnItsOwnThreadAndSaysWhatItStored) {
    auto writer = MakeWriter();
    writer->Add(Entry("a"), DefaultHistorySizeCap);
    writer->Add(Entry("b"), DefaultHistorySizeCap);
    writer->Flush();
    const std::vector<HistoryNotice> written = Notices(Kind::Written);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_LT(written[0].id, written[1].id);
    for (std::thread::id thread : Threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(StoredCount(), 2);
}

TEST_F(HistoryWriterTest, AFailureIsSaidOnceUntilAWriteWorksAgain) {
    // A wait of 100 ms instead of the default 5000 keeps the writes that meet the lock below from
    // holding up the test.
    auto writer = MakeWriter(100);
    writer->Add(Entry("first"), DefaultHistorySizeCap);
    writer->Flush();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection keeps the writer out of the database; the
    // rollback releases it without changing anything.
    const auto lock = [&] {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto unlock = [&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); };
    lock();
    for (int i = 0; i < 3; ++i)
        writer->Add(Entry("locked out"), DefaultHistorySizeCap);
    writer->Flush();
    ASSERT_EQ(Notices(Kind::WriteFailed).size(), 1u);
    EXPECT_EQ(Notices(Kind::WriteFailed)[0].result.failure, HistoryFailure::Busy);
    unlock();
    writer->Add(Entry("works again"), DefaultHistorySizeCap);
    writer->Flush();
    // Two in all: "first" and "works again". The three entries that met the lock are not written
    // later.
    EXPECT_EQ(Notices(Kind::Written).size(), 2u);
    lock();
    writer->Add(Entry("locked out again"), DefaultHistorySizeCap);
    writer->Flush();
    EXPECT_EQ(Notices(Kind::WriteFailed).size(), 2u); // said again after a write that worked
    unlock();
    sqlite3_close(other);
}

TEST_F(HistoryWriterTest, AFileDamagedInsideIsMovedAsideOnlyWhenSQLiteAgrees) {
    {
        auto store = Writer();
        // The bodies come to 60 * 8000 = 480,000 bytes, so the file reaches past offset 48 * 4096
        // = 196,608, where the overwriting below ends.
        for (int i = 0; i < 60; ++i) {
            HistoryEntry e = HostileEntry(std::to_string(i));
            e.result.receivedBytes = std::string(8000, 'd');
            int64_t id = 0;
            ASSERT_TRUE(store->Add(e, id));
        }
    }
    auto writer = MakeWriter();
    // Starts as a failure, so the first check passes only if the callback has run.
    HistoryResult checked{HistoryFailure::Other, "not run"};
    writer->CheckDamage([&](const HistoryResult& r) { checked = r; });
    writer->Flush();
    EXPECT_TRUE(checked) << checked.detail;
    for (const HistoryNotice& n : Notices(Kind::Opened))
        EXPECT_TRUE(n.movedAside.empty()); // a sound file stays where it is
    // Ends the writer before the file is changed underneath it.
    writer.reset();

    // Pages in the middle overwritten: the start of the file still reads.
    std::string bytes = testing_process::ReadFile(File());
    // Overwrites offsets 163,840 up to 196,608, which is 32,768 bytes. The changed copy stays in
    // memory to be compared with the file moved aside.
    std::fill(bytes.begin() + 40 * 4096, bytes.begin() + 48 * 4096, '\x5A');
    ASSERT_TRUE(testing_process::WriteFile(File(), bytes));
    writer = MakeWriter();
    writer->CheckDamage([&](const HistoryResult& r) { checked = r; });
    writer->Add(Entry("after"), DefaultHistorySizeCap);
    writer->Flush();
    EXPECT_TRUE(checked) << checked.detail;
    std::vector<HistoryNotice> opened = Notices(Kind::Opened);
    ASSERT_FALSE(opened.empty());
    // Notices from both writers pile up in the fixture, so the last Opened one belongs to the
    // second writer.
    const fs::path aside = opened.back().movedAside;
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(testing_process::ReadFile(aside), bytes);
    EXPECT_EQ(StoredCount(), 1); // a new file, with the entry written after
}

TEST_F(HistoryWriterTest, ANewerFileIsReportedOnceAndItsWritesFail) {
    { Writer(); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    // Raises only the version number in the database header; the tables stay as the store made
    // them.
    sqlite3_exec(db, "PRAGMA user_version = 5", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto writer = MakeWriter();
    writer->Add(Entry("a"), DefaultHistorySizeCap);
    writer->Add(Entry("b"), DefaultHistorySizeCap);
    writer->Flush();
    const std::vector<HistoryNotice> opened = Notices(Kind::Opened);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].newerSchema);
    // Both entries fail, but the second failure follows the first with no successful write
    // between, so one notice covers both.
    ASSERT_EQ(Notices(Kind::WriteFailed).size(), 1u);
    EXPECT_EQ(Notices(Kind::WriteFailed)[0].result.failure, HistoryFailure::ReadOnly);
}

TEST_F(HistoryWriterTest, WhatIsQueuedIsWrittenBeforeItEnds) {
    auto writer = MakeWriter();
    for (int i = 0; i < 5; ++i)
        writer->Add(Entry(std::to_string(i)), DefaultHistorySizeCap);
    // No Flush here: destroying the writer must itself finish the five queued entries before it
    // returns.
    writer.reset();
    EXPECT_EQ(StoredCount(), 5);
}

TEST_F(HistoryWriterTest, DeleteAndClearReportWhenDone) {
    auto writer = MakeWriter();
    for (int i = 0; i < 3; ++i)
        writer->Add(Entry(std::to_string(i)), DefaultHistorySizeCap);
    writer->Flush();
    // This vector has no lock of its own, so it is read only after Flush has returned.
    std::vector<HistoryResult> done;
    writer->Delete({Notices(Kind::Written)[0].id}, [&](const HistoryResult& r) { done.push_back(r); });
    writer->Flush();
    EXPECT_EQ(StoredCount(), 2);
    writer->Clear([&](const HistoryResult& r) { done.push_back(r); });
    writer->Flush();
    EXPECT_EQ(StoredCount(), 0);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[0] && done[1]);
}

} // namespace

namespace {

TEST(CliHistoryTest, WendropCliWritesNoHistory) {
    // HOME and XDG_DATA_HOME both point into this folder, so a history would show up under data,
    // or under .local if XDG_DATA_HOME were ignored.
    const fs::path home = testing_process::MakeTempDir("wendrop-cli-history");
    ASSERT_FALSE(home.empty());
    // A request that fails and one that never starts (a usage error): neither leaves a history.
    for (const char* args : {"http://127.0.0.1:1/", "--no-such-option"}) {
        // The result is dropped because both runs are meant to fail; only the folders left behind
        // matter.
        testing_process::RunCommand("HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() +
                                    "/data' '" + WENDROP_CLI_PATH + "' " + args + " >/dev/null 2>&1");
    }
    EXPECT_FALSE(fs::exists(home / "data"));
    EXPECT_FALSE(fs::exists(home / ".local"));
    fs::remove_all(home);
}

} // namespace

// The history database against real SQLite files in a temporary folder: every field kept byte for
// byte, the list and its search, the layout's versions, and files that are damaged, newer,
// locked, full or in a folder that cannot be written.
#include "core/HistoryRecord.h"
#include "core/HistorySchema.h"
#include "core/HistorySettings.h"
#include "core/OutcomeText.h"
#include "support/Bytes.h"
#include "support/HistoryFixture.h"
#include "text/CodePage.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

using testing_bytes::FromHex;
using testing_bytes::ToHex;
using testing_history::Hostile;
using testing_history::HostileEntry;
namespace fs = std::filesystem;

namespace {

using HistoryStoreTest = testing_history::HistoryFolderTest;

// Strings that can hold arbitrary bytes are compared through ToHex, so a NUL or a byte that is no
// valid text shows up readably in the failure message. The plain members are compared as they are.
// A field added to HttpExchange has to be added here too, or the round trip test will not notice
// when it is lost.
void ExpectSameExchange(const HttpExchange& a, const HttpExchange& b) {
    EXPECT_EQ(ToHex(a.requestHead), ToHex(b.requestHead));
    EXPECT_EQ(a.requestBodyBytes, b.requestBodyBytes);
    EXPECT_EQ(a.remote, b.remote);
    // Both sides must agree on having TLS data before it is dereferenced, since the block below
    // reads b.tls on the strength of a.tls alone. A failed ASSERT leaves only this helper; the
    // calling test runs on.
    ASSERT_EQ(a.tls.has_value(), b.tls.has_value());
    if (a.tls) {
        EXPECT_EQ(a.tls->protocol, b.tls->protocol);
        EXPECT_EQ(a.tls->cipher, b.tls->cipher);
        EXPECT_EQ(ToHex(a.tls->subject), ToHex(b.tls->subject));
        EXPECT_EQ(a.tls->issuer, b.tls->issuer);
        EXPECT_EQ(a.tls->expiry, b.tls->expiry);
        EXPECT_EQ(a.tls->validFrom, b.tls->validFrom);
        EXPECT_EQ(a.tls->verified, b.tls->verified);
    }
    EXPECT_EQ(a.proxy, b.proxy);
    EXPECT_EQ(a.tlsFailure.check, b.tlsFailure.check);
    EXPECT_EQ(ToHex(a.tlsFailure.detail), ToHex(b.tlsFailure.detail));
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(ToHex(a.responseHead), ToHex(b.responseHead));
    EXPECT_EQ(a.bodyBytes, b.bodyBytes);
    EXPECT_EQ(ToHex(a.contentEncoding), ToHex(b.contentEncoding));
    EXPECT_EQ(a.wireBytes, b.wireBytes);
    EXPECT_EQ(a.contentDecoded, b.contentDecoded);
    EXPECT_EQ(a.timings.dnsUs, b.timings.dnsUs);
    EXPECT_EQ(a.timings.connectUs, b.timings.connectUs);
    EXPECT_EQ(a.timings.tlsUs, b.timings.tlsUs);
    EXPECT_EQ(a.timings.firstByteUs, b.timings.firstByteUs);
    EXPECT_EQ(a.timings.totalUs, b.timings.totalUs);
}

// Compares everything but two things: the id, which a caller checks against the number Add gave,
// and result.body. The received bytes are compared instead, through ReceivedBody. Like the helper
// above, it has to grow with the structs it covers.
void ExpectSameEntry(const HistoryEntry& a, const HistoryEntry& b) {
    EXPECT_EQ(a.timeMs, b.timeMs);
    EXPECT_EQ(a.bodySize, b.bodySize);
    EXPECT_EQ(a.bodyCut, b.bodyCut);
    const SubmissionSettings &s = a.settings, &t = b.settings;
    EXPECT_EQ(ToHex(s.url), ToHex(t.url));
    EXPECT_EQ(ToHex(s.method), ToHex(t.method));
    EXPECT_EQ(ToHex(s.postData), ToHex(t.postData));
    EXPECT_EQ(ToHex(s.referer), ToHex(t.referer));
    EXPECT_EQ(s.customCookie, t.customCookie);
    EXPECT_EQ(ToHex(s.cookieText), ToHex(t.cookieText));
    EXPECT_EQ(s.customHeader, t.customHeader);
    // The loop indexes both vectors by the first one's size, so unequal sizes must end the helper
    // here rather than read past the end of the shorter one. The trace, refused headers and
    // exchanges below follow the same pattern.
    ASSERT_EQ(s.headerLines.size(), t.headerLines.size());
    for (size_t i = 0; i < s.headerLines.size(); ++i)
        EXPECT_EQ(ToHex(s.headerLines[i]), ToHex(t.headerLines[i])) << i;
    EXPECT_EQ(s.autoRedirect, t.autoRedirect);
    EXPECT_EQ(s.autoCodePage, t.autoCodePage);
    const SubmissionResult &r = a.result, &q = b.result;
    EXPECT_EQ(ToHex(r.ReceivedBody()), ToHex(q.ReceivedBody()));
    EXPECT_EQ(r.codePage, q.codePage);
    EXPECT_EQ(r.caption, q.caption);
    EXPECT_EQ(ToHex(r.statusText), ToHex(q.statusText));
    EXPECT_EQ(r.cookieBoxWritten, q.cookieBoxWritten);
    EXPECT_EQ(ToHex(r.cookieText), ToHex(q.cookieText));
    EXPECT_EQ(ToHex(r.headersText), ToHex(q.headersText));
    EXPECT_EQ(ToHex(r.refererText), ToHex(q.refererText));
    EXPECT_EQ(r.elapsedMs, q.elapsedMs);
    EXPECT_EQ(ToHex(r.server), ToHex(q.server));
    EXPECT_EQ(r.date, q.date);
    ASSERT_EQ(r.trace.size(), q.trace.size());
    for (size_t i = 0; i < r.trace.size(); ++i)
        EXPECT_EQ(ToHex(r.trace[i]), ToHex(q.trace[i]));
    EXPECT_EQ(r.received, q.received);
    EXPECT_EQ(r.complete, q.complete);
    EXPECT_EQ(r.errorCode, q.errorCode);
    EXPECT_EQ(ToHex(r.sessionOpenFailure), ToHex(q.sessionOpenFailure));
    ASSERT_EQ(r.refusedHeaders.size(), q.refusedHeaders.size());
    for (size_t i = 0; i < r.refusedHeaders.size(); ++i)
        EXPECT_EQ(ToHex(r.refusedHeaders[i]), ToHex(q.refusedHeaders[i]));
    EXPECT_EQ(r.redirectLimitReached, q.redirectLimitReached);
    EXPECT_EQ(r.tlsFailure.check, q.tlsFailure.check);
    EXPECT_EQ(ToHex(r.tlsFailure.detail), ToHex(q.tlsFailure.detail));
    EXPECT_EQ(r.tlsNotVerified, q.tlsNotVerified);
    const ContentDecoding &d = r.contentDecoding, &e = q.contentDecoding;
    EXPECT_EQ(ToHex(d.encoding), ToHex(e.encoding));
    EXPECT_EQ(d.undone, e.undone);
    EXPECT_EQ(ToHex(d.unknown), ToHex(e.unknown));
    EXPECT_EQ(d.error, e.error);
    EXPECT_EQ(ToHex(d.failedCoding), ToHex(e.failedCoding));
    EXPECT_EQ(d.wireBytes, e.wireBytes);
    EXPECT_EQ(d.bodyBytes, e.bodyBytes);
    EXPECT_EQ(ToHex(r.charset), ToHex(q.charset));
    ASSERT_EQ(r.exchanges.size(), q.exchanges.size());
    for (size_t i = 0; i < r.exchanges.size(); ++i)
        ExpectSameExchange(r.exchanges[i], q.exchanges[i]);
}

// Uses EXPECT because an ASSERT macro can only stand in a function returning void. After a failed
// Add the test therefore goes on with whatever id holds, which is 0 if Add left it alone.
int64_t AddOrFail(HistoryStore& store, const HistoryEntry& entry) {
    int64_t id = 0;
    const HistoryResult added = store.Add(entry, id);
    EXPECT_TRUE(added) << added.detail;
    return id;
}

// The query's three values are the id to list below, the filter text and the most rows to return.
// An id of 0 starts at the newest entry. The limit of 1000 is far above what the tests that call
// this store, so one page is the whole list.
std::vector<HistoryRow> ListAll(const HistoryStore& store, const std::string& filter = "") {
    std::vector<HistoryRow> rows;
    const HistoryResult listed = store.List({0, filter, 1000}, rows);
    EXPECT_TRUE(listed) << listed.detail;
    return rows;
}

// Opens the file behind the store's back, to prepare or inspect it with plain SQL. sqlite3_open
// creates a missing file but not a missing folder, so the folder has to exist first. The caller
// owns the connection and must close it.
sqlite3* RawOpen(const fs::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    return db;
}

// Keeps the permission bits together with the setuid, setgid and sticky bits, so a stray one of
// those also fails a comparison. A path that cannot be examined gives 0, which no test here
// expects, so a missing file fails as well.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(HistoryStoreTest, EveryFieldComesBackByteForByte) {
    const HistoryEntry stored = HostileEntry("one");
    int64_t id = 0;
    {
        // The writer lives only inside this block. It is gone before the reader opens, so the
        // entry read below has to come from the file.
        auto store = Writer();
        id = AddOrFail(*store, stored);
        EXPECT_GT(id, 0);
    }
    // Read back through a new connection, as another window would.
    HistoryStore::Opened reader = Open(HistoryStore::Mode::Read);
    ASSERT_TRUE(reader.result) << reader.result.detail;
    HistoryEntry loaded;
    ASSERT_TRUE(reader.store->Load(id, loaded));
    // Checked apart from the other fields, because the stored entry never received the number the
    // database gave out.
    EXPECT_EQ(loaded.id, id);
    ExpectSameEntry(stored, loaded);
}

TEST_F(HistoryStoreTest, ARecordWithoutSomeKeysReadsTheRestAndKeepsDefaults) {
    // An entry written before a field existed, or holding a value of another type.
    std::optional<SubmissionResult> result = ResultFromRecord(
        R"({"caption":"HTML-cpUTF8","elapsedMs":"not a number","exchanges":[{"status":301},{"remote":"a:1"}],)"
        R"("someFutureKey":{"x":1},"cookieText":"\u00d6\u00d0\u0000"})");
    // The optional is dereferenced from here on, so a refused record has to end the test.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->caption, "HTML-cpUTF8");
    // The record holds a string where a number belongs. The field falls back to its default, and
    // the fields around it are still read.
    EXPECT_EQ(result->elapsedMs, 0u);
    // In the record each code point up to 00FF stands for one byte, so the escapes 00d6, 00d0 and
    // 0000 become the bytes D6 D0 00. The NUL must not end the string early.
    EXPECT_EQ(ToHex(result->cookieText), "D6 D0 00");
    ASSERT_EQ(result->exchanges.size(), 2u);
    EXPECT_EQ(result->exchanges[0].status, 301);
    // A timing missing from the record reads as -1 and not as 0, because 0 is also a value that a
    // record can really hold.
    EXPECT_EQ(result->exchanges[0].timings.totalUs, -1);
    EXPECT_FALSE(result->exchanges[0].tls.has_value());
    EXPECT_EQ(result->exchanges[1].remote, "a:1");
    // A list is valid JSON but not a record, and the next text is not JSON at all. Both give no
    // result, unlike a record that merely lacks keys.
    EXPECT_FALSE(ResultFromRecord("[1, 2]"));
    EXPECT_FALSE(ResultFromRecord("{broken"));
}

TEST_F(HistoryStoreTest, ABodyOfFourGibibytesIsStoredCutWithItsFullSize) {
    // Only the pages that are kept are ever touched, so the mapping costs 16 MiB of memory.
    constexpr size_t Huge = (size_t(4) << 30) + 1;
    // MAP_NORESERVE asks the system not to set swap space aside for the whole range. Anonymous
    // pages read as zeros until they are written, so the body has defined contents throughout.
    void* pages =
        ::mmap(nullptr, Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not a null pointer.
    ASSERT_NE(pages, MAP_FAILED);
    // A failed ASSERT returns from the middle of the test, so the unmapping hangs on a destructor.
    // The guard is created after the check above and so never gets MAP_FAILED.
    struct Unmap {
        void* p;
        ~Unmap() { ::munmap(p, Huge); }
    } unmap{pages};
    auto* bytes = static_cast<char*>(pages);
    // Marks the last byte that is kept. With the X right behind it, a cut one byte too early or
    // too late changes the last character of the loaded body or its length.
    bytes[StoredBodyLimit - 1] = 'Z';
    bytes[StoredBodyLimit] = 'X'; // the first byte left out
    HistoryEntry entry;
    entry.settings.url = std::string(100 * 1024, 'u'); // a URL of 100 KB
    SetStoredBody(entry, std::string_view(bytes, Huge));
    // The size recorded is that of the body as it came, not of the part that was kept.
    EXPECT_EQ(entry.bodySize, Huge);
    EXPECT_TRUE(entry.bodyCut);

    auto store = Writer();
    const int64_t id = AddOrFail(*store, entry);
    HistoryEntry loaded;
    ASSERT_TRUE(store->Load(id, loaded));
    EXPECT_EQ(loaded.bodySize, Huge);
    EXPECT_TRUE(loaded.bodyCut);
    // The length has to be right before back() is called, which is undefined on an empty string.
    ASSERT_EQ(loaded.result.ReceivedBody().size(), StoredBodyLimit);
    EXPECT_EQ(loaded.result.ReceivedBody().back(), 'Z');
    EXPECT_EQ(loaded.settings.url, entry.settings.url);
    const std::vector<HistoryRow> rows = ListAll(*store);
    ASSERT_EQ(rows.size(), 1u);
    // A list row carries only the first HistoryRowUrlLimit bytes of the URL and says so in urlCut,
    // while Load above returned all 102400 of them.
    EXPECT_EQ(rows[0].url, std::string(HistoryRowUrlLimit, 'u'));
    EXPECT_TRUE(rows[0].urlCut);
    EXPECT_EQ(rows[0].bodySize, Huge);
    EXPECT_TRUE(rows[0].bodyCut);
}

TEST_F(HistoryStoreTest, MakeHistoryEntryKeepsTheFirstBytesOfALargeBodyAndItsSize) {
    SubmissionResult result;
    result.body = "decoded text";
    // 1000 bytes and 4 more make 1004, so the limit of 1000 below cuts off exactly the tail.
    result.receivedBytes = std::string(1000, 'x') + "tail";
    const HistoryEntry cut = MakeHistoryEntry({}, result, 7, 1000);
    EXPECT_TRUE(cut.bodyCut);
    EXPECT_EQ(cut.bodySize, 1004u);
    EXPECT_EQ(cut.result.ReceivedBody(), std::string(1000, 'x'));
    // The decoded text is not carried into the entry. It can be made again from the received
    // bytes, as the test of the reopened entry shows with StoredBodyText.
    EXPECT_EQ(cut.result.body, "");
    // A body exactly as long as the limit counts as whole: 1004 bytes under a limit of 1004 are
    // not cut.
    const HistoryEntry whole = MakeHistoryEntry({}, result, 7, 1004);
    EXPECT_FALSE(whole.bodyCut);
    EXPECT_EQ(whole.result.ReceivedBody(), *result.receivedBytes);
}

// A reopened entry names the content coding as the fresh result did, and reads its body, kept as
// received after unpacking, in the set the session read it in.
TEST_F(HistoryStoreTest, AReopenedEntrySaysTheCodingAndReadsTheSetAsTheFreshResultDid) {
    SubmissionResult result;
    result.received = result.complete = true;
    result.headersText = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";
    result.exchanges.resize(1);
    result.exchanges[0].status = 200;
    result.exchanges[0].contentEncoding = "gzip";
    result.exchanges[0].contentDecoded = true;
    result.exchanges[0].wireBytes = 24;
    result.exchanges[0].bodyBytes = 4;
    // The figures repeat those of the exchange above: 24 bytes on the wire and 4 after unpacking.
    // The 4 is also the real length of the Shift_JIS bytes below, two for each of the two
    // characters.
    result.contentDecoding = {"gzip", true, "", ContentDecodeError::None, "", 24, 4};
    result.receivedBytes = FromHex("93 FA 96 7B"); // 日本 in Shift_JIS
    result.charset = "Shift_JIS";
    result.body = Utf8ToLocal("日本");
    auto store = Writer();
    const int64_t id = AddOrFail(*store, MakeHistoryEntry({}, result, 7));
    HistoryEntry back;
    ASSERT_TRUE(store->Load(id, back));
    // Comparing with the fresh result shows that storing changed nothing. The fixed text on the
    // next line is needed as well, since both sides could be wrong in the same way.
    EXPECT_EQ(OutcomeText(back.result), OutcomeText(result));
    EXPECT_EQ(OutcomeText(back.result), "200 OK · gzip");
    EXPECT_EQ(ContentCodingText(back.result.exchanges[0]), "gzip: 24 bytes → 4 bytes");
    // The text is decoded again from the four stored bytes with the stored charset, and has to
    // equal the local text the session had made of them.
    EXPECT_EQ(ToHex(StoredBodyText(back)), ToHex(result.body));
}

TEST_F(HistoryStoreTest, ListsNewestFirstInPagesAndFiltersAsYouType) {
    auto store = Writer();
    struct Case {
        std::string url, method, head, outcome;
        uint32_t errorCode;
    };
    // One success, one refusal by the server and one request that got no response. The words
    // searched for below are spread over them so that each filter can match only the entries
    // listed with it.
    const std::vector<Case> cases = {
        {"http://a.example/login", "GET", "HTTP/1.1 200 OK\r\nServer: nginx\r\n\r\n", "", 0},
        {"b.example/" + Utf8ToLocal("中文"), "POST", "HTTP/1.1 404 Not Found\r\nX-Trace: ZZ\r\n\r\n", "", 0},
        {"c.example/api", "GET", "", "", 12029},
    };
    std::vector<int64_t> ids;
    for (const Case& c : cases) {
        HistoryEntry e;
        e.settings.url = c.url;
        e.settings.method = c.method;
        e.result.headersText = c.head;
        // An empty head stands for a request that was never answered, which is the case only for
        // the entry with the error code.
        e.result.received = !c.head.empty();
        e.result.complete = e.result.received;
        e.result.errorCode = c.errorCode;
        ids.push_back(AddOrFail(*store, e));
    }
    std::vector<HistoryRow> rows = ListAll(*store);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, ids[2]);
    EXPECT_EQ(rows[2].id, ids[0]);
    EXPECT_EQ(rows[0].outcome, "无法连接 (12029)");
    // The test sets neither exchanges nor a status text, so the 404 and its words can only have
    // come from the response head.
    EXPECT_EQ(rows[1].status, 404);
    EXPECT_EQ(rows[1].outcome, "404 Not Found");
    // The next page starts below the last line shown.
    ASSERT_TRUE(store->List({rows[0].id, "", 1}, rows));
    // The query took its id from the old rows before List refilled the vector. One row now,
    // instead of four, shows that the list is replaced and not appended to.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, ids[1]);

    // Each filter comes with the ids it must find, in list order. The percent sign occurs in none
    // of the entries, so it finds nothing when taken literally, whereas as a LIKE wildcard it
    // would match all three.
    const struct {
        std::string filter;
        std::vector<int64_t> found;
    } filters[] = {
        {"LOGIN", {ids[0]}},                   // the URL, in any case
        {Utf8ToLocal("中文"), {ids[1]}},       // local text in the URL
        {"x-trace: zz", {ids[1]}},             // the response head
        {"404", {ids[1]}},                     // the status
        {"post", {ids[1]}},                    // the method
        {Utf8ToLocal("无法连接"), {ids[2]}},   // a failure in words
        {"example", {ids[2], ids[1], ids[0]}}, // every match, newest first
        {"%", {}},                             // no pattern characters
        {std::string(60000, 'q'), {}},         // longer than any LIKE pattern may be
    };
    for (const auto& f : filters) {
        std::vector<int64_t> found;
        for (const HistoryRow& row : ListAll(*store, f.filter))
            found.push_back(row.id);
        // Comparing the vectors checks the order as well as the matches. Only the start of the
        // filter is printed, as one of them is 60000 characters long.
        EXPECT_EQ(found, f.found) << f.filter.substr(0, 20);
    }
}

// Version 1's layout as a file written by the first version holds it. It never changes: the
// store must read such files, whatever its own version is by now.
const char* const VersionOneFile = R"sql(
PRAGMA auto_vacuum = INCREMENTAL;
CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL, method BLOB NOT NULL,
    url BLOB NOT NULL, fetched_url BLOB NOT NULL, referer BLOB NOT NULL, post_data BLOB NOT NULL,
    cookie_text BLOB NOT NULL, custom_cookie INTEGER NOT NULL, custom_header INTEGER NOT NULL,
    header_lines BLOB NOT NULL, auto_redirect INTEGER NOT NULL, auto_code_page INTEGER NOT NULL,
    status INTEGER NOT NULL, error_code INTEGER NOT NULL, outcome TEXT NOT NULL, request_head BLOB NOT NULL,
    response_head BLOB NOT NULL, code_page INTEGER NOT NULL, body_size INTEGER NOT NULL,
    body_cut INTEGER NOT NULL, elapsed_ms INTEGER NOT NULL);
CREATE TABLE entry_data (id INTEGER PRIMARY KEY, result BLOB NOT NULL, body BLOB NOT NULL);
INSERT INTO entries VALUES (7, 1700000000000, CAST('GET' AS BLOB), CAST('v1.example/' AS BLOB) || x'00FF',
    CAST('http://v1.example/' AS BLOB) || x'00FF', x'', CAST('a=1' AS BLOB), CAST('c=1' AS BLOB), 1, 1,
    CAST('["UserAgent=old","X=\u00ff"]' AS BLOB), 0, 1, 200, 0, '200 OK', x'', CAST('HTTP/1.1 200 OK' AS BLOB),
    2, 5, 0, 33);
INSERT INTO entry_data VALUES (7, CAST('{"codePage":2,"caption":"HTML-cpUTF8","headersText":"HTTP/1.1 200 OK\r\n\r\n",'
    || '"received":true,"complete":true,"elapsedMs":33,"exchanges":[{"status":200,"remote":"1.2.3.4:80"}]}' AS BLOB),
    CAST('hello' AS BLOB));
PRAGMA user_version = 1;
)sql";

TEST_F(HistoryStoreTest, AFileOfVersionOneIsBroughtUpToDateAndReadsWhole) {
    // RawOpen can create the file but not the folder around it.
    ASSERT_TRUE(MakePrivateFolder(folder));
    sqlite3* db = RawOpen(File());
    ASSERT_EQ(sqlite3_exec(db, VersionOneFile, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto store = Writer();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Writable());
    HistoryEntry old;
    ASSERT_TRUE(store->Load(7, old));
    // The length is given because the text contains a NUL: 11 characters up to the slash, then the
    // bytes 00 and FF, make 13. Without it the string would end at the NUL.
    EXPECT_EQ(ToHex(old.settings.url), ToHex(std::string("v1.example/\0\xFF", 13)));
    // The header lines are a JSON list inside the column, where the escape 00ff stands for the
    // single byte FF, as in the result record.
    EXPECT_EQ(old.settings.headerLines, (std::vector<std::string>{"UserAgent=old", "X=\xFF"}));
    EXPECT_TRUE(old.settings.customCookie);
    EXPECT_FALSE(old.settings.autoRedirect);
    // The file holds the number 2 for the code page. That number has to go on meaning cpUTF8, or
    // old entries would be read in the wrong set.
    EXPECT_EQ(old.result.codePage, cpUTF8);
    EXPECT_EQ(old.result.ReceivedBody(), "hello");
    ASSERT_EQ(old.result.exchanges.size(), 1u);
    EXPECT_EQ(old.result.exchanges[0].remote, "1.2.3.4:80");
    // New entries go on after it, and the file is at the current version.
    EXPECT_GT(AddOrFail(*store, HostileEntry("new")), 7);
    // The store is closed before the file is looked at through a connection of its own.
    store.reset();
    db = RawOpen(File());
    int code = SQLITE_OK;
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    code = sqlite3_step(version);
    EXPECT_EQ(code, SQLITE_ROW);
    // Compared with the constant and not with a fixed number, so the test holds for later layouts
    // too. Each of them has to bring this same file up to date.
    EXPECT_EQ(sqlite3_column_int(version, 0), HistorySchemaVersion);
    sqlite3_finalize(version);
    sqlite3_close(db);
}

// A record as versions that kept whole milliseconds wrote it (ResultToRecord of a two-hop
// submission, the second over TLS), in a file of version 1.
const char* const MillisecondsRecord =
    R"json({"caption":"HTML-cpUTF8","charset":"","codePage":2,"complete":true,"contentDecoding":{"bodyBytes":0,"encoding":"","error":0,"failedCoding":"","undone":false,"unknown":"","wireBytes":0},"cookieBoxWritten":false,"cookieText":"","date":"","elapsedMs":318,"errorCode":0,"exchanges":[{"bodyBytes":0,"contentDecoded":false,"contentEncoding":"","proxy":"","remote":"127.0.0.1:80","requestBodyBytes":0,"requestHead":"GET /old HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n","responseHead":"","status":302,"timings":{"connect":1,"dns":0,"firstByte":2,"tls":0,"total":3},"tls":null,"tlsFailure":{"check":0,"detail":""},"wireBytes":0},{"bodyBytes":0,"contentDecoded":false,"contentEncoding":"","proxy":"","remote":"127.0.0.1:8443","requestBodyBytes":0,"requestHead":"GET /next HTTP/1.1\r\nHost: localhost:8443\r\n\r\n","responseHead":"","status":200,"timings":{"connect":2,"dns":1,"firstByte":310,"tls":9,"total":315},"tls":{"cipher":"TLS_AES_256_GCM_SHA384","expiry":"2030-01-01 00:00:00","issuer":"CN=Test CA","protocol":"TLSv1.3","subject":"CN=localhost","validFrom":"2020-01-01 00:00:00","verified":true},"tlsFailure":{"check":0,"detail":""},"wireBytes":0}],"headersText":"","received":true,"redirectLimitReached":false,"refererText":"","refusedHeaders":[],"server":"","sessionOpenFailure":"","statusText":"","tlsFailure":{"check":0,"detail":""},"tlsNotVerified":false,"trace":[]})json";

// An entry stored with milliseconds reopens with the same times, now counted in microseconds; a
// new entry keeps the milliseconds too, so that an older version reading the file shows it right.
TEST_F(HistoryStoreTest, AnEntryStoredInMillisecondsReopensWithItsTimesAndNewOnesKeepMicroseconds) {
    ASSERT_TRUE(MakePrivateFolder(folder));
    sqlite3* db = RawOpen(File());
    ASSERT_EQ(sqlite3_exec(db, VersionOneFile, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* update = nullptr;
    // The record is bound as a parameter, which spares quoting the JSON inside the SQL. Only the
    // result of entry 7 is replaced; its other columns stay as the version 1 file has them.
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE entry_data SET result = ? WHERE id = 7", -1, &update, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC tells SQLite not to copy the bytes. That is allowed here because the text is a
    // constant that lives as long as the program.
    sqlite3_bind_blob(update, 1, MillisecondsRecord, int(std::strlen(MillisecondsRecord)), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);

    auto store = Writer();
    HistoryEntry old;
    ASSERT_TRUE(store->Load(7, old));
    ASSERT_EQ(old.result.exchanges.size(), 2u);
    // Both references point into old, which must not be loaded again while they are in use.
    const ExchangeTimings& plain = old.result.exchanges[0].timings;
    const ExchangeTimings& secure = old.result.exchanges[1].timings;
    // Each stored millisecond becomes 1000 microseconds, so a connect time of 1 reads as 1000 and
    // a total of 3 as 3000. A stored 0 stays 0 and does not turn into the -1 of a missing value.
    EXPECT_EQ(
        (std::vector<int64_t>{plain.dnsUs, plain.connectUs, plain.tlsUs, plain.firstByteUs, plain.totalUs}),
        (std::vector<int64_t>{0, 1'000, 0, 2'000, 3'000}));
    EXPECT_EQ((std::vector<int64_t>{secure.dnsUs, secure.connectUs, secure.tlsUs, secure.firstByteUs,
                                    secure.totalUs}),
              (std::vector<int64_t>{1'000, 2'000, 9'000, 310'000, 315'000}));

    // Stored now: microseconds come back as they were, and the record still holds milliseconds
    // where an older version looks for them.
    const HistoryEntry fresh = HostileEntry("fresh");
    HistoryEntry loaded;
    ASSERT_TRUE(store->Load(AddOrFail(*store, fresh), loaded));
    EXPECT_EQ(loaded.result.exchanges[0].timings.totalUs, 5'678'901);
    // The total of 5678901 microseconds is 5678.901 milliseconds and is written rounded, as 5679;
    // cutting it off would give 5678. The text searched for runs to the closing brace, so the
    // object holds just these five keys and the microseconds have to be kept elsewhere in the
    // record.
    const std::string record = ResultToRecord(fresh.result);
    EXPECT_NE(record.find(R"("timings":{"connect":2,"dns":1,"firstByte":5,"tls":3,"total":5679})"),
              std::string::npos)
        << record;
}

TEST_F(HistoryStoreTest, AFileOfANewerVersionIsReadButNeverWritten) {
    // The temporary writer is destroyed at the end of this statement, so the file is closed before
    // it is changed by hand.
    int64_t id = AddOrFail(*Writer(), HostileEntry("kept"));
    sqlite3* db = RawOpen(File());
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Taken after the version was changed and that connection closed, so that any later difference
    // comes from the store.
    const std::string before = testing_process::ReadFile(File());

    HistoryStore::Opened opened = Open();
    ASSERT_TRUE(opened.store);
    EXPECT_TRUE(opened.newerSchema);
    EXPECT_FALSE(opened.store->Writable());
    HistoryEntry loaded;
    EXPECT_TRUE(opened.store->Load(id, loaded));
    EXPECT_EQ(ListAll(*opened.store).size(), 1u);
    int64_t newId = 0;
    // Adding and clearing are refused with ReadOnly, although the same store has just loaded and
    // listed the entry.
    EXPECT_EQ(opened.store->Add(HostileEntry("refused"), newId).failure, HistoryFailure::ReadOnly);
    EXPECT_EQ(opened.store->Clear().failure, HistoryFailure::ReadOnly);
    opened.store.reset();
    // Compared only after the store is gone, because closing a connection can write to the file
    // too.
    EXPECT_EQ(testing_process::ReadFile(File()), before);
    EXPECT_TRUE(Open(HistoryStore::Mode::Read).newerSchema);
}

TEST_F(HistoryStoreTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"no database", [](const fs::path& f) { testing_process::WriteFile(f, std::string(5000, 'g')); }},
        {"truncated", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
        {"empty header",
         [](const fs::path& f) {
             std::string bytes = testing_process::ReadFile(f);
             // The first 100 bytes of an SQLite file are its header. The rest stays in place, so
             // the file keeps its size and most of its contents but can no longer be recognised as
             // a database.
             std::fill(bytes.begin(), bytes.begin() + 100, '\0');
             testing_process::WriteFile(f, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto store = Writer();
            // Twenty entries make the file large enough that cutting it in half takes real data
            // away.
            for (int i = 0; i < 20; ++i)
                AddOrFail(*store, HostileEntry(std::to_string(i)));
        } // the last connection to close copies the journal into the file
        c.damage(File());
        // Read before the store opens the file, for comparison with the copy that is moved aside.
        const std::string damaged = testing_process::ReadFile(File());
        HistoryStore::Opened opened = Open();
        ASSERT_TRUE(opened.result) << opened.result.detail;
        // A store that opened well is not enough. The path has to be reported as well, as it is
        // the only way a caller learns where the old file went.
        ASSERT_FALSE(opened.movedAside.empty());
        EXPECT_EQ(opened.movedAside.parent_path(), folder);
        EXPECT_TRUE(opened.movedAside.filename().string().starts_with("history.sqlite.damaged-"));
        EXPECT_EQ(testing_process::ReadFile(opened.movedAside), damaged); // nothing of it lost
        EXPECT_EQ(ListAll(*opened.store).size(), 0u);
        AddOrFail(*opened.store, HostileEntry("after"));
        opened.store.reset();
        // The next case has to start without a database and without the file just moved aside. The
        // store is closed first, so nothing holds the folder's files open.
        fs::remove_all(folder);
    }
}

TEST_F(HistoryStoreTest, AFolderThatCannotBeMadeLeavesNoStoreAndSaysSo) {
    // Not even root may make a folder in /proc.
    folder = "/proc/wendrop-history-test/wendrop";
    HistoryStore::Opened opened = Open();
    EXPECT_FALSE(opened.store);
    // The failure has a kind to act on, and its detail names the folder, so that a message can
    // tell the user which place is meant.
    EXPECT_EQ(opened.result.failure, HistoryFailure::CannotOpen);
    EXPECT_NE(opened.result.detail.find("/proc/wendrop-history-test"), std::string::npos);
    // A reader finds an empty history there.
    HistoryStore::Opened reader = Open(HistoryStore::Mode::Read);
    // Reading differs from writing here: with no folder and no file there is still a store, and
    // its list is empty.
    ASSERT_TRUE(reader.store);
    EXPECT_EQ(ListAll(*reader.store).size(), 0u);
    folder = testing_process::MakeTempDir("wendrop-history") / "wendrop"; // for TearDown
}

TEST_F(HistoryStoreTest, AReadOnlyFolderIsReportedAsSuch) {
    // The permission bits do not stop root, so the folder would not be read-only for it and the
    // test could not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_TRUE(MakePrivateFolder(folder));
    ::chmod(folder.c_str(), S_IRUSR | S_IXUSR);
    // The folder may be read and entered at this moment, but nothing can be created in it. The
    // rights are given back right after this call and before any check, so that the folder can be
    // removed even when a check fails.
    HistoryStore::Opened opened = Open();
    ::chmod(folder.c_str(), S_IRWXU);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.result.failure, HistoryFailure::ReadOnly);
}

TEST_F(HistoryStoreTest, FolderAndFilesAreTheUsersAlone) {
    // With an empty mask the system takes no bits away, so the modes checked below are the store's
    // own doing. The mask belongs to the whole process and is put back before the checks.
    const mode_t oldMask = ::umask(0);
    auto store = Writer();
    AddOrFail(*store, HostileEntry("private"));
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(File()), 0600u);
    // SQLite keeps the -wal and -shm files beside the database while it is in use and removes them
    // when the last connection closes. They are therefore checked before the store is reset.
    EXPECT_EQ(ModeOf(fs::path(File().string() + "-wal")), 0600u);
    EXPECT_EQ(ModeOf(fs::path(File().string() + "-shm")), 0600u);
    store.reset();
    // A file made readable for others by hand is made private again.
    ::chmod(File().c_str(), 0644);
    ::chmod(folder.c_str(), 0755);
    // Opening alone has to repair the modes; nothing is written through this store.
    Writer();
    EXPECT_EQ(ModeOf(File()), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(HistoryStoreTest, DeleteRemovesOnlyTheChosenEntries) {
    auto store = Writer();
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(AddOrFail(*store, HostileEntry(std::to_string(i))));
    // The 999 belongs to no entry. An unknown id in the list must neither fail the call nor keep
    // the others from being deleted.
    ASSERT_TRUE(store->Delete({ids[1], ids[3], 999}));
    std::vector<int64_t> left;
    for (const HistoryRow& row : ListAll(*store))
        left.push_back(row.id);
    EXPECT_EQ(left, (std::vector<int64_t>{ids[4], ids[2], ids[0]}));
    HistoryEntry gone;
    EXPECT_EQ(store->Load(ids[1], gone).failure, HistoryFailure::NotFound);
    // A number is never given again.
    EXPECT_GT(AddOrFail(*store, HostileEntry("5")), ids[4]);
}

TEST_F(HistoryStoreTest, DeletedEntriesGiveTheirRoomBackToTheDisk) {
    auto store = Writer();
    std::vector<int64_t> ids;
    for (int i = 0; i < 10; ++i) {
        HistoryEntry e = HostileEntry(std::to_string(i));
        e.result.receivedBytes = std::string(200 * 1024, 'r');
        ids.push_back(AddOrFail(*store, e));
    }
    store.reset(); // the journal copied into the file
    const uintmax_t before = fs::file_size(File());
    store = Writer();
    // Taking the last id off the list spares the newest entry, so nine of the ten are deleted.
    ids.pop_back();
    ASSERT_TRUE(store->Delete(ids));
    store.reset();
    // One body of 200 KiB out of ten remains, about a tenth of the file, so a quarter leaves room
    // for SQLite's own pages. Without giving free pages back, the file would keep its old size.
    EXPECT_LT(fs::file_size(File()), before / 4) << before;
}

TEST_F(HistoryStoreTest, ClearRemovesEveryEntryFromTheDiskAndShrinksTheFile) {
    const std::string marker = "secret-token-7f3a";
    auto store = Writer();
    for (int i = 0; i < 40; ++i) {
        HistoryEntry e = HostileEntry(marker);
        // The marker also stands at the very end of the body, behind 64 KiB of filler, so the
        // search covers the far end of a long value and not only the short fields.
        e.result.receivedBytes = std::string(64 * 1024, 'b') + marker;
        AddOrFail(*store, e);
    }
    // Reads the raw bytes of the database and its journal, as deleted contents can linger in
    // either one after SQL no longer shows them.
    const auto fileBytes = [&] {
        std::string all;
        for (const char* suffix : {"", "-wal"})
            all += testing_process::ReadFile(File().string() + suffix);
        return all;
    };
    const size_t before = fileBytes().size();
    // If the marker could not be found before clearing, its absence afterwards would prove
    // nothing.
    ASSERT_NE(fileBytes().find(marker), std::string::npos);
    ASSERT_TRUE(store->Clear());
    EXPECT_EQ(ListAll(*store).size(), 0u);
    // Read while the store is still open, so Clear itself has to empty the journal and shrink the
    // file instead of leaving that to the closing of the connection.
    const std::string after = fileBytes();
    EXPECT_LT(after.size(), before / 20) << before << " -> " << after.size();
    EXPECT_EQ(after.find(marker), std::string::npos);
}

TEST_F(HistoryStoreTest, TheOldestEntriesGoWhenTheHistoryOutgrowsItsCap) {
    // Each body takes 200 KiB, so five of them fill 1000 of the 1024 KiB and a sixth cannot fit.
    // Twelve entries therefore force the store to drop old ones repeatedly.
    constexpr uint64_t Cap = 1024 * 1024;
    auto store = Writer();
    std::vector<int64_t> ids;
    for (int i = 0; i < 12; ++i) {
        HistoryEntry e;
        e.settings.url = "entry" + std::to_string(i);
        e.result.receivedBytes = std::string(200 * 1024, static_cast<char>('a' + i));
        ids.push_back(AddOrFail(*store, e));
        // The second argument is the entry just added, which must survive whatever the cap says.
        // The limit is checked after each round and not only at the end.
        ASSERT_TRUE(store->DropOldest(Cap, ids.back()));
        EXPECT_LE(store->UsedBytes(), Cap);
    }
    const std::vector<HistoryRow> rows = ListAll(*store);
    // Guards against dropping far more than needed, which the checks of the cap alone would let
    // through.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front().id, ids.back());                   // the newest stay
    EXPECT_EQ(rows.back().id, ids[ids.size() - rows.size()]); // and only the oldest went
    // The freed room goes back to the file system.
    EXPECT_LT(fs::file_size(File()), 2 * Cap);
    // An entry larger than the cap on its own is kept: it is the one just added.
    HistoryEntry large;
    // Twice the cap, so no amount of dropping can bring the history under it. Everything else goes
    // and this entry alone remains.
    large.result.receivedBytes = std::string(2 * Cap, 'L');
    const int64_t id = AddOrFail(*store, large);
    ASSERT_TRUE(store->DropOldest(Cap, id));
    ASSERT_EQ(ListAll(*store).size(), 1u);
    EXPECT_EQ(ListAll(*store)[0].id, id);
}

TEST_F(HistoryStoreTest, TwoWindowsWritingAtOnceBothKeepEveryEntry) {
    Writer(); // the file and its layout exist before both start
    constexpr int PerWriter = 40;
    // Counted in an atomic because both threads report here; the test judges the sum once they
    // have finished.
    std::atomic<int> failures{0};
    auto write = [&](const std::string& who) {
        // Each thread opens a connection of its own, as two windows would, so the writes have to
        // wait for each other through the file's locks.
        HistoryStore::Opened opened = Open();
        if (!opened.store) return void(++failures);
        for (int i = 0; i < PerWriter; ++i) {
            int64_t id = 0;
            HistoryEntry e = HostileEntry(who + std::to_string(i));
            e.result.receivedBytes = std::string(20 * 1024, 'w');
            if (!opened.store->Add(e, id)) ++failures;
        }
    };
    // The lambda holds references to this test's locals, so both threads must be joined before the
    // test ends.
    std::thread first(write, "first"), second(write, "second");
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    HistoryStore::Opened reader = Open(HistoryStore::Mode::Read);
    int64_t count = 0;
    ASSERT_TRUE(reader.store->Count(count));
    // 40 entries from each of the two writers make 80. A write that was reported as done but got
    // lost would show only here, not in the failure count.
    EXPECT_EQ(count, 2 * PerWriter);
}

TEST_F(HistoryStoreTest, ALockHeldTooLongFailsTheWriteAsBusyAndLosesNothing) {
    const int64_t kept = AddOrFail(*Writer(), HostileEntry("kept"));
    sqlite3* other = RawOpen(File());
    // Holds the write lock from outside until the ROLLBACK below, so the store cannot get it
    // however long it waits.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    HistoryStore::Opened opened = Open(HistoryStore::Mode::Write, 100);
    // The lock may already stop the opening or only the write that follows. The result starts as
    // that of the opening and is replaced by Add's if there is a store, so Busy is accepted from
    // either step.
    HistoryResult result = opened.result;
    int64_t id = 0;
    if (opened.store) result = opened.store->Add(HostileEntry("late"), id);
    EXPECT_EQ(result.failure, HistoryFailure::Busy) << result.detail;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    auto store = Writer();
    HistoryEntry loaded;
    EXPECT_TRUE(store->Load(kept, loaded));
    AddOrFail(*store, HostileEntry("after"));
}

TEST_F(HistoryStoreTest, AFullDiskFailsTheWriteAndKeepsTheFileSound) {
    const auto AddWithFullDisk = [this] {
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, which the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        auto store = Writer();
        // Leaves 64 KiB of growth against a body of 4 MiB. The limit holds for each file the
        // process writes, so the journal runs into it as well as the database.
        const rlim_t limit = fs::file_size(File()) + 64 * 1024;
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        HistoryEntry big = HostileEntry("big");
        big.result.receivedBytes = std::string(4 * 1024 * 1024, 'F');
        int64_t id = 0;
        const HistoryResult result = store->Add(big, id);
        // Becomes the child's exit code: 0 for the expected failure, otherwise 10 plus the number
        // of the failure, so a failed test shows which one came instead.
        return result.failure == HistoryFailure::Full ? 0 : 10 + static_cast<int>(result.failure);
    };
    // The writer is closed before the child is started, because an SQLite connection must not be
    // carried across a fork.
    const int64_t kept = AddOrFail(*Writer(), HostileEntry("kept"));
    // In a child, whose files may grow by no more than a little: the disk is full for it.
    EXPECT_EXIT(std::exit(AddWithFullDisk()), testing::ExitedWithCode(0), "");
    // The limit applied only to the child. The parent now opens the file the child left behind and
    // must find it sound, with the earlier entry and no part of the big one.
    auto store = Writer();
    EXPECT_TRUE(store->Sound());
    EXPECT_EQ(ListAll(*store).size(), 1u);
    HistoryEntry loaded;
    EXPECT_TRUE(store->Load(kept, loaded));
}

TEST(HistorySettingsTest, TheSwitchAndTheCapAreRememberedBesideTheDatabase) {
    const fs::path dir = testing_process::MakeTempDir("wendrop-history-settings");
    const fs::path folder = dir / "wendrop";
    EXPECT_EQ(LoadHistorySettings(folder), HistorySettings()); // no file: on, 1 GiB
    EXPECT_TRUE(HistorySettings().enabled);
    EXPECT_EQ(HistorySettings().sizeCap, 1024ull * 1024 * 1024);
    // The test made only the outer folder, so saving has to create the inner one, with the private
    // modes checked below. Both values differ from the defaults, so a load that ignored the file
    // would fail.
    ASSERT_TRUE(SaveHistorySettings(folder, {false, 300ull * 1024 * 1024}));
    EXPECT_EQ(LoadHistorySettings(folder), (HistorySettings{false, 300ull * 1024 * 1024}));
    EXPECT_EQ(ModeOf(folder / "history.ini"), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    // Lines that do not read keep their defaults.
    testing_process::WriteFile(folder / "history.ini", "enabled=yes\r\nsize_cap_mib=-5\nother=1\n");
    // The value yes is not taken for a switch, a negative cap is refused and the unknown key is
    // passed over. The lines end in different ways, and none of this makes the whole load fail.
    EXPECT_EQ(LoadHistorySettings(folder), HistorySettings());
    fs::remove_all(dir);
}

TEST(HistorySettingsTest, TheFolderFollowsTheXdgRules) {
    EXPECT_EQ(HistoryFolderPath("/data", "/home/u"), fs::path("/data/wendrop"));
    EXPECT_EQ(HistoryFolderPath(nullptr, "/home/u"), fs::path("/home/u/.local/share/wendrop"));
    // A relative data folder is treated as if it were not set, and so is the empty one below; both
    // fall back to the home folder.
    EXPECT_EQ(HistoryFolderPath("relative/data", "/home/u"), fs::path("/home/u/.local/share/wendrop"));
    EXPECT_EQ(HistoryFolderPath("", "/home/u"), fs::path("/home/u/.local/share/wendrop"));
    // With neither folder known there is no place for the history, which an empty path stands for.
    EXPECT_EQ(HistoryFolderPath(nullptr, nullptr), fs::path());
}

} // namespace

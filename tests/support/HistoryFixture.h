// Common ground of the history tests: a temporary history folder that goes with the test, and
// entries whose every field holds bytes that are easy to lose (zero, invalid GB18030, CR LF).
#pragma once

#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_history {

// Bytes that text handling tends to lose: zero, a lone lead byte, bytes that start nothing.
inline const std::string Hostile = std::string("\0\x81\x80\xFF\r\n\xD6\xD0", 8);

// An entry whose every field differs from its default, each holding `tag` and Hostile.
inline HistoryEntry HostileEntry(const std::string& tag) {
    HistoryEntry e;
    e.timeMs = 1'700'000'000'123;
    SubmissionSettings& s = e.settings;
    s.url = "127.0.0.1/" + tag + Hostile;
    s.method = "PUT" + Hostile;
    s.postData = "a=" + tag + Hostile;
    s.referer = "ref" + Hostile;
    s.customCookie = true;
    s.cookieText = "c=" + Hostile;
    s.customHeader = true;
    s.headerLines = {"UserAgent=" + Hostile, "X-" + tag + "=" + Hostile, "", std::string("\0", 1)};
    s.autoRedirect = false;
    s.autoCodePage = false;
    SubmissionResult& r = e.result;
    r.receivedBytes = "<body " + tag + ">" + Hostile;
    r.codePage = cpBig5;
    r.caption = "HTML-cpBig5";
    r.statusText = " 0.01KB / 12ms / " + Hostile + " / 2024-01-02 03:04:05";
    r.cookieBoxWritten = true;
    r.cookieText = "sid=" + Hostile;
    r.headersText = "HTTP/1.1 404 Not Found\r\nX-" + tag + ": " + Hostile + "\r\n\r\n";
    r.refererText = "/next" + Hostile;
    r.elapsedMs = 12;
    r.server = " srv" + Hostile;
    r.date = "2024-01-02 03:04:05";
    r.trace = {"ReadData Fail! error:12030", Hostile};
    r.received = true;
    r.complete = true;
    r.errorCode = 12030;
    HttpExchange hop;
    hop.requestHead = "PUT /" + tag + " HTTP/1.1\r\nX: " + Hostile + "\r\n\r\n";
    hop.requestBodyBytes = 5'000'000'000ull;
    hop.remote = "[::1]:8443";
    hop.tls = TlsFacts{"TLSv1.3", "TLS_AES_256_GCM_SHA384", "CN=" + Hostile,
                       "CN=CA",   "2027-12-15 07:00:00",    "2026-12-15 07:00:00",
                       false};
    hop.proxy = "http://127.0.0.1:3128";
    hop.tlsFailure = {TlsCheck::Expired, "SSL certificate problem: certificate has expired" + Hostile};
    hop.status = 404;
    hop.responseHead = r.headersText;
    hop.contentEncoding = "gzip, br" + Hostile;
    hop.wireBytes = 7'000'000'000ull;
    hop.contentDecoded = true;
    hop.bodyBytes = 6'000'000'000ull;
    hop.timings = {1'234, 2'345, 3'456, 4'567, 5'678'901}; // microseconds that no millisecond holds
    r.exchanges = {hop, HttpExchange()};
    r.exchanges[1].status = 404;
    r.sessionOpenFailure = "none" + Hostile;
    r.refusedHeaders = {"X D: e", "X-A: 1\nX-B: " + Hostile};
    r.redirectLimitReached = true;
    r.tlsFailure = {TlsCheck::HostName, "no alternative certificate subject name matches" + Hostile};
    r.tlsNotVerified = true;
    r.contentDecoding = {"x-gzip" + Hostile,   true,
                         "compress" + Hostile, ContentDecodeError::TooLarge,
                         "zstd" + Hostile,     7'000'000'000ull,
                         8'000'000'000ull};
    r.charset = "Shift_JIS" + Hostile;
    e.bodySize = r.receivedBytes->size();
    return e;
}

class HistoryFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = testing_process::MakeTempDir("wendrop-history");
        ASSERT_FALSE(folder.empty());
        folder /= "wendrop"; // made by the store, as it makes the real one
    }
    void TearDown() override { std::filesystem::remove_all(folder.parent_path()); }

    std::filesystem::path File() const { return folder / "history.sqlite"; }

    HistoryStore::Opened Open(HistoryStore::Mode mode = HistoryStore::Mode::Write, int busyMs = 5000) {
        return HistoryStore::Open({folder, mode, busyMs, nullptr});
    }
    std::unique_ptr<HistoryStore> Writer() {
        HistoryStore::Opened opened = Open();
        EXPECT_TRUE(opened.result) << opened.result.detail;
        return std::move(opened.store);
    }

    std::filesystem::path folder;
};

} // namespace testing_history

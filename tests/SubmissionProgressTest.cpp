// How far a running submission has come, read from the test's thread while scripted servers send
// bodies piece by piece: the request running, the length announced and the bytes so far. Each
// piece goes out only once the test has seen the bytes before it, so what a reader sees while
// the body arrives is checked without any timing.
#include "core/SizeText.h"
#include "core/Submission.h"
#include "core/TransferRate.h"
#include "engine/ResponseHead.h"
#include "support/EngineTest.h"
#include "support/ScriptedServer.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

constexpr size_t PieceBytes = 3000;
constexpr size_t Pieces = 5;
// The longest a case may run: the server holds no piece back longer than its own limit.
constexpr auto CaseLimit = 30s;
// When the counts stand still this long, the reader stops holding the server back: the body is
// then not reported as it arrives, and the checks say so without waiting out every piece.
constexpr auto StandStill = 5s;

std::string BodyBytes() {
    std::string body;
    for (size_t i = 0; body.size() < PieceBytes * Pieces; ++i)
        body += static_cast<char>('a' + i % 26);
    return body;
}

// What the test thread has seen so far, for the server to hold each piece back until then.
struct Seen {
    std::atomic<uint32_t> hop{0};
    std::atomic<uint64_t> received{0};
    std::atomic<bool> abandoned{false};
    bool Reached(uint32_t h, uint64_t bytes) const { return abandoned || (hop == h && received >= bytes); }
};

// The body of request `hop`, piece by piece, with or without a Content-Length.
Reply PiecewiseBody(const std::string& body, bool chunked, uint32_t hop, const Seen& seen) {
    Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" +
                             (chunked ? std::string("Transfer-Encoding: chunked\r\n")
                                      : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                             "\r\n");
    for (size_t sent = 0; sent < body.size(); sent += PieceBytes) {
        std::string piece = body.substr(sent, PieceBytes);
        if (chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            piece = size + piece + "\r\n";
        }
        // A small pause as well: a slow server, not only one that waits for the reader.
        reply.ThenWhen([&seen, hop, sent] { return seen.Reached(hop, sent); }, piece, 5ms);
    }
    if (chunked) reply.Then("0\r\n\r\n");
    return reply;
}

struct Case {
    const char* name;
    bool redirect;                     // the body comes on the second request, after a 302
    bool chunked;                      // no Content-Length
    std::optional<uint64_t> announced; // what the body's head announces
};

// Every snapshot that differs from the one before, read while the submission runs.
std::vector<TransferProgress::Snapshot> Watch(TransferProgress& progress,
                                              const std::future<SubmissionResult>& run, Seen& seen) {
    std::vector<TransferProgress::Snapshot> snapshots;
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + CaseLimit;
    auto changed = Clock::now();
    while (run.wait_for(0s) != std::future_status::ready && Clock::now() < until) {
        const TransferProgress::Snapshot s = progress.Read();
        if (snapshots.empty() || s.hop != snapshots.back().hop || s.received != snapshots.back().received ||
            s.headReceived != snapshots.back().headReceived) {
            snapshots.push_back(s);
            changed = Clock::now();
        }
        if (Clock::now() - changed > StandStill) seen.abandoned = true;
        seen.received = s.received; // before the hop, so the server never pairs a new hop with old bytes
        seen.hop = s.hop;
        std::this_thread::sleep_for(1ms);
    }
    return snapshots;
}

void CheckSnapshots(const Case& c, const std::vector<TransferProgress::Snapshot>& snapshots, uint64_t total) {
    const uint32_t bodyHop = c.redirect ? 2 : 1;
    std::vector<bool> pieceSeen(Pieces, false);
    for (size_t i = 0; i < snapshots.size(); ++i) {
        const TransferProgress::Snapshot& s = snapshots[i];
        if (i > 0) {
            const TransferProgress::Snapshot& before = snapshots[i - 1];
            EXPECT_GE(s.hop, before.hop) << c.name << " at " << i;
            if (s.hop == before.hop) {
                EXPECT_GE(s.received, before.received) << c.name << " at " << i;
                EXPECT_GE(s.headReceived, before.headReceived) << c.name << " at " << i;
                EXPECT_EQ(s.hopStarted, before.hopStarted) << c.name << " at " << i;
            }
        }
        EXPECT_LE(s.hop, bodyHop) << c.name;
        if (s.announced) {
            EXPECT_LE(s.received, *s.announced) << c.name;
        }
        if (s.received > 0) {
            EXPECT_TRUE(s.headReceived) << c.name; // bytes never come before their head
        }
        if (s.hop < bodyHop) {
            EXPECT_EQ(s.announced, s.headReceived ? std::optional<uint64_t>(5) : std::nullopt) << c.name;
            EXPECT_FALSE(s.bodyEnded) << c.name; // a redirect's body is never read
            continue;
        }
        EXPECT_LE(s.received, total) << c.name;
        if (s.bodyEnded) {
            EXPECT_EQ(s.received, total) << c.name;
        }
        if (s.headReceived) {
            EXPECT_EQ(s.announced, c.announced) << c.name;
        }
        if (s.received > 0 && s.received < total) pieceSeen[s.received / PieceBytes] = true;
    }
    // A count within each piece but the last: the body was seen while it arrived, on its hop.
    for (size_t piece = 1; piece < Pieces; ++piece)
        EXPECT_TRUE(pieceSeen[piece]) << c.name << ": nothing seen after piece " << piece;
}

class SubmissionProgressTest : public EngineTest {};

TEST_F(SubmissionProgressTest, ReadersSeeTheHopTheAnnouncedLengthAndTheBytesGrowWhileTheBodyArrives) {
    const Case cases[] = {
        {"redirect, then Content-Length", true, false, PieceBytes * Pieces},
        {"Content-Length", false, false, PieceBytes * Pieces},
        {"chunked", false, true, std::nullopt},
        {"redirect, then chunked", true, true, std::nullopt},
    };
    const std::string body = BodyBytes();
    for (const Case& c : cases) {
        TransferProgress progress;
        Seen seen;
        ScriptedServer server([&](const ReceivedRequest& request) {
            if (request.target == "/start" && c.redirect)
                return Reply::Http("302 Found", {"Location: /body"}, "moved");
            return PiecewiseBody(body, c.chunked, c.redirect ? 2 : 1, seen);
        });
        SubmissionSettings settings;
        settings.url = server.Url("/start");
        settings.autoCodePage = false;
        std::future<SubmissionResult> run = std::async(
            std::launch::async, [&] { return RunSubmission(settings, nullptr, nullptr, &progress); });
        const std::vector<TransferProgress::Snapshot> snapshots = Watch(progress, run, seen);
        const SubmissionResult result = run.get();

        EXPECT_TRUE(result.complete) << c.name;
        EXPECT_EQ(result.body, body) << c.name;
        CheckSnapshots(c, snapshots, body.size());
        // The last request's figures stay once the submission has ended.
        const TransferProgress::Snapshot last = progress.Read();
        EXPECT_EQ(last.hop, c.redirect ? 2u : 1u) << c.name;
        EXPECT_EQ(last.received, body.size()) << c.name;
        EXPECT_EQ(last.announced, c.announced) << c.name;
        EXPECT_TRUE(last.bodyEnded) << c.name;
    }
}

TEST_F(SubmissionProgressTest, EachSubmissionCountsItsOwnRequestsFromTheFirst) {
    ScriptedServer server([](const ReceivedRequest& request) {
        if (request.target == "/cut") return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf!");
        return request.target == "/moved" ? Reply::Http("301 Moved", {"Location: /"}, "")
                                          : Reply::Http("200 OK", {}, "plain");
    });
    TransferProgress progress;
    SubmissionSettings settings;
    settings.url = server.Url("/moved");
    EXPECT_EQ(RunSubmission(settings, nullptr, nullptr, &progress).body, "plain");
    EXPECT_EQ(progress.Read().hop, 2u);
    settings.url = server.Url("/");
    EXPECT_EQ(RunSubmission(settings, nullptr, nullptr, &progress).body, "plain");
    const TransferProgress::Snapshot last = progress.Read();
    EXPECT_EQ(last.hop, 1u);
    EXPECT_EQ(last.received, 5u);
    EXPECT_EQ(last.announced, 5u);
    EXPECT_TRUE(last.bodyEnded);
    // A body cut short never ended.
    settings.url = server.Url("/cut");
    EXPECT_FALSE(RunSubmission(settings, nullptr, nullptr, &progress).complete);
    const TransferProgress::Snapshot cut = progress.Read();
    EXPECT_EQ(cut.received, 5u);
    EXPECT_EQ(cut.announced, 10u);
    EXPECT_FALSE(cut.bodyEnded);
    // A submission that reports to nobody runs as before.
    settings.url = server.Url("/");
    EXPECT_EQ(RunSubmission(settings).body, "plain");
}

TEST(ResponseHeadLength, TheContentLengthCountsOnlyWithoutATransferCoding) {
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"Content-Length: 1234", 1234},
        {"content-length:   0", 0},
        {"Content-Length: 18446744073709551615", UINT64_MAX},
        {"Content-Length: 18446744073709551616", std::nullopt},
        {"Content-Length: 12abc", std::nullopt},
        {"Content-Length: -5", std::nullopt},
        {"Content-Length: +5", std::nullopt},
        {"Content-Length:", std::nullopt},
        {"X-Content-Length: 5", std::nullopt},
        {"Content-Length: 5\r\nTransfer-Encoding: chunked", std::nullopt},
        {"Transfer-Encoding: gzip, chunked\r\nContent-Length: 5", std::nullopt},
    };
    for (const auto& [lines, length] : cases) {
        ResponseHead head;
        head.AddLine("HTTP/1.1 200 OK\r\n");
        for (std::string rest = lines; !rest.empty();) {
            const size_t end = rest.find("\r\n");
            head.AddLine(rest.substr(0, end));
            rest = end == std::string::npos ? "" : rest.substr(end + 2);
        }
        head.AddLine("\r\n");
        EXPECT_EQ(head.AnnouncedLength(), length) << lines;
    }
}

TEST(ProgressText, SizesInDecimalUnitsWithOneDecimalRoundedHalfUp) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1049, "1.0 KB"},
        {1050, "1.1 KB"},
        {45'249'999, "45.2 MB"},
        {524'288'000, "524.3 MB"},
        {999'949, "999.9 KB"},
        {999'950, "1.0 MB"}, // never "1000.0 KB"
        {1'000'000'000'000, "1.0 TB"},
        {UINT64_MAX, "18.4 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
    EXPECT_EQ(RateText(20'123'456.7), "20.1 MB/s");
    EXPECT_EQ(RateText(0), "0 B/s");
    EXPECT_EQ(RateText(-3), "0 B/s");
    EXPECT_EQ(RateText(1e300), "18.4 EB/s");
}

TEST(ProgressText, RateFollowsTheLastSecondsAndStartsAfreshWithEachHop) {
    using Clock = TransferRate::Clock;
    const Clock::time_point start{};
    TransferRate rate;
    EXPECT_EQ(rate.BytesPerSecond(), std::nullopt);
    rate.Add(1, 0, start);
    EXPECT_EQ(rate.BytesPerSecond(), std::nullopt);
    // 1 MB a second for ten seconds, read four times a second.
    for (int tick = 1; tick <= 40; ++tick)
        rate.Add(1, tick * 250'000, start + tick * 250ms);
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 1e6);
    // Then silence: the figure falls, and is 0 once the window holds nothing else.
    rate.Add(1, 10'000'000, start + 11s);
    EXPECT_LT(*rate.BytesPerSecond(), 1e6);
    rate.Add(1, 10'000'000, start + 14s);
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 0);
    // A redirect's body counts from 0 again: no negative or stale figure.
    rate.Add(2, 100, start + 14250ms);
    EXPECT_EQ(rate.BytesPerSecond(), std::nullopt);
    rate.Add(2, 500'100, start + 14750ms);
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 1e6);
}

} // namespace

// wendrop-cli's progress meter: when it is shown, what its line says, that it clears itself before
// anything else reaches standard error, and, end to end on pseudo-terminals, that the output ends
// exactly as without it.
#include "cli/ProgressMeter.h"
#include "engine/Session.h"
#include "support/CliProcess.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>

using namespace std::chrono_literals;
using testing_cli::CliCall;
using testing_cli::CliRun;
using testing_server::ReceivedRequest;
using testing_server::Reply;
using testing_server::ScriptedServer;

namespace {

constexpr const char* Erase = "\033[K";

TEST(CliProgress, TheMeterIsShownWhereCurlShowsItsOwn) {
    struct Case {
        const char* name;
        void (*change)(CliOptions&);
        bool stdoutTerminal, stderrTerminal, shown;
    };
    const Case cases[] = {
        {"body to a pipe", [](CliOptions&) {}, false, true, true},
        {"body to the terminal", [](CliOptions&) {}, true, true, false},
        {"body to a file", [](CliOptions& o) { o.outputFile = "out.bin"; }, true, true, true},
        {"-o -", [](CliOptions& o) { o.outputToStdout = true; }, true, true, false},
        {"-o /dev/stdout to a pipe", [](CliOptions& o) { o.outputToStdout = true; }, false, true, true},
        {"-o /dev/stderr", [](CliOptions& o) { o.outputFile = "/dev/stderr"; }, false, true, false},
        {"-o /dev/fd/1 to the terminal", [](CliOptions& o) { o.outputFile = "/dev/fd/1"; }, true, true,
         false},
        {"--json to a pipe", [](CliOptions& o) { o.json = true; }, false, true, true},
        {"standard error no terminal", [](CliOptions& o) { o.outputFile = "out.bin"; }, false, false, false},
        {"-s", [](CliOptions& o) { o.silent = true; }, false, true, false},
        {"--progress, standard error no terminal", [](CliOptions& o) { o.progress = true; }, false, false,
         true},
        {"--progress, body to the terminal", [](CliOptions& o) { o.progress = true; }, true, true, true},
        {"--progress wins over -s", [](CliOptions& o) { o.progress = o.silent = true; }, false, false, true},
    };
    for (const Case& c : cases) {
        CliOptions options;
        c.change(options);
        const auto isTerminal = [&c](int fd) {
            return fd == STDOUT_FILENO ? c.stdoutTerminal : fd == STDERR_FILENO && c.stderrTerminal;
        };
        EXPECT_EQ(ProgressMeterWanted(options, isTerminal), c.shown) << c.name;
    }
}

TEST(CliProgress, TheLineSaysBytesPercentRateTimeAndTheHop) {
    TransferProgress::Snapshot s;
    s.hop = 1;
    s.headReceived = true;
    s.announced = 524'288'000;
    s.received = 45'249'999;
    EXPECT_EQ(ProgressMeterLine(s, 20'123'456.0, 2500ms), "  45.2 MB /  524.3 MB   8%    20.1 MB/s  0:02");
    s.received = *s.announced;
    EXPECT_EQ(ProgressMeterLine(s, 1e6, 3'725'000ms), " 524.3 MB /  524.3 MB 100%     1.0 MB/s  1:02:05");
    s.announced.reset();
    s.received = 1200;
    s.hop = 2;
    EXPECT_EQ(ProgressMeterLine(s, std::nullopt, 61'000ms), "   1.2 KB           --  1:01  hop 2");
    s.bodyEnded = true;
    EXPECT_EQ(ProgressMeterLine(s, 5.0, 61'000ms), "   1.2 KB   processing  1:01  hop 2");
    s.bodyEnded = false;
    s.announced = 0;
    s.received = 0;
    EXPECT_EQ(ProgressMeterLine(s, 0.0, 0ms), "      0 B /       0 B 100%        0 B/s  0:00  hop 2");
}

// What `fd` holds to read within `limit`, appended to `text`, until `done` holds of it.
bool ReadUntil(int fd, std::string& text, const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done(text) && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return done(text);
}

TEST(CliProgress, ALineWrittenMeanwhileClearsTheMeterFirstAndStopClearsIt) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* err = fdopen(ends[1], "w");
    ASSERT_NE(err, nullptr);
    TransferProgress progress;
    progress.BeginHop();
    progress.HeadReceived(100'000);
    progress.BodyReceived(50'000);
    std::string text;
    {
        ProgressMeter meter(progress, err);
        meter.Start();
        const auto drawn = [](const std::string& t) { return t.find(Erase) != std::string::npos; };
        ASSERT_TRUE(ReadUntil(ends[0], text, drawn, 10s)) << text;
        EXPECT_EQ(text.front(), '\r');
        EXPECT_NE(text.find("50.0 KB /  100.0 KB  50%"), std::string::npos) << text;

        WriteDebugTraceLine("ReadData Fail! error:12017");
        const std::string line = std::string("\r") + Erase + "ReadData Fail! error:12017\n";
        ASSERT_TRUE(ReadUntil(
            ends[0], text, [&](const std::string& t) { return t.find(line) != t.npos; }, 10s))
            << text;
        // Drawn again afterwards, then stopped: the line is cleared and nothing follows.
        const size_t after = text.find(line) + line.size();
        ASSERT_TRUE(ReadUntil(
            ends[0], text, [&](const std::string& t) { return t.find('\r', after) != t.npos; }, 10s));
        meter.Stop();
        meter.Stop(); // a second time does nothing
        std::fflush(err);
    }
    std::fclose(err);
    ReadUntil(
        ends[0], text, [](const std::string&) { return false; }, 1s);
    close(ends[0]);
    EXPECT_TRUE(text.ends_with(std::string("\r") + Erase)) << text;
}

// Standard error as a terminal shows it: "\r" goes back to the line's start, "\033[K" erases from
// the cursor to the line's end, later characters overwrite earlier ones.
std::string Rendered(const std::string& bytes) {
    std::string screen, line;
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 3, Erase) == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes[i] == '\n') {
            screen += line + "\n";
            line.clear();
            column = 0;
        } else {
            if (column < line.size())
                line[column] = bytes[i];
            else
                line += bytes[i];
            ++column;
        }
    }
    return screen + line;
}

// Numbers as "N": the milliseconds of a status line and the times of the JSON differ from run to
// run.
std::string WithoutNumbers(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\d+)"), "N");
}

class CliProgressRun : public testing::Test {
  protected:
    // What a run's standard error is to show: a meter (the last pieces of the body wait until one
    // was seen there), none (the pieces come with pauses, a few meter intervals in all, so that a
    // meter would have shown), or whatever it shows (the body at once).
    enum class Meter { Shown, Absent, Unchecked };

    ScriptedServer server{[this](const ReceivedRequest&) {
        Reply reply =
            Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
        const size_t piece = body.size() / 4;
        const auto pause = meter == Meter::Absent ? 200ms : 0ms;
        for (size_t sent = piece; sent < body.size(); sent += piece)
            reply.ThenWhen([this] { return meter != Meter::Shown || meterSeen; }, body.substr(sent, piece),
                           pause);
        reply.steps.front().bytes += body.substr(0, piece);
        return reply;
    }};
    std::string body = std::string(40'000, 'b');
    std::atomic<Meter> meter{Meter::Unchecked};
    // A meter was drawn that shows body bytes (the first piece comes with the head, but a busy
    // machine may draw before either arrived), and one at half of a 20,000-byte body.
    std::atomic<bool> meterSeen{false}, halfShown{false};

    CliRun Run(CliCall call, Meter expected) {
        meter = expected;
        meterSeen = halfShown = false;
        call.watchErr = [this](const std::string& err) {
            const size_t drawn = err.find('\r');
            if (drawn != std::string::npos && err.find(" KB", drawn) != std::string::npos) meterSeen = true;
            if (err.find("10.0 KB /   20.0 KB  50%") != std::string::npos) halfShown = true;
        };
        return testing_cli::RunCli(WENDROP_CLI_PATH, call);
    }
};

TEST_F(CliProgressRun, OnATerminalTheMeterRunsAndLeavesTheOutputAsWithoutIt) {
    const std::string file = testing::TempDir() + "wendrop-progress-body";
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool stdoutTerminal;
        unsigned short columns;
    } cases[] = {
        {"body to a pipe", {}, false, 80},
        {"body to a file, standard output a terminal", {"-o", file}, true, 80},
        {"--json to a pipe", {"--json"}, false, 80},
        {"a narrow terminal", {}, false, 20},
    };
    for (const auto& c : cases) {
        CliCall shown;
        shown.args = c.args;
        shown.args.push_back(server.Url("/"));
        shown.stderrTerminal = true;
        shown.stdoutTerminal = c.stdoutTerminal;
        shown.columns = c.columns;
        const CliRun withMeter = Run(shown, Meter::Shown);
        CliCall silent = shown;
        silent.args.insert(silent.args.begin(), "-s");
        const CliRun without = Run(silent, Meter::Unchecked);

        EXPECT_EQ(withMeter.status, 0) << c.name << withMeter.err;
        EXPECT_NE(withMeter.err.find(std::string("\r") + Erase), std::string::npos) << c.name;
        // Each drawing fits the line with room for an echoed "^C", so that "\r" reaches all of it.
        for (size_t start = withMeter.err.find('\r'); start != std::string::npos;
             start = withMeter.err.find('\r', start + 1))
            EXPECT_LE(withMeter.err.find(Erase, start) - start - 1, c.columns - 3u)
                << c.name << withMeter.err;
        if (c.columns >= 80) {
            EXPECT_NE(withMeter.err.find(" KB /   40.0 KB "), std::string::npos) << c.name << withMeter.err;
        }
        // The meter is gone before the caption and status line: the terminal shows what -s shows.
        EXPECT_EQ(WithoutNumbers(Rendered(withMeter.err)), WithoutNumbers(without.err)) << c.name;
        EXPECT_TRUE(WithoutNumbers(withMeter.out) == WithoutNumbers(without.out))
            << c.name; // not printed: a body
    }
    std::remove(file.c_str());
}

TEST_F(CliProgressRun, NoMeterWithoutATerminalOrWithTheBodyOnOneAndProgressForcesIt) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool stdoutTerminal, stderrTerminal, shown;
    } cases[] = {
        {"standard error a pipe", {"-o", "/dev/null"}, false, false, false},
        {"body to the terminal", {}, true, true, false},
        {"-s", {"-s"}, false, true, false},
        {"--progress on a pipe", {"--progress"}, false, false, true},
    };
    for (const auto& c : cases) {
        CliCall call;
        call.args = c.args;
        call.args.push_back(server.Url("/"));
        call.stdoutTerminal = c.stdoutTerminal;
        call.stderrTerminal = c.stderrTerminal;
        const CliRun run = Run(call, c.shown ? Meter::Shown : Meter::Absent);
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_EQ(run.err.find('\r') != std::string::npos, c.shown) << c.name << run.err;
        EXPECT_TRUE(WithoutNumbers(Rendered(run.err)).ends_with(" N.NKB / Nms /  / \n")) << c.name << run.err;
        if (!c.args.empty() && c.args[0] == "-o") continue;
        EXPECT_TRUE(run.out == body) << c.name;
    }
}

TEST_F(CliProgressRun, ASignalClearsTheMeterBeforeTheCancelIsReported) {
    Reply half = Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + std::string(10'000, 'h'));
    half.end = Reply::End::Hold; // the rest never comes: only the signal ends the run
    ScriptedServer stalled(half);
    CliCall call;
    call.args = {"-o", "/dev/null", stalled.Url("/")};
    call.stderrTerminal = true;
    call.signalWhen = [this] { return halfShown.load(); };
    const CliRun run = Run(call, Meter::Unchecked);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("10.0 KB /   20.0 KB  50%"), std::string::npos) << run.err;
    const std::string shown = Rendered(run.err);
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
    EXPECT_TRUE(shown.starts_with("ReadData Fail! error:12017\nHTML-cpNone\n")) << shown;
    EXPECT_TRUE(shown.ends_with("wendrop-cli: cancelled (error 12017)\n")) << shown;
}

} // namespace

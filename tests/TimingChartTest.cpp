// Where a submission's time went: the phases read from libcurl's moments, their bars laid out on
// one scale, and how microseconds read as milliseconds.
#include "core/TimingChart.h"
#include "core/TimingText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using P = TimingPhase;

struct Hop {
    ExchangeTimings timings; // microseconds
    bool secure = false;
};

struct ChartCase {
    const char* name;
    std::vector<Hop> hops;
    int width, minWidth;
    std::vector<std::vector<P>> phases; // drawn, per request
    std::vector<std::vector<int>> widths;
};

const ChartCase ChartCases[] = {
    // 100 ms of waiting and 100 ms of body, then a request with a 50 ms handshake, a 200 ms wait and
    // a 50 ms body: 500 ms shared by 984 pixels once the four short phases have their 4 pixels.
    {"two hops in proportion",
     {{{100, 300, 0, 100'300, 200'300}, false}, {{100, 300, 50'300, 250'300, 300'300}, true}},
     1000,
     4,
     {{P::Dns, P::Connect, P::Wait, P::Receive}, {P::Dns, P::Connect, P::Tls, P::Wait, P::Receive}},
     {{4, 4, 197, 197}, {4, 4, 98, 394, 98}}},
    {"plain http has no handshake",
     {{{1'000, 2'000, 0, 8'000, 10'000}, false}},
     100,
     2,
     {{P::Dns, P::Connect, P::Wait, P::Receive}},
     {{10, 10, 60, 20}}},
    {"a refused connection ends with its attempt to connect",
     {{{300, -1, -1, -1, 1'200}, false}},
     90,
     3,
     {{P::Dns, P::Connect}},
     {{23, 67}}},
    {"a name that never resolved", {{{-1, -1, -1, -1, 5'000}, false}}, 50, 3, {{P::Dns}}, {{50}}},
    // libcurl gives no connect time when the handshake on the connection was refused: the
    // attempt to connect runs to the end.
    {"a refused handshake ends with the attempt to connect",
     {{{100, -1, -1, -1, 2'400}, true}},
     24,
     1,
     {{P::Dns, P::Connect}},
     {{1, 23}}},
    {"a silent server: the wait runs to the end",
     {{{100, 200, 0, -1, 30'000'200}, false}},
     300,
     3,
     {{P::Dns, P::Connect, P::Wait}},
     {{3, 3, 294}}},
    // The two microsecond phases get 4 pixels each; the 300 ms wait and the 100 ms body share the
    // other 400 as 3 to 1, untouched by them.
    {"a tiny phase has the minimum width and the rest keep their scale",
     {{{1, 2, 0, 300'002, 400'002}, false}},
     408,
     4,
     {{P::Dns, P::Connect, P::Wait, P::Receive}},
     {{4, 4, 300, 100}}},
    {"all-zero timings: every phase a sliver, no division by zero",
     {{{0, 0, 0, 0, 0}, false}},
     100,
     4,
     {{P::Dns, P::Connect, P::Wait, P::Receive}},
     {{4, 4, 4, 4}}},
    {"a chart too narrow for the minimum shares what there is",
     {{{0, 0, 0, 0, 0}, false}},
     12,
     5,
     {{P::Dns, P::Connect, P::Wait, P::Receive}},
     {{3, 3, 3, 3}}},
    {"a request that recorded nothing draws nothing",
     {{{}, false}, {{-1, -1, -1, -1, 0}, true}},
     100,
     4,
     {{}, {}},
     {{}, {}}},
};

TEST(TimingChart, PhasesAreLaidOutAsAWaterfallOnOneScale) {
    for (const ChartCase& c : ChartCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<PhaseSpan>> requests;
        for (const Hop& hop : c.hops)
            requests.push_back(RequestPhases(hop.timings, hop.secure));
        const std::vector<std::vector<PhaseBar>> bars = LayOutTimingChart(requests, c.width, c.minWidth);
        ASSERT_EQ(bars.size(), c.hops.size());
        int next = 0; // each bar starts where the one before it ended, across requests too
        for (size_t r = 0; r < bars.size(); ++r) {
            std::vector<P> phases;
            std::vector<int> widths;
            for (const PhaseBar& bar : bars[r]) {
                phases.push_back(bar.span.phase);
                widths.push_back(bar.width);
                EXPECT_EQ(bar.x, next) << r;
                next = bar.x + bar.width;
            }
            EXPECT_EQ(phases, c.phases[r]) << r;
            EXPECT_EQ(widths, c.widths[r]) << r;
        }
        EXPECT_LE(next, c.width);
    }
}

TEST(TimingChart, EachPhaseRunsFromTheEndOfTheOneBefore) {
    const std::vector<PhaseSpan> spans = RequestPhases({100, 300, 5'300, 9'300, 9'400}, true);
    ASSERT_EQ(spans.size(), 5u);
    int64_t from = 0;
    for (const PhaseSpan& span : spans) {
        EXPECT_EQ(span.fromUs, from);
        from = span.toUs;
    }
    EXPECT_EQ(spans[2].toUs - spans[2].fromUs, 5'000); // the handshake
    EXPECT_EQ(from, 9'400);
    // A stored record whose moments go back is drawn without negative phases.
    for (const PhaseSpan& span : RequestPhases({500, 400, 0, 300, 1'000}, false))
        EXPECT_GE(span.toUs, span.fromUs);
}

TEST(TimingText, MicrosecondsReadAsMillisecondsWithATenthBelowTen) {
    const std::pair<int64_t, std::optional<std::string>> cases[] = {
        {0, "0"},
        {49, "0.0"},
        {400, "0.4"},
        {9'949, "9.9"},
        {9'950, "10"},
        {10'000, "10"},
        {10'499, "10"},
        {10'500, "11"},
        {1'530'000, "1530"},
        {-1, std::nullopt},
        {std::numeric_limits<int64_t>::max(), "9223372036854776"},
    };
    for (const auto& [us, text] : cases)
        EXPECT_EQ(MillisecondsText(us), text) << us;
}

TEST(TimingText, WholeMillisecondsAreRoundedAndNeverReachedStays) {
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 0},   {499, 0},
        {500, 1}, {1'530'000, 1530},
        {-1, -1}, {std::numeric_limits<int64_t>::max(), 9'223'372'036'854'776},
    };
    for (const auto& [us, ms] : cases)
        EXPECT_EQ(WholeMilliseconds(us), ms) << us;
}

} // namespace

/*
 * Runs tables of texts and marks through Between and SplitBetween, then feeds SplitBetween its own
 * remainder. An empty start mark means the beginning of the text and an empty end mark its end;
 * Between gives "" when a mark is missing.
 */
#include "text/MarkSplit.h"

#include <gtest/gtest.h>

namespace {

struct BetweenCase {
    const char* text;
    const char* start;
    const char* end;
    const char* expected;
};

TEST(MarkSplit, BetweenTakesTheTextBetweenFirstOccurrences) {
    const BetweenCase cases[] = {
        {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT; path=/", "expires=", "GMT",
         "Wed, 09 Jun 2021 10:18:14 "},
        {"HTTP/1.1 200 OK\r\nServer: demo\r\nDate: x\r\n", "Server:", "\r\n", " demo"},
        {"no start mark here", "expires=", "GMT", ""},
        {"expires=but no end", "expires=", "GMT", ""},
        {"GMT before expires=x", "expires=", "GMT", ""}, // the end mark counts only after the start
        {"abc", "", "c", "ab"},
        {"abc", "a", "", "bc"},
        {"abc", "", "", "abc"},
        {"Expires=Thu", "expires=", "", ""}, // exact letter case
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Between(c.text, c.start, c.end), c.expected) << c.text;
}

struct SplitCase {
    const char* text;
    const char* start;
    const char* end;
    const char* token;
    const char* rest;
};

// A missing start mark, or a missing one-character end mark, gives no token and leaves the whole
// text as rest; a missing "\r\n" makes the whole text the token.
TEST(MarkSplit, SplitBetweenGivesTokenAndRemainder) {
    const SplitCase cases[] = {
        {"UserAgent=Baiduspider", "", "=", "UserAgent", "Baiduspider"},
        {"a=b=c", "", "=", "a", "b=c"},
        {"key=", "", "=", "key", ""},
        {"no equals sign", "", "=", "", "no equals sign"},
        {"X-A: 1\r\nX-B: 2\r\n", "", "\r\n", "X-A: 1", "X-B: 2\r\n"},
        {"missing start", "[", "]", "", "missing start"},
        {"a[b]c", "[", "]", "b", "c"},
        {"a[bc", "[", "", "bc", ""},
        {"tail without mark", "", "\r\n", "tail without mark", ""}, // longer end mark missing
        {"", "", "\r\n", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a call which leaves rest untouched fails, as for "key=", where
        // rest must become "".
        std::string rest = "stale";
        EXPECT_EQ(SplitBetween(c.text, c.start, c.end, rest), c.token) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST(MarkSplit, SplitBetweenAcceptsTheSameStringAsTextAndRest) {
    std::string line = "Accept=text/html";
    std::string key = SplitBetween(line, "", "=", line);
    EXPECT_EQ(key, "Accept");
    EXPECT_EQ(line, "text/html");

    std::string headers = "X-A: 1\r\nX-B: 2\r\n";
    std::vector<std::string> lines;
    // Three passes are enough; the bound ends the loop if headers never shrinks.
    for (int guard = 0; guard < 10; ++guard) {
        std::string token = SplitBetween(headers, "", "\r\n", headers);
        // Tested after the split, since "X-B: 2" already leaves headers empty and must still be
        // kept.
        if (token.empty() && headers.empty()) break;
        lines.push_back(token);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"X-A: 1", "X-B: 2"}));
}

} // namespace

/*
 * Checks how the engine's list of request headers takes in text: each test fills a RequestHeaders
 * and compares one rendered string, so names, values and order are checked together. Names match
 * whatever their case, and a bad line is dropped without taking its neighbours along.
 */
#include "engine/RequestHeaders.h"

#include <gtest/gtest.h>

namespace {

// The bar after each header makes an empty value visible, as in "X-Empty: |".
std::string Render(const RequestHeaders& headers) {
    std::string out;
    for (const auto& h : headers.Headers())
        out += h.name + ": " + h.value + "|";
    return out;
}

TEST(RequestHeaders, LaterHeaderOfTheSameNameReplacesInPlace) {
    RequestHeaders headers;
    EXPECT_TRUE(headers.AddLines("Accept: */*", true));
    EXPECT_TRUE(headers.AddLines("Accept-Language: zh-cn", true));
    // X-A takes the third place and x-a then replaces it there within the same call, bringing its
    // own spelling and a trimmed value.
    EXPECT_TRUE(headers.AddLines("X-A: 1\r\nACCEPT: text/html\r\nx-a:  2 ", true));
    EXPECT_EQ(Render(headers), "ACCEPT: text/html|Accept-Language: zh-cn|x-a: 2|");
    EXPECT_TRUE(headers.AddLines("X-A: 3", false));
    EXPECT_EQ(Render(headers), "ACCEPT: text/html|Accept-Language: zh-cn|x-a: 2|X-A: 3|");
}

TEST(RequestHeaders, LinesThatCouldBreakTheRequestAreRefused) {
    struct {
        std::string text;
        bool accepted;
        const char* kept;
    } const cases[] = {
        {"X-A: 1\r\nX-B: 2\r\n", true, "X-A: 1|X-B: 2|"},
        {"X-A: 1\r\n\r\nX-B: 2", true, "X-A: 1|X-B: 2|"}, // an empty line is skipped
        {"X-A: 1\nX-B: 2", false, ""},                    // lone LF inside a line
        {"X-A: 1\rX-B: 2\r\nX-C: 3", false, "X-C: 3|"},   // lone CR; the other line still goes
        {std::string("X-A: a\0b", 8), false, ""},
        {": no name", false, ""},
        {"  : blank name", false, ""},
        {"no colon", false, ""},
        {"GET http://host/p HTTP/1.1", false, ""}, // a request line is no header, colon or not
        {"X A: 1", false, ""},
        {"X-\xD6\xD0: 1", false, ""},
        {"X_1.a~!: ok", true, "X_1.a~!: ok|"},
        {"X-Empty:", true, "X-Empty: |"},
    };
    for (const auto& c : cases) {
        RequestHeaders headers;
        // False means that at least one line was refused, not that nothing was added: the lone CR
        // row still keeps X-C.
        EXPECT_EQ(headers.AddLines(c.text, true), c.accepted) << c.text;
        EXPECT_EQ(Render(headers), c.kept) << c.text;
    }
}

TEST(RequestHeaders, AddIfAbsentKeepsTheCallersOwnHeader) {
    RequestHeaders headers;
    headers.AddLines("user-agent: mine", true);
    headers.AddIfAbsent("User-Agent", "default");
    headers.AddIfAbsent("Host", "h");
    EXPECT_EQ(Render(headers), "user-agent: mine|Host: h|");
}

} // namespace

/*
 * Checks how TCookieMgr turns cookie texts into stored lines and joins these into one header. Most
 * cases are table rows run through Feed, which builds a jar, applies the earlier texts and then
 * the one under test, and returns the lines. The last two tests keep one jar over several calls,
 * to see what a call leaves behind for the next.
 */
#include "CookieMgr_u.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct JarCase {
    const char* name;
    Lines before;     // texts fed first
    std::string text; // the text under test
    Lines expected;   // the jar's lines afterwards
};

// The jar lives only for this call, so state can pass between texts of one case but not between
// cases.
Lines Feed(const Lines& texts) {
    TCookieMgr jar;
    for (const auto& t : texts)
        jar.AddCookieText(t);
    return jar.Lines();
}

// A semicolon alone ends a piece, and the first equals sign ends the name: `a=1\r\nb=2` is thus
// one pair named a, and `a=1=2` has the value `1=2`. Replacing compares names without regard to
// case but stores the new spelling, so `A=1` becomes `a=2` in the same place.
TEST(CookieMgr, StoresReplacesAndRemovesPairs) {
    const JarCase cases[] = {
        {"two pairs in order", {}, "a=1; b=2", {"a=1", "b=2"}},
        {"attributes and flags are dropped", {}, "sid=abc; path=/; domain=x; HttpOnly", {"sid=abc"}},
        {"replace in place, new letter case", {"A=1; z=9"}, "a=2", {"a=2", "z=9"}},
        {"empty value removes", {"a=1; b=2"}, "a=", {"b=2"}},
        {"empty value on a jar without it", {"b=2"}, "a=", {"b=2"}},
        {"nameless and valueless pieces", {}, "=x; novalue; ", {}},
        {"empty text", {}, "", {}},
        {"further equals signs stay in the value", {}, "a=1=2", {"a=1=2"}},
        {"empty pieces skipped", {}, ";;a=1;;", {"a=1"}},
        {"leading blanks dropped", {}, "  a=1", {"a=1"}},
        {"blank before = is part of the name", {}, "a =1", {"a =1"}},
        {"line break without ; is one piece", {}, "a=1\r\nb=2", {"a=1\r\nb=2"}},
        {"text ends at a zero byte", {}, std::string("a=1; b\0=2", 9), {"a=1"}},
        // Attributes are matched by their whole name, in any case.
        {"names that merely start like attributes are cookies",
         {},
         "pathid=5; domainname=x; versions=2",
         {"pathid=5", "domainname=x", "versions=2"}},
        {"SameSite, Priority, Comment are attributes",
         {},
         "a=1; SameSite=Lax; Priority=High; Comment=x; Partitioned",
         {"a=1"}},
        {"attribute names in capitals", {}, "a=1; PATH=/x; Max-Age=60; DOMAIN=d; VERSION=1", {"a=1"}},
    };
    for (const auto& c : cases) {
        // Copied because the table is const; the text under test has to come last.
        Lines texts = c.before;
        texts.push_back(c.text);
        EXPECT_EQ(Feed(texts), c.expected) << c.name;
    }
}

// The verdict falls on the whole text, whatever the order of its pieces. An unreadable date
// removes, an empty one is as good as absent, and a Max-Age counts only if it is a number, in
// which case it overrules Expires.
TEST(CookieMgr, ExpiryRemovesEveryPairOfTheText) {
    const JarCase cases[] = {
        {"past date removes", {"a=1"}, "a=1; expires=Thu, 01 Jan 1970 00:00:00 GMT", {}},
        {"future date stores", {}, "a=1; expires=Wed, 09 Jun 2038 10:18:14 GMT", {"a=1"}},
        {"any letter case", {"a=1"}, "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", {}},
        {"cookie form with dashes", {"a=1"}, "a=1; expires=Thu, 01-Jan-1970 00:00:00 GMT", {}},
        {"unreadable date counts as past", {"a=1"}, "a=1; expires=tomorrow GMT", {}},
        {"every pair, also before the date",
         {"a=1; b=2"},
         "a=1; b=2; expires=Thu, 01 Jan 1970 00:00:00 GMT",
         {}},
        {"Max-Age 0 removes", {"a=1"}, "a=1; max-age=0", {}},
        {"negative Max-Age removes", {"a=1"}, "a=1; Max-Age=-5", {}},
        {"positive Max-Age wins over a past Expires",
         {},
         "a=1; expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60",
         {"a=1"}},
        {"Max-Age that is no number is ignored", {}, "a=1; Max-Age=soon", {"a=1"}},
        {"empty expires is no date", {}, "a=1; expires=", {"a=1"}},
    };
    for (const auto& c : cases) {
        Lines texts = c.before;
        texts.push_back(c.text);
        EXPECT_EQ(Feed(texts), c.expected) << c.name;
    }
}

// The flag must be down again once a text is done, or the undated `b=2` would be treated as
// expired.
TEST(CookieMgr, ExpiredFlagIsOnlySetDuringParsing) {
    TCookieMgr jar;
    jar.AddCookieText("a=1; expires=Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_FALSE(jar.FExpired);
    jar.AddCookieText("b=2");
    EXPECT_EQ(jar.Lines(), Lines{"b=2"});
}

// Grows one jar from no pair to two, the first size at which a separator may appear.
TEST(CookieMgr, CookieHeaderJoinsLinesWithSemicolonBlank) {
    TCookieMgr jar;
    EXPECT_EQ(jar.CookieHeader(), "");
    jar.AddCookieText("a=1");
    EXPECT_EQ(jar.CookieHeader(), "a=1");
    jar.AddCookieText("x=1");
    EXPECT_EQ(jar.CookieHeader(), "a=1; x=1");
}

} // namespace

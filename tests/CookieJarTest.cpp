/*
 * Feeds cookie texts to TCookieMgr and compares what the jar then holds and what it would send.
 * The first tables give no setter host: a fresh jar takes the earlier texts, then the text under
 * test, and its lines must match in content and order. The later tests name the host that set a
 * cookie and ask CookieHeaderFor what a request to some host gets, while CookieHeader goes on
 * listing the whole jar. What a text does depends on the jar's earlier contents, so the order of
 * calls is part of each case.
 */
#include "engine/CookieJar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Order counts in both lists: `before` is fed from left to right, and `expected` is compared
// element by element, so a pair that lands in the wrong place fails its case too.
struct JarCase {
    const char* name;
    Lines before;     // texts fed first
    std::string text; // the text under test
    Lines expected;   // the jar's lines afterwards
};

// Each call starts with an empty jar, so no case can lean on another. No setter host is passed.
Lines Feed(const Lines& texts) {
    TCookieMgr jar;
    for (const auto& t : texts)
        jar.AddCookieText(t);
    return jar.Lines();
}

// In the removal case `b=` leaves a, c, d; `c=5` and `D=6` must then still find their moved
// entries, and `b=7` goes to the end because its old place is gone. The zero-byte case gives the
// length 9 explicitly so that the string keeps its NUL; the jar reads only `a=1; b`, and `b`
// without an equals sign is dropped.
TEST(CookieJar, StoresReplacesAndRemovesPairs) {
    const JarCase cases[] = {
        {"two pairs in order", {}, "a=1; b=2", {"a=1", "b=2"}},
        {"attributes and flags are dropped", {}, "sid=abc; path=/; domain=x; HttpOnly", {"sid=abc"}},
        {"replace in place, new letter case", {"A=1; z=9"}, "a=2", {"a=2", "z=9"}},
        {"empty value removes", {"a=1; b=2"}, "a=", {"b=2"}},
        {"a later cookie is updated in place after a removal",
         {"a=1; b=2; c=3; d=4", "b=", "c=5", "D=6"},
         "b=7",
         {"a=1", "c=5", "D=6", "b=7"}},
        {"empty value on a jar without it", {"b=2"}, "a=", {"b=2"}},
        {"nameless and valueless pieces", {}, "=x; novalue; ", {}},
        {"empty text", {}, "", {}},
        {"further equals signs stay in the value", {}, "a=1=2", {"a=1=2"}},
        {"empty pieces skipped", {}, ";;a=1;;", {"a=1"}},
        {"leading blanks dropped", {}, "  a=1", {"a=1"}},
        {"blank before = is part of the name", {}, "a =1", {"a =1"}},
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
        // The table is const, so the list is copied before the text under test is added as the
        // last one fed.
        Lines texts = c.before;
        texts.push_back(c.text);
        EXPECT_EQ(Feed(texts), c.expected) << c.name;
    }
}

// Expiry is decided for the text as a whole, so pairs standing before the date go as well. A
// numeric Max-Age beats Expires, and one too large to hold still counts by its sign. The 31 Feb
// case uses the year 2094 so that only the missing day can explain the removal: rolled over to 3
// March 2094, the date would keep the pair.
TEST(CookieJar, ExpiryRemovesEveryPairOfTheText) {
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
        {"Max-Age too large for the clock keeps", {}, "a=1; Max-Age=99999999999999999999", {"a=1"}},
        {"negative Max-Age too large for the clock removes",
         {"a=1"},
         "a=1; Max-Age=-99999999999999999999",
         {}},
        {"a day its month lacks counts as past", {"a=1"}, "a=1; expires=Sun, 31 Feb 2094 10:18:14 GMT", {}},
        {"empty expires is no date", {}, "a=1; expires=", {"a=1"}},
    };
    for (const auto& c : cases) {
        Lines texts = c.before;
        texts.push_back(c.text);
        EXPECT_EQ(Feed(texts), c.expected) << c.name;
    }
}

// Such a cookie could never be sent: the transport refuses the whole Cookie line that holds it.
TEST(CookieJar, CookieWithLineBreakOrNulIsNotStoredAndTheRestOfItsTextCounts) {
    // Only a semicolon separates pieces, so in `a=1; b=2\rx=3; c=3` the middle piece is refused
    // whole, x=3 included, and its neighbours stay. A refused piece does not stop the rest of the
    // text: in `a=2; b=\n; Max-Age=0` the Max-Age is still read and removes the stored a.
    const JarCase cases[] = {
        {"lone CR in a value", {"a=1"}, "b=2\rx=3", {"a=1"}},
        {"CR LF without ; between two pairs", {}, "a=1\r\nb=2", {}},
        {"LF in a name", {}, "a\nb=1; c=3", {"c=3"}},
        {"pairs around it are stored", {}, "a=1; b=2\rx=3; c=3", {"a=1", "c=3"}},
        {"its attributes still apply", {"a=1"}, "a=2; b=\n; Max-Age=0", {}},
        {"it does not replace a stored cookie of its name", {"b=1"}, "b=2\r", {"b=1"}},
    };
    for (const auto& c : cases) {
        Lines texts = c.before;
        texts.push_back(c.text);
        EXPECT_EQ(Feed(texts), c.expected) << c.name;
    }
    TCookieMgr jar;
    // AddPair is called directly because AddCookieText ends its text at a zero byte and would
    // never pass one on. The length 5 keeps the NUL and the x; without it the string would be a
    // plain `b=2`.
    jar.AddPair(std::string("b=2\0x", 5));
    EXPECT_EQ(jar.CookieHeader(), "");
}

struct ScopeCase {
    const char* name;
    const char* text; // sets the cookie a=1
    // The host the cookie text is said to come from.
    const char* setter;
    // The host of the later request, which may or may not get the cookie.
    const char* host;
    bool https;
    bool sent;
};

TEST(CookieJar, CookieGoesOnlyToItsSetterItsDomainAndOverHttpsWhenSecure) {
    const ScopeCase cases[] = {
        {"same host", "a=1", "127.0.0.1", "127.0.0.1", false, true},
        {"another address", "a=1", "127.0.0.1", "127.0.0.2", false, false},
        {"host in another letter case", "a=1", "WWW.Example.com", "www.example.COM", false, true},
        {"no Domain: not to a subdomain", "a=1", "example.com", "www.example.com", false, false},
        {"no Domain: not to the parent", "a=1", "www.example.com", "example.com", false, false},
        {"Domain: to a sibling", "a=1; Domain=example.com", "www.example.com", "api.example.com", false,
         true},
        {"Domain with a dot, in capitals", "a=1; domain=.EXAMPLE.com", "www.example.com", "example.com",
         false, true},
        {"Domain is no mere text suffix", "a=1; Domain=example.com", "www.example.com", "badexample.com",
         false, false},
        {"Domain the setter is not in is ignored", "a=1; Domain=other.test", "example.com", "other.test",
         false, false},
        {"... and the cookie stays with its setter", "a=1; Domain=other.test", "example.com", "example.com",
         false, true},
        {"empty Domain is ignored", "a=1; Domain=", "www.example.com", "api.example.com", false, false},
        {"the last Domain counts", "a=1; Domain=other.test; Domain=example.com", "www.example.com",
         "api.example.com", false, true},
        {"addresses never match a Domain", "a=1; Domain=0.0.1", "127.0.0.1", "1.0.0.1", false, false},
        {"... the address still gets its own", "a=1; Domain=0.0.1", "127.0.0.1", "127.0.0.1", false, true},
        {"Domain equal to the address", "a=1; Domain=127.0.0.1", "127.0.0.1", "127.0.0.1", false, true},
        {"IPv6 address", "a=1", "[::1]", "[::1]", false, true},
        {"Secure not over http", "a=1; Secure", "h.test", "h.test", false, false},
        {"Secure over https", "a=1; Secure", "h.test", "h.test", true, true},
        {"SECURE in capitals", "a=1; SECURE", "h.test", "h.test", false, false},
        {"plain cookie over https", "a=1", "h.test", "h.test", true, true},
        {"Secure and Domain", "a=1; Secure; Domain=example.com", "www.example.com", "api.example.com", true,
         true},
    };
    for (const auto& c : cases) {
        TCookieMgr jar;
        jar.AddCookieText(c.text, c.setter);
        EXPECT_EQ(jar.CookieHeaderFor(c.host, c.https), c.sent ? "a=1" : "") << c.name;
        // The full list must show the cookie even where it is not sent: this proves that it was
        // stored and that the empty header above comes from its scope.
        EXPECT_EQ(jar.CookieHeader(), "a=1") << c.name;
    }
}

// Filtering by host must keep the jar's order, and a pair's place is independent of its owner:
// b.test set the second pair first, yet ends up with d=4 alone.
TEST(CookieJar, RequestGetsItsCookiesInJarOrderWhileTheBoxShowsAll) {
    TCookieMgr jar;
    jar.AddCookieText("a=1", "a.test");
    jar.AddCookieText("b=2", "b.test");
    jar.AddCookieText("c=3; Secure", "a.test");
    jar.AddCookieText("d=4", "b.test");
    jar.AddCookieText("B=5", "a.test"); // replaces b in place; it now belongs to a.test
    EXPECT_EQ(jar.CookieHeader(), "a=1; B=5; c=3; d=4");
    EXPECT_EQ(jar.CookieHeaderFor("a.test", true), "a=1; B=5; c=3");
    EXPECT_EQ(jar.CookieHeaderFor("a.test", false), "a=1; B=5");
    EXPECT_EQ(jar.CookieHeaderFor("b.test", true), "d=4");
}

TEST(CookieJar, UsersOwnCookiesBelongToTheFirstRequestsHost) {
    TCookieMgr jar;
    jar.AddCookieText("u=1; v=2");
    EXPECT_EQ(jar.CookieHeaderFor("a.test", false), ""); // no host known yet: sent nowhere
    // Pairs added without a setter are bound here, after they were stored; until then they match
    // no host.
    jar.SetFirstRequestHost("a.test");
    // This call must change nothing. If the latest host won, u and v would follow a redirect to
    // b.test.
    jar.SetFirstRequestHost("b.test"); // a redirect hop's send
    jar.AddCookieText("s=3", "b.test");
    EXPECT_EQ(jar.CookieHeaderFor("A.test", false), "u=1; v=2");
    EXPECT_EQ(jar.CookieHeaderFor("b.test", false), "s=3");
    EXPECT_EQ(jar.CookieHeader(), "u=1; v=2; s=3");
}

// A flag left over from the expired text would make the next one, which has no date, remove b
// instead of storing it.
TEST(CookieJar, ExpiredFlagIsOnlySetDuringParsing) {
    TCookieMgr jar;
    jar.AddCookieText("a=1; expires=Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_FALSE(jar.FExpired);
    jar.AddCookieText("b=2");
    EXPECT_EQ(jar.Lines(), Lines{"b=2"});
}

// The separator stands only between pairs: none for an empty jar, none after a single pair.
TEST(CookieJar, CookieHeaderJoinsLinesWithSemicolonBlank) {
    TCookieMgr jar;
    EXPECT_EQ(jar.CookieHeader(), "");
    jar.AddCookieText("a=1");
    EXPECT_EQ(jar.CookieHeader(), "a=1");
    jar.AddCookieText("x=1");
    EXPECT_EQ(jar.CookieHeader(), "a=1; x=1");
}

} // namespace

/*
 * Checks the path of a URL from text to request: split into parts, judged for TLS, escaped, and
 * written back as it is sent, with relative references resolved against a base. CrackHttpUrl fills
 * the UrlComponents that UsesTls and WireUrl read, so those tests assert that it succeeded before
 * using the parts. Most tests are tables whose failure messages carry the input, which tells the
 * rows apart. The escaping tests also cover how text bytes become UTF-8 or stay as they are.
 */
#include "engine/UrlText.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using testing_bytes::FromHex;

namespace {

TEST(UrlText, CrackSplitsHttpAndHttpsUrls) {
    struct {
        const char* url;
        uint32_t scheme;
        // Without the brackets of an IPv6 literal and without user info; the letter case stays as
        // written.
        const char* host;
        uint16_t port;
        const char* path;
    } const cases[] = {
        {"http://example.com:8080/a/b?x=1", INTERNET_SCHEME_HTTP, "example.com", 8080, "/a/b?x=1"},
        {"http://example.com", INTERNET_SCHEME_HTTP, "example.com", 80, ""},
        {"https://example.com/", INTERNET_SCHEME_HTTPS, "example.com", 443, "/"},
        {"HTTPS://Example.com:8443", INTERNET_SCHEME_HTTPS, "Example.com", 8443, ""},
        {"http://user:pw@host/p", INTERNET_SCHEME_HTTP, "host", 80, "/p"},
        {"http://u:p@ss@host:81/p", INTERNET_SCHEME_HTTP, "host", 81, "/p"}, // the last "@" ends it
        {"http://[::1]:81/p", INTERNET_SCHEME_HTTP, "::1", 81, "/p"},
        {"http://host/p#frag", INTERNET_SCHEME_HTTP, "host", 80, "/p"},
        {"http://host?q=1", INTERNET_SCHEME_HTTP, "host", 80, "?q=1"},
        {"http://host:/p", INTERNET_SCHEME_HTTP, "host", 80, "/p"},
    };
    for (const auto& c : cases) {
        UrlComponents parts;
        ASSERT_TRUE(CrackHttpUrl(c.url, parts)) << c.url;
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }
}

TEST(UrlText, CrackRefusesWhatIsNoHttpUrl) {
    // Ports 0 and 65536 lie just outside the accepted range of 1 to 65535.
    for (const char* url : {"", "example.com", "ftp://host/", "http://", "http:///path", "http://host:0/",
                            "http://host:65536/", "http://host:8x/", "http://[::1/", "http://[::1]x/"}) {
        UrlComponents parts;
        // A marker that must survive, since a refused URL may not leave a half-filled host behind.
        parts.host = "untouched";
        EXPECT_FALSE(CrackHttpUrl(url, parts)) << url;
        EXPECT_EQ(parts.host, "untouched") << url;
    }
}

// Either condition is enough: port 443 means TLS even under an http scheme, and https means TLS on
// another port.
TEST(UrlText, TlsForHttpsAndForPort443) {
    UrlComponents parts;
    ASSERT_TRUE(CrackHttpUrl("http://h:443/", parts));
    EXPECT_TRUE(UsesTls(parts));
    ASSERT_TRUE(CrackHttpUrl("https://h:8443/", parts));
    EXPECT_TRUE(UsesTls(parts));
    ASSERT_TRUE(CrackHttpUrl("http://h:8443/", parts));
    EXPECT_FALSE(UsesTls(parts));
}

// Percent signs pass through even in a malformed "%zz", so existing escapes are not doubled, and
// dot segments are not resolved. A slash is put in front only when the name is empty or starts
// with a query; "IT" stays bare.
TEST(UrlText, RequestTargetEscapesOnlyWhatCannotStandInARequestLine) {
    struct {
        std::string objectName;
        const char* target;
    } const cases[] = {
        {"", "/"},
        {"?q=1", "/?q=1"},
        {"/a b", "/a%20b"},
        {"/\xD6\xD0?k=\xCE\xC4", "/%E4%B8%AD?k=%E6%96%87"}, // 中 and 文 in GB18030
        {"/%41/./../x?y=%zz&z", "/%41/./../x?y=%zz&z"},
        {std::string("/a\x01\x7F", 4), "/a%01%7F"},
        {"IT", "IT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeRequestTarget(c.objectName), c.target) << c.objectName;
}

TEST(UrlText, RawTargetBytesAreEscapedAsTheyAre) {
    const std::string utf8 = FromHex("E4 B8 AD"), gbk = FromHex("D6 D0");
    // Raw keeps mixed encodings apart: the path's E4 B8 AD and the query's D6 D0 are each escaped
    // byte by byte.
    EXPECT_EQ(EncodeRequestTarget("/" + utf8 + "?q=" + gbk, TargetBytes::Raw), "/%E4%B8%AD?q=%D6%D0");
    // Local converts first, so D6 D0 becomes the UTF-8 bytes E4 B8 AD and then the escapes.
    EXPECT_EQ(EncodeRequestTarget("/" + gbk, TargetBytes::Local), "/%E4%B8%AD");
    EXPECT_EQ(EncodeRequestTarget("/a b%20", TargetBytes::Raw), "/a%20b%20");
}

TEST(UrlText, WireUrlIsTheUrlAsItGoesOut) {
    UrlComponents parts;
    ASSERT_TRUE(CrackHttpUrl("http://u@h:8080/a b/" + FromHex("D6 D0") + "?x#frag", parts));
    EXPECT_EQ(WireUrl(parts, TargetBytes::Local), "http://h:8080/a%20b/%E4%B8%AD?x");
    EXPECT_EQ(WireUrl(parts, TargetBytes::Raw), "http://h:8080/a%20b/%D6%D0?x");
    // The lower-case scheme, the brackets, the omitted port 443 and the final slash are all
    // restored from the parts, not copied from the input.
    ASSERT_TRUE(CrackHttpUrl("HTTPS://[::1]", parts));
    EXPECT_EQ(WireUrl(parts, TargetBytes::Local), "https://[::1]/");
}

TEST(UrlText, HostAndPortOmitsTheDefaultPort) {
    EXPECT_EQ(HostAndPort("h", 80, false), "h");
    EXPECT_EQ(HostAndPort("h", 443, true), "h");
    // The flag decides which port is the default, so 443 without TLS must be written out.
    EXPECT_EQ(HostAndPort("h", 443, false), "h:443");
    EXPECT_EQ(HostAndPort("::1", 8080, false), "[::1]:8080");
}

TEST(UrlText, ReferencesResolveAsRfc3986Says) {
    // Merging drops what follows the last slash of the base path, leaving "/b/c/". From there
    // "../../../g" climbs twice to the root, and the third step has no effect.
    const char* base = "http://a/b/c/d;p?q";
    struct {
        const char* reference;
        const char* resolved;
    } const cases[] = {
        // RFC 3986 section 5.4.1 and 5.4.2
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        // Absolute references stay as they are; "://" in a query does not make one absolute.
        {"https://other:8443/x", "https://other:8443/x"},
        {"/next?to=http://x/y", "http://a/next?to=http://x/y"},
        {"  /login ", "http://a/login"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveReference(base, c.reference), c.resolved) << c.reference;
    // A base without a path still needs a slash between the port and the reference.
    EXPECT_EQ(ResolveReference("http://h:8080", "next.html"), "http://h:8080/next.html");
}

} // namespace

// An imported request put into the window's settings: the method rule, the boxes and switches a
// paste fills, and everything the settings cannot hold listed rather than dropped.
#include "core/ImportApply.h"
#include "core/ImportWords.h"
#include "support/Bytes.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

// Builds ImportedRequest values by hand, puts them through ApplyImport and checks both halves of
// the result: the settings it fills and the gaps it reports. Request makes the value, Apply lays
// it over the given base settings for a target, and Kinds reduces each gap to its kind. Order and
// repeats survive that reduction, so an expected list has to name every gap in the order it is
// reported. The details of a gap are lost in it and are compared apart where they matter. Each
// test builds its own base settings, so none depends on another.
std::vector<ImportGap::Kind> Kinds(const std::vector<ImportGap>& gaps) {
    std::vector<ImportGap::Kind> kinds;
    for (const ImportGap& gap : gaps)
        kinds.push_back(gap.kind);
    return kinds;
}

// No body and an empty body are different requests here: both leave body as "", and hasBody alone
// tells them apart. Request("GET") has none; Request("GET", "") has one of length zero.
ImportedRequest Request(std::string method, std::optional<std::string> body = std::nullopt) {
    ImportedRequest r;
    r.url = "http://h/p";
    r.method = std::move(method);
    r.hasBody = body.has_value();
    r.body = body.value_or("");
    return r;
}

// Reads the request as UTF-8 text in every call, so a test of raw bytes has to call ApplyImport
// itself. The window is the default target because it can hold less than the command line and so
// reports more.
AppliedImport Apply(const ImportedRequest& r, ImportTarget target = ImportTarget::Window,
                    const SubmissionSettings& base = {}) {
    return ApplyImport(r, base, ImportedText::Utf8, target);
}

// The match is by exact case, so "get" is sent as GET but still reported. A method that is
// replaced takes its replacement from the body: PUT with "{}" becomes POST, DELETE without a body
// becomes GET. A GET keeps its method even with a body and the body is reported, unless it is
// empty, since then nothing is lost.
TEST(ImportApplyTest, OnlyGetAndPostAreMethodsTheWindowSends) {
    struct Case {
        ImportedRequest request;
        std::string method;
        std::vector<ImportGap::Kind> gaps;
    } cases[] = {
        {Request("GET"), "GET", {}},
        {Request("POST", "a=1"), "POST", {}},
        {Request("POST"), "POST", {}},
        {Request("PUT", "{}"), "POST", {ImportGap::Method}},
        {Request("DELETE"), "GET", {ImportGap::Method}},
        {Request("HEAD"), "GET", {ImportGap::Method}},
        {Request("get"), "GET", {ImportGap::Method}},
        {Request("GET", "q=1"), "GET", {ImportGap::BodyWithGet}},
        {Request("GET", ""), "GET", {}},
    };
    for (const Case& c : cases) {
        const AppliedImport applied = Apply(c.request);
        EXPECT_EQ(applied.settings.method, c.method) << c.request.method;
        EXPECT_EQ(Kinds(applied.gaps), c.gaps) << c.request.method;
    }
    // The whole sentence is compared, with the method inside it, so a change to the English
    // wording has to be made here too.
    EXPECT_EQ(GapText(Apply(Request("PUT", "x")).gaps[0], Words::English),
              "the method PUT: Wendrop sends only GET and POST (POST when there is a body, else GET)");
}

TEST(ImportApplyTest, TheRequestFillsTheBoxesAndSwitchesOnWhatItUses) {
    ImportedRequest r = Request("POST", "q=中文");
    r.url = "http://h/中";
    r.referer = "http://r/";
    r.cookie = "a=1; b=值";
    r.userAgent = "UA/1";
    // The second value has an "=" of its own. A header line is name, "=", value, so it becomes
    // "X-A=1=2", where the first "=" is the one that divides.
    r.headers = {{"Accept", "*/*"}, {"X-A", "1=2"}};
    r.followRedirects = true;
    r.maxTimeMs = 2500;
    r.connectTimeoutMs = 3000;
    SubmissionSettings base;
    // The opposite of what the request asks, so the true found afterwards can only have come from
    // the import.
    base.autoRedirect = false;
    base.autoCodePage = false;
    const AppliedImport applied = Apply(r, ImportTarget::CommandLine, base);
    EXPECT_TRUE(applied.gaps.empty());
    const SubmissionSettings& s = applied.settings;
    EXPECT_EQ(s.url, Utf8ToLocal("http://h/中"));
    EXPECT_EQ(s.method, "POST");
    // Compared as hex, so that a failure shows the bytes of the local code page rather than
    // unreadable text.
    EXPECT_EQ(ToHex(s.postData), ToHex(Utf8ToLocal("q=中文")));
    EXPECT_EQ(s.referer, "http://r/");
    EXPECT_TRUE(s.customCookie);
    EXPECT_EQ(s.cookieText, Utf8ToLocal("a=1; b=值"));
    EXPECT_TRUE(s.customHeader);
    // The user agent has no box of its own: it becomes the first header line, under the name
    // "UserAgent" without a hyphen.
    EXPECT_EQ(s.headerLines, (std::vector<std::string>{"UserAgent=UA/1", "Accept=*/*", "X-A=1=2"}));
    EXPECT_TRUE(s.autoRedirect);
    EXPECT_FALSE(s.autoCodePage); // switches the request says nothing of stay as they were
    EXPECT_EQ(s.maxTimeMs, 2500);
    EXPECT_EQ(s.connectTimeoutMs, 3000);
    // The window has no time limits to set.
    EXPECT_EQ(Apply(r, ImportTarget::Window, base).gaps,
              (std::vector<ImportGap>{{ImportGap::UnsupportedOption, "-m"},
                                      {ImportGap::UnsupportedOption, "--connect-timeout"}}));
}

TEST(ImportApplyTest, ARequestWithoutCookiesOrHeadersSwitchesThemOff) {
    // Everything starts switched on and filled, so an import that left the old values alone would
    // fail here. The cookie text and the referer are emptied, while for headers only the switch
    // goes off.
    SubmissionSettings base;
    base.customCookie = true;
    base.cookieText = "old=1";
    base.customHeader = true;
    base.headerLines = {"Kept=1"};
    base.referer = "http://old/";
    const SubmissionSettings s = Apply(Request("GET"), ImportTarget::Window, base).settings;
    EXPECT_FALSE(s.customCookie);
    EXPECT_EQ(s.cookieText, "");
    EXPECT_FALSE(s.customHeader);
    EXPECT_EQ(s.headerLines, (std::vector<std::string>{"Kept=1"})); // the list itself is not touched
    EXPECT_EQ(s.referer, "");
}

// Names are compared without regard to case, so "accept" repeats "Accept" and the first one stays.
// "X=Y" would be split at the wrong "=", and an empty name gives nothing to split off. "UserAgent"
// repeats the line already made from the agent. In the last header the name is UTF-8 and is
// converted, while the value D6 D0 is not valid UTF-8 and is kept byte for byte.
TEST(ImportApplyTest, HeadersTheListCannotHoldAreReported) {
    ImportedRequest r = Request("GET");
    r.userAgent = "UA";
    r.headers = {{"Accept", "a"}, {"accept", "b"},        {"X=Y", "1"},
                 {"", "v"},       {"UserAgent", "other"}, {"X-\xE4\xB8\xAD", "\xD6\xD0"}};
    const AppliedImport applied = Apply(r);
    EXPECT_EQ(applied.settings.headerLines,
              (std::vector<std::string>{"UserAgent=UA", "Accept=a", Utf8ToLocal("X-中") + "=\xD6\xD0"}));
    EXPECT_EQ(Kinds(applied.gaps),
              (std::vector<ImportGap::Kind>{ImportGap::RepeatedHeader, ImportGap::BadHeader,
                                            ImportGap::BadHeader, ImportGap::RepeatedHeader}));
    // The detail gives the name as the request spelled it, which shows that the second header was
    // the one left out.
    EXPECT_EQ(applied.gaps[0].detail, "accept");
}

TEST(ImportApplyTest, TheWindowsBoxesHoldTextWithCrLfLineBreaks) {
    struct Case {
        const char* name;
        ImportedRequest request;
        ImportTarget target;
        std::vector<ImportGap::Kind> gaps;
        // What is expected in the settings even when a gap is reported: odd line breaks are
        // reported but kept, while a zero byte leaves the window's box empty. Rows with a zero
        // byte use the s suffix, since a plain literal would end at that byte.
        std::string postData;
    } cases[] = {
        {"text with CR LF", Request("POST", "a\r\nb"), ImportTarget::Window, {}, "a\r\nb"},
        {"text with LF", Request("POST", "a\nb"), ImportTarget::Window, {ImportGap::LineBreaks}, "a\nb"},
        {"text with a lone CR",
         Request("POST", "a\rb"),
         ImportTarget::Window,
         {ImportGap::LineBreaks},
         "a\rb"},
        {"a zero byte", Request("POST", "a\0b"s), ImportTarget::Window, {ImportGap::BinaryBody}, ""},
        {"LF on the command line", Request("POST", "a\nb"), ImportTarget::CommandLine, {}, "a\nb"},
        {"a zero byte on the command line", Request("POST", "a\0b"s), ImportTarget::CommandLine, {}, "a\0b"s},
    };
    for (Case& c : cases) {
        const AppliedImport applied = Apply(c.request, c.target);
        EXPECT_EQ(Kinds(applied.gaps), c.gaps) << c.name;
        EXPECT_EQ(ToHex(applied.settings.postData), ToHex(c.postData)) << c.name;
    }
    ImportedRequest bytes = Request("POST", FromHex("D6 D0 FF FE"));
    // Marks the body as bytes already in their final form, so no conversion from UTF-8 is tried.
    // The window refuses all four bytes together, and the command line passes them on unchanged.
    bytes.bodyIsBytes = true;
    EXPECT_EQ(Kinds(Apply(bytes).gaps), (std::vector<ImportGap::Kind>{ImportGap::BinaryBody}));
    EXPECT_EQ(ToHex(Apply(bytes, ImportTarget::CommandLine).settings.postData), "D6 D0 FF FE");
    bytes.body = FromHex("D6 D0"); // local text, which the box can hold
    EXPECT_TRUE(Apply(bytes).gaps.empty());
    EXPECT_EQ(ToHex(Apply(bytes).settings.postData), "D6 D0");
}

TEST(ImportApplyTest, BytesOfARawRequestGoAsTheyAre) {
    ImportedRequest r = Request("POST", "\xE4\xB8\xAD");
    r.headers = {{"X", "\xE4\xB8\xAD"}};
    // Called directly because Apply always says Utf8. With Bytes, E4 B8 AD stays three bytes; read
    // as UTF-8 it is one character, which is D6 D0 in the GBK code page.
    const AppliedImport applied = ApplyImport(r, {}, ImportedText::Bytes, ImportTarget::CommandLine);
    EXPECT_EQ(ToHex(applied.settings.postData), "E4 B8 AD");
    // Index 0 is the X header only because this request has no user agent, which would take the
    // first line.
    EXPECT_EQ(ToHex(applied.settings.headerLines[0]), ToHex("X=\xE4\xB8\xAD"));
    // As text the same bytes are UTF-8, and go in the local code page, as typed ones would.
    EXPECT_EQ(ToHex(Apply(r, ImportTarget::CommandLine).settings.postData), "D6 D0");
}

TEST(ImportApplyTest, ConnectionSettingsTheWindowHasNoPlaceForAreReported) {
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> host;
        bool insecure;
        std::string proxy;
        std::vector<ImportGap::Kind> gaps;
    } cases[] = {
        {"the URL's own host", "http://h:8080/", "h:8080", false, "", {}},
        {"its default port spelled out", "https://h/", "H:443", false, "", {}},
        {"another host", "http://h/", "other", false, "", {ImportGap::HostHeader}},
        {"another port", "http://h/", "h:81", false, "", {ImportGap::HostHeader}},
        {"no checks over https", "https://h/", std::nullopt, true, "", {ImportGap::Insecure}},
        {"no checks over http, where there are none", "http://h/", std::nullopt, true, "", {}},
        {"a proxy", "http://h/", std::nullopt, false, "http://p:3128", {ImportGap::Proxy}},
    };
    for (const Case& c : cases) {
        ImportedRequest r = Request("GET");
        r.url = c.url;
        r.host = c.host;
        r.insecure = c.insecure;
        r.proxy = c.proxy;
        EXPECT_EQ(Kinds(Apply(r).gaps), c.gaps) << c.name;
    }
    // wendrop-cli has them all: -k and --noproxy here, the proxy through -x's own reading.
    ImportedRequest r = Request("GET");
    r.url = "https://h/";
    r.insecure = true;
    r.proxy = "http://p:3128";
    r.noProxy = "*";
    const AppliedImport cli = Apply(r, ImportTarget::CommandLine);
    EXPECT_TRUE(cli.gaps.empty());
    // The switch has the opposite sense: insecure in the request turns verifyTls off.
    EXPECT_FALSE(cli.settings.verifyTls);
    EXPECT_EQ(cli.settings.noProxy, "*");
    EXPECT_EQ(Kinds(Apply(r).gaps), (std::vector<ImportGap::Kind>{ImportGap::Insecure, ImportGap::Proxy,
                                                                  ImportGap::UnsupportedOption}));
}

TEST(ImportApplyTest, EveryGapAndErrorHasWordsInBothLanguages) {
    // Walks the kinds as numbers, from the first to the last. A kind added after LineBreaks is not
    // reached until this bound is moved, and the same holds for ChooseEntry below. Equal texts in
    // both languages would mean a kind without words of its own, and a bare "D" would mean the
    // detail was shown with nothing around it.
    for (int kind = ImportGap::Method; kind <= ImportGap::LineBreaks; ++kind) {
        const ImportGap gap{static_cast<ImportGap::Kind>(kind), "D"};
        EXPECT_NE(GapText(gap, Words::English), GapText(gap, Words::Chinese)) << kind;
        EXPECT_NE(GapText(gap, Words::English), "D") << kind;
    }
    for (int kind = ImportError::Unrecognised; kind <= ImportError::ChooseEntry; ++kind) {
        const ImportError error{static_cast<ImportError::Kind>(kind), "D"};
        EXPECT_NE(ErrorText(error, Words::English), ErrorText(error, Words::Chinese)) << kind;
        EXPECT_NE(ErrorText(error, Words::English), "D") << kind;
    }
}

} // namespace

// HAR files in and out: a browser's HAR read into its requests, files that are no HAR refused with
// the reason, and submissions written as HAR 1.2 that the schema accepts and that read back as
// the same request.
#include "core/HarRead.h"
#include "core/HarWrite.h"
#include "core/ImportApply.h"
#include "core/ImportWords.h"
#include "core/RequestImport.h"
#include "support/Bytes.h"
#include "support/Processes.h"
#include "text/CodePage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace std::string_literals;
using testing_bytes::FromHex;
using Headers = std::vector<std::pair<std::string, std::string>>;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

ImportedRequest RequestOf(std::string_view json, const HarEntry& entry) {
    const ImportOutcome outcome = HarEntryRequest(json, entry);
    EXPECT_TRUE(outcome) << ErrorText(outcome.error, Words::English);
    return outcome ? *outcome.request : ImportedRequest{};
}

std::vector<HarEntry> Entries(std::string_view json) {
    HarEntries read = ReadHar(json);
    if (auto* error = std::get_if<ImportError>(&read)) {
        ADD_FAILURE() << ErrorText(*error, Words::English);
        return {};
    }
    return std::get<std::vector<HarEntry>>(std::move(read));
}

TEST(HarTest, ABrowsersHarReadsAsItsRequests) {
    const std::string har = testing_process::ReadFile(fs::path(WENDROP_IMPORT_FIXTURES) / "chrome.har");
    const std::vector<HarEntry> entries = Entries(har);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(HarEntryLine(entries[0]), "GET https://www.example.com/search?q=%E4%B8%AD 200");
    EXPECT_EQ(HarEntryLine(entries[1]), "POST https://www.example.com/login 302");
    EXPECT_EQ(HarEntryLine(entries[2]), "DELETE https://api.example.com/v1/items/7 204");

    const ImportedRequest page = RequestOf(har, entries[0]);
    EXPECT_EQ(page.url, "https://www.example.com/search?q=%E4%B8%AD");
    EXPECT_EQ(page.cookie, "sid=abc123; theme=dark"); // HTTP/2's two cookie headers, joined
    EXPECT_EQ(page.referer, "https://www.example.com/");
    ASSERT_TRUE(page.userAgent);
    EXPECT_NE(page.userAgent->find("Chrome/124"), std::string::npos);
    EXPECT_EQ(page.headers, (Headers{{"accept", "text/html,application/xhtml+xml"},
                                     {"accept-language", "zh-CN,zh;q=0.9"}})); // no pseudo-headers
    EXPECT_FALSE(page.hasBody);

    const ImportedRequest form = RequestOf(har, entries[1]);
    EXPECT_EQ(form.method, "POST");
    EXPECT_TRUE(form.hasBody);
    EXPECT_EQ(form.body, "user=alice&pass=p%40ss+word&remember=on");
    EXPECT_EQ(form.headers, (Headers{{"content-type", "application/x-www-form-urlencoded"},
                                     {"origin", "https://www.example.com"}}));
    EXPECT_EQ(RequestOf(har, entries[2]).method, "DELETE");
}

TEST(HarTest, FormsGivenOnlyAsFieldsAndBodiesInBase64) {
    const std::string har = R"({"log":{"entries":[
        {"request":{"method":"POST","url":"http://h/a","postData":{"mimeType":"application/x-www-form-urlencoded",
            "params":[{"name":"a","value":"1"},{"name":"b","value":"x y"}]}}},
        {"request":{"method":"POST","url":"http://h/b","postData":{"mimeType":"multipart/form-data; boundary=x",
            "params":[{"name":"f","fileName":"a.txt","contentType":"text/plain"}]}}},
        {"request":{"method":"POST","url":"http://h/c","postData":{"mimeType":"application/octet-stream",
            "text":"AP8=","_encoding":"base64"}}}]}})";
    const std::vector<HarEntry> entries = Entries(har);
    ASSERT_EQ(entries.size(), 3u);
    const ImportedRequest fields = RequestOf(har, entries[0]);
    EXPECT_EQ(fields.body, "a=1&b=x y");
    EXPECT_TRUE(fields.gaps.empty());
    EXPECT_EQ(fields.headers, (Headers{{"Content-Type", "application/x-www-form-urlencoded"}}));
    std::vector<ImportGap::Kind> kinds;
    for (const ImportGap& gap : RequestOf(har, entries[1]).gaps)
        kinds.push_back(gap.kind);
    EXPECT_EQ(kinds, (std::vector<ImportGap::Kind>{ImportGap::Multipart, ImportGap::FileUpload}));
    const ImportedRequest bytes = RequestOf(har, entries[2]);
    EXPECT_EQ(bytes.body, "\0\xff"s);
    EXPECT_TRUE(bytes.bodyIsBytes);
}

TEST(HarTest, FilesThatAreNoHarSayWhatIsWrong) {
    struct Case {
        std::string json;
        ImportError::Kind error;
        std::string detail; // a part of the words, where they name the place
    } cases[] = {
        {"this is not json", ImportError::NotJson, "at byte 2"}, // the "h" of "this"
        {"{\"log\": {\"entries\": [", ImportError::NotJson, ""},
        {"\xff\xfe{}", ImportError::NotJson, ""},
        {"[]", ImportError::NotHar, ""},
        {"null", ImportError::NotHar, ""},
        {"{}", ImportError::MissingField, "log.entries is missing"},
        {R"({"log": true})", ImportError::WrongType, "log is of the wrong type"},
        {R"({"log": {"entries": {}}})", ImportError::WrongType, "log.entries is"},
        {R"({"log": {"entries": []}})", ImportError::NoEntries, ""},
        {R"({"log": {"entries": [null]}})", ImportError::WrongType, "log.entries[0] is"},
        {R"({"log": {"entries": [{}]}})", ImportError::MissingField, "log.entries[0].request is missing"},
        {R"({"log": {"entries": [{"request": {"url": "http://h/"}}]}})", ImportError::MissingField,
         "log.entries[0].request.method"},
        {R"({"log": {"entries": [{"request": {"method": "GET"}}]}})", ImportError::MissingField,
         "log.entries[0].request.url"},
        {R"({"log": {"entries": [{"request": {"method": 5, "url": "http://h/"}}]}})", ImportError::WrongType,
         "log.entries[0].request.method"},
        {R"({"log": {"entries": [{"request": {"method": "GET", "url": "u", "headers": [{"name": "a"}]}}]}})",
         ImportError::MissingField, "log.entries[0].request.headers[0].value"},
        {R"({"log": {"entries": [{"request": {"method": "GET", "url": "u", "headers": "a: b"}}]}})",
         ImportError::WrongType, "log.entries[0].request.headers"},
        {R"({"log": {"entries": [{"request": {"method": "GET", "url": "u"}, "response": {"status": "200"}}]}})",
         ImportError::WrongType, "log.entries[0].response.status"},
        {R"({"log": {"entries": [{"request": {"method": "POST", "url": "u", "postData": {"text": "!", "_encoding": "base64"}}}]}})",
         ImportError::BadBase64, "log.entries[0].request.postData.text"},
        {R"({"log": {"entries": [{"request": {"method": "GET", "url": "u", "headers": [{"name": "a", "value": "1\n2"}]}}]}})",
         ImportError::LineBreakInHeader, "a"},
    };
    for (const Case& c : cases) {
        HarEntries read = ReadHar(c.json);
        ASSERT_TRUE(std::holds_alternative<ImportError>(read)) << c.json;
        const ImportError& error = std::get<ImportError>(read);
        EXPECT_EQ(error.kind, c.error) << c.json << ": " << ErrorText(error, Words::English);
        EXPECT_NE(ErrorText(error, Words::English).find(c.detail), std::string::npos)
            << c.json << ": " << ErrorText(error, Words::English);
    }
}

// Response bodies are passed over unread when they are valid JSON strings; one that is not is as
// much an error as anywhere else in the file.
TEST(HarTest, BodiesPassedOverMustStillBeJson) {
    const std::string page(200, 'x');
    auto har = [](const std::string& body) {
        return R"({"log":{"entries":[{"request":{"method":"GET","url":"http://h/","comment":")" + body +
               R"("},"response":{"status":200,"content":{"text":")" + body + R"("}}}]}})";
    };
    for (const std::string& valid : {page, page + R"(\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00)", page + "中文"}) {
        const std::string text = har(valid);
        const std::vector<HarEntry> entries = Entries(text);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(RequestOf(text, entries[0]).url, "http://h/");
    }
    for (const std::string& invalid : {page + "\xff", page + "\x01", page + R"(\x)", page + R"(\ud83d)",
                                       page + R"(\ude00)", page + R"(\u12)"}) {
        const HarEntries read = ReadHar(har(invalid));
        ASSERT_TRUE(std::holds_alternative<ImportError>(read)) << invalid;
        EXPECT_EQ(std::get<ImportError>(read).kind, ImportError::NotJson) << invalid;
        // The fault is named where it is, inside the passed-over value.
        EXPECT_GT(std::stoul(std::get<ImportError>(read).detail), page.size()) << invalid;
    }
}

TEST(HarTest, AHarOfAHundredThousandEntriesKeepsThemAll) {
    constexpr int Count = 100000;
    std::string har = R"({"log":{"entries":[)";
    for (int i = 0; i < Count; ++i)
        har += (i ? R"(,{"request":{"method":"GET","url":"u)" : R"({"request":{"method":"GET","url":"u)") +
               std::to_string(i) + R"("}})";
    har += "]}}";
    const std::vector<HarEntry> entries = Entries(har);
    ASSERT_EQ(entries.size(), size_t(Count));
    EXPECT_EQ(HarEntryLine(entries.back()), "GET u99999");
}

TEST(HarTest, AHarOfSeveralEntriesGivesTheOneChosen) {
    const std::string har = R"({"log":{"entries":[{"request":{"method":"GET","url":"http://h/1"}},
        {"request":{"method":"POST","url":"http://h/2"}},{"request":{"method":"GET","url":"http://h/3"}}]}})";
    EXPECT_EQ(ParseRequestText(har).error, (ImportError{ImportError::ChooseEntry, "3"}));
    EXPECT_EQ(ParseRequestText(har, 4).error, (ImportError{ImportError::NoSuchEntry, "4 (1-3)"}));
    EXPECT_EQ(ParseRequestText(har, 0).error.kind, ImportError::NoSuchEntry);
    const ImportOutcome chosen = ParseRequestText(har, 2);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.request->url, "http://h/2");
    EXPECT_EQ(ParseRequestText(R"({"log":{"entries":[{"request":{"method":"GET","url":"http://h/only"}}]}})")
                  .request->url,
              "http://h/only");
}

// A POST redirected to https, as the engine records it.
struct RedirectedPost {
    SubmissionSettings settings;
    SubmissionResult result;
    std::chrono::system_clock::time_point started =
        std::chrono::system_clock::from_time_t(1767225600); // 2026-01-01

    RedirectedPost() {
        settings.url = "127.0.0.1:8080/form?q=%D6%D0&x";
        settings.method = "POST";
        settings.postData = "a=1&b=" + FromHex("D6 D0");
        HttpExchange first;
        first.requestHead = "POST /form?q=%D6%D0&x HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: */*\r\n"
                            "Cookie: sid=abc; n=" +
                            FromHex("D6 D0") +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 8\r\n\r\n";
        first.requestBodyBytes = 8;
        first.remote = "127.0.0.1:8080";
        first.status = 302;
        first.responseHead = "HTTP/1.1 302 Found\r\nLocation: https://[::1]:8443/next\r\n"
                             "Set-Cookie: a=1; Path=/; HttpOnly; Expires=Wed, 09 Jun 2038 10:18:14 GMT\r\n"
                             "Content-Length: 0\r\n\r\n";
        first.timings = {40, 1'250, 0, 3'375, 4'600}; // microseconds
        HttpExchange second;
        second.requestHead = "GET /next HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n";
        second.remote = "[::1]:8443";
        second.tls = TlsFacts{"TLSv1.3",    "TLS_AES_256_GCM_SHA384", "CN=localhost",
                              "CN=Test CA", "2027-01-01 00:00:00",    "2026-01-01 00:00:00",
                              true};
        second.status = 200;
        second.responseHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
        second.bodyBytes = 4;
        second.timings = {1'000, 2'000, 5'500, 6'000, 7'000};
        result.exchanges = {first, second};
        result.body = "\0\xff\x01\x02"s;
        result.received = result.complete = true;
    }
};

class HarFileTest : public testing::Test {
  protected:
    void SetUp() override { dir_ = testing_process::MakeTempDir("wendrop-har"); }
    void TearDown() override { fs::remove_all(dir_); }

    // The schema's verdict on each of `texts`, in one run of the checker: "" when all are valid,
    // else what it says.
    std::string SchemaProblems(const std::vector<std::string>& texts) {
        std::string command = "python3 '" WENDROP_HAR_SCHEMA "/validate.py'";
        for (size_t i = 0; i < texts.size(); ++i) {
            const fs::path file = dir_ / ("checked" + std::to_string(i) + ".har");
            EXPECT_TRUE(testing_process::WriteFile(file, texts[i]));
            command += " '" + file.string() + "'";
        }
        return testing_process::RunCommand(command);
    }

    fs::path dir_;
};

TEST_F(HarFileTest, EveryHopIsAnEntryTheSchemaAccepts) {
    const RedirectedPost post;
    const std::string text = HarText({{post.settings, post.result, post.started}});
    // Also a body of text, a failed request and two submissions in one file.
    RedirectedPost gbk;
    gbk.result.body = FromHex("D6 D0");
    gbk.result.codePage = cpGBK;
    SubmissionSettings refusedSettings;
    refusedSettings.url = "127.0.0.1:1/";
    SubmissionResult refused;
    refused.exchanges.resize(1);
    EXPECT_EQ(SchemaProblems({text, HarText({{gbk.settings, gbk.result, gbk.started},
                                             {refusedSettings, refused, gbk.started}})}),
              "");
    const Json har = Json::parse(text);
    const Json& entries = har["log"]["entries"];
    ASSERT_EQ(entries.size(), 2u);
    const Json& first = entries[0];
    EXPECT_EQ(first["request"]["url"], "http://127.0.0.1:8080/form?q=%D6%D0&x");
    EXPECT_EQ(first["request"]["queryString"],
              Json::parse(R"([{"name":"q","value":"中"},{"name":"x","value":""}])"));
    EXPECT_EQ(first["request"]["cookies"],
              Json::parse(R"([{"name":"sid","value":"abc"},{"name":"n","value":"中"}])"));
    EXPECT_EQ(first["request"]["postData"],
              Json::parse(R"({"mimeType":"application/x-www-form-urlencoded","text":"a=1&b=中"})"));
    EXPECT_EQ(first["request"]["bodySize"], 8);
    EXPECT_EQ(first["request"]["headersSize"], post.result.exchanges[0].requestHead.size());
    EXPECT_EQ(first["response"]["status"], 302);
    EXPECT_EQ(first["response"]["statusText"], "Found");
    EXPECT_EQ(first["response"]["redirectURL"], "https://[::1]:8443/next");
    EXPECT_EQ(first["response"]["cookies"][0]["httpOnly"], true);
    EXPECT_EQ(first["response"]["cookies"][0]["path"], "/");
    EXPECT_TRUE(first["response"]["cookies"][0]["expires"].get<std::string>().starts_with("2038-06-09T"));
    // Milliseconds with the microseconds libcurl measured as their fraction.
    EXPECT_EQ(
        first["timings"],
        Json::parse(
            R"({"blocked":-1,"dns":0.04,"connect":1.21,"send":0,"wait":2.125,"receive":1.225,"ssl":-1})"));
    EXPECT_EQ(first["time"], 4.6);
    EXPECT_EQ(first["serverIPAddress"], "127.0.0.1");

    const Json& second = entries[1];
    EXPECT_EQ(second["request"]["url"], "https://[::1]:8443/next");
    EXPECT_FALSE(second["request"].contains("postData"));
    EXPECT_EQ(second["serverIPAddress"], "::1");
    EXPECT_EQ(
        second["timings"],
        Json::parse(R"({"blocked":-1,"dns":1,"connect":4.5,"send":0,"wait":0.5,"receive":1,"ssl":3.5})"));
    EXPECT_EQ(
        second["response"]["content"],
        Json::parse(
            R"({"size":4,"mimeType":"application/octet-stream","text":"AP8BAg==","encoding":"base64"})"));
    // The second hop starts when the first one ended.
    EXPECT_NE(first["startedDateTime"], second["startedDateTime"]);
    EXPECT_EQ(first["startedDateTime"].get<std::string>().substr(20, 3), "000");
    EXPECT_EQ(second["startedDateTime"].get<std::string>().substr(20, 3), "004");
}

TEST_F(HarFileTest, AnExportedRequestReadsBackAsTheSameSettings) {
    const RedirectedPost post;
    const std::string har = HarText({{post.settings, post.result, post.started}});
    const std::vector<HarEntry> entries = Entries(har);
    ASSERT_EQ(entries.size(), 2u);
    const AppliedImport back = ApplyImport(RequestOf(har, entries[0]), SubmissionSettings{},
                                           ImportedText::Utf8, ImportTarget::Window);
    EXPECT_TRUE(back.gaps.empty());
    EXPECT_EQ(back.settings.url, "http://127.0.0.1:8080/form?q=%D6%D0&x");
    EXPECT_EQ(back.settings.method, "POST");
    EXPECT_EQ(back.settings.postData, post.settings.postData);
    EXPECT_TRUE(back.settings.customCookie);
    EXPECT_EQ(back.settings.cookieText, "sid=abc; n=" + FromHex("D6 D0"));
    EXPECT_EQ(back.settings.headerLines,
              (std::vector<std::string>{"Accept=*/*", "Content-Type=application/x-www-form-urlencoded"}));
}

// A history entry keeps its request as submitted and only the start of a large body: written out,
// its entries start when it was submitted, the content has the body's whole size and says that
// only its start was kept, and the request reads back as it was sent.
TEST_F(HarFileTest, AHistoryEntryIsWrittenAsItWasSubmitted) {
    const RedirectedPost post;
    const int64_t submittedMs = 1767225600123; // 2026-01-01T00:00:00.123Z
    const HistoryEntry entry = MakeHistoryEntry(post.settings, post.result, submittedMs, 3);
    ASSERT_TRUE(entry.bodyCut);
    const std::string har = HarText({HarSubmissionOf(entry)});
    EXPECT_EQ(SchemaProblems({har}), "");
    const Json entries = Json::parse(har)["log"]["entries"];
    ASSERT_EQ(entries.size(), 2u);
    // Local time with its offset: the day and the milliseconds show that the entry's time was taken.
    const std::string started = entries[0]["startedDateTime"];
    EXPECT_TRUE(started.starts_with("2026-01-01T")) << started;
    EXPECT_EQ(started.substr(19, 4), ".123") << started;
    EXPECT_EQ(
        entries[1]["response"]["content"],
        Json::parse(R"({"size":4,"mimeType":"application/octet-stream","text":"AP8B","encoding":"base64",
                              "comment":"only the first 3 bytes were kept"})"));
    const std::vector<HarEntry> read = Entries(har);
    ASSERT_EQ(read.size(), 2u);
    const AppliedImport back =
        ApplyImport(RequestOf(har, read[0]), SubmissionSettings{}, ImportedText::Utf8, ImportTarget::Window);
    EXPECT_EQ(back.settings.url, "http://127.0.0.1:8080/form?q=%D6%D0&x");
    EXPECT_EQ(back.settings.postData, post.settings.postData);
}

TEST_F(HarFileTest, BodiesAreTextInTheirCharacterSetOrBase64) {
    struct Case {
        const char* name;
        std::string body;
        TCodePage codePage;
        Json content; // text and encoding
    } cases[] = {
        {"UTF-8", "中文", cpUTF8, {{"text", "中文"}}},
        {"GBK", FromHex("D6 D0 CE C4"), cpGBK, {{"text", "中文"}}},
        {"Big5", FromHex("A4 A4 A4 E5"), cpBig5, {{"text", "中文"}}},
        {"GBK that is no GBK", FromHex("D6 D0 FF"), cpGBK, {{"text", "1tD/"}, {"encoding", "base64"}}},
        {"no character set, UTF-8 bytes", "a\xE4\xB8\xAD", cpNone, {{"text", "a中"}}},
        {"no character set, zero bytes", "a\0b"s, cpNone, {{"text", "a\0b"s}}},
    };
    for (const Case& c : cases) {
        RedirectedPost post;
        post.result.body = c.body;
        post.result.codePage = c.codePage;
        const Json content = Json::parse(HarText(
            {{post.settings, post.result, post.started}}))["log"]["entries"][1]["response"]["content"];
        EXPECT_EQ(content["text"], c.content["text"]) << c.name;
        EXPECT_EQ(content.value("encoding", ""), c.content.value("encoding", "")) << c.name;
        EXPECT_EQ(content["size"], c.body.size()) << c.name;
    }
}

TEST_F(HarFileTest, ARequestThatNeverWentOutIsStillAnEntry) {
    SubmissionSettings settings;
    settings.url = "127.0.0.1:1/x";
    SubmissionResult result;
    HttpExchange refused;
    refused.timings = {0, -1, -1, -1, 1'500};
    result.exchanges = {refused};
    const std::string text = HarText({{settings, result, std::chrono::system_clock::now()}});
    const Json entry = Json::parse(text)["log"]["entries"][0];
    EXPECT_EQ(entry["request"]["url"], "http://127.0.0.1:1/x");
    EXPECT_EQ(entry["request"]["method"], "GET");
    EXPECT_EQ(entry["response"]["status"], 0);
    EXPECT_EQ(entry["timings"]["connect"], -1);
    EXPECT_FALSE(entry.contains("serverIPAddress"));
}

TEST_F(HarFileTest, TheFileIsWrittenWholeAndOnlyForItsOwner) {
    const RedirectedPost post;
    const fs::path file = dir_ / "out.har";
    ASSERT_EQ(WriteHarFile(file, {{post.settings, post.result, post.started}}), 0);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing_process::ReadFile(file), HarText({{post.settings, post.result, post.started}}));
    EXPECT_EQ(WriteHarFile(dir_ / "missing" / "out.har", {{post.settings, post.result, post.started}}),
              ENOENT);
}

} // namespace

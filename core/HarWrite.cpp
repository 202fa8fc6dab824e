#include "core/HarWrite.h"

#include "engine/DateTime.h"
#include "engine/UrlText.h"
#include "text/Ascii.h"
#include "text/AtomicFile.h"
#include "text/Base64.h"
#include "text/CodePage.h"
#include "text/Hex.h"
#include "text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

// HAR's mark for what is not known: a size, a phase that did not happen.
constexpr int64_t Unknown = -1;
// A new HAR file holds cookies and authorisation headers: its owner's alone.
constexpr mode_t HarFileMode = 0600;

// JSON text for header or form bytes: UTF-8 as it is, anything else read in the local code page,
// where the program's own text lives.
std::string Utf8Text(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : LocalToUtf8(bytes);
}

struct Head {
    std::string firstLine;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A head as sent or received: its first line and its header lines, CR LF each.
Head ReadHead(std::string_view head) {
    Head parsed;
    bool first = true;
    while (!head.empty()) {
        const size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        if (line.empty()) break;
        if (first) {
            parsed.firstLine = line;
            first = false;
            continue;
        }
        const size_t colon = line.find(':');
        parsed.headers.emplace_back(
            line.substr(0, colon), colon == std::string_view::npos ? "" : TrimBlanks(line.substr(colon + 1)));
    }
    return parsed;
}

const std::string* FindHeader(const Head& head, std::string_view name) {
    for (const auto& [n, value] : head.headers)
        if (EqualsNoCase(n, name)) return &value;
    return nullptr;
}

Json Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Json list = Json::array();
    for (const auto& [name, value] : pairs)
        list.push_back({{"name", Utf8Text(name)}, {"value", Utf8Text(value)}});
    return list;
}

// "2026-03-01T10:20:30.456+08:00": ISO 8601 in local time with its offset.
std::string IsoTime(Clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const long offset = local.tm_gmtoff / 60;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((ms % 1000 + 1000) % 1000), offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return text;
}

// Name and value of each "name=value" piece between `separator`s; blanks around a piece dropped.
std::vector<std::pair<std::string, std::string>> SplitPairs(std::string_view text, char separator,
                                                            bool decode) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        const size_t end = text.find(separator);
        const std::string_view piece = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (piece.empty()) continue;
        const size_t equals = piece.find('=');
        std::string name(piece.substr(0, equals));
        std::string value(equals == std::string_view::npos ? "" : piece.substr(equals + 1));
        if (decode) {
            name = DecodePercentEscapes(name);
            value = DecodePercentEscapes(value);
        }
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

// The cookies a Set-Cookie line sets: its name and value, and the attributes HAR names.
Json SetCookie(std::string_view line) {
    const auto pairs = SplitPairs(line, ';', false);
    if (pairs.empty()) return nullptr;
    Json cookie = {{"name", Utf8Text(pairs[0].first)}, {"value", Utf8Text(pairs[0].second)}};
    for (size_t i = 1; i < pairs.size(); ++i) {
        const std::string& attribute = pairs[i].first;
        if (EqualsNoCase(attribute, "Path")) cookie["path"] = Utf8Text(pairs[i].second);
        if (EqualsNoCase(attribute, "Domain")) cookie["domain"] = Utf8Text(pairs[i].second);
        if (EqualsNoCase(attribute, "HttpOnly")) cookie["httpOnly"] = true;
        if (EqualsNoCase(attribute, "Secure")) cookie["secure"] = true;
        if (EqualsNoCase(attribute, "Expires"))
            if (const std::optional<std::time_t> when = ReadHttpDate(pairs[i].second))
                cookie["expires"] = IsoTime(Clock::from_time_t(*when));
    }
    return cookie;
}

// The peer's address without its port (and an IPv6 address without its brackets).
std::string AddressOf(std::string_view remote) {
    const size_t colon = remote.rfind(':');
    std::string_view address = colon == std::string_view::npos ? remote : remote.substr(0, colon);
    if (address.starts_with('[') && address.ends_with(']')) address = address.substr(1, address.size() - 2);
    return std::string(address);
}

// HAR's phases from the moments libcurl measured, each from the request's start, in microseconds.
struct Phases {
    int64_t dns = Unknown, connect = Unknown, ssl = Unknown, send = Unknown, wait = Unknown,
            receive = Unknown;

    int64_t Total() const {
        int64_t total = 0;
        for (int64_t phase : {dns, connect, send, wait, receive})
            if (phase > 0) total += phase;
        return total;
    }
};

Phases PhasesOf(const HttpExchange& x) {
    const ExchangeTimings& t = x.timings;
    auto between = [](int64_t from, int64_t to) {
        return from < 0 || to < 0 ? Unknown : std::max<int64_t>(0, to - from);
    };
    Phases p;
    p.dns = t.dnsUs;
    // HAR counts the TLS handshake in the connect time too.
    const int64_t connected = x.tls && t.tlsUs >= 0 ? t.tlsUs : t.connectUs;
    p.connect = between(t.dnsUs, connected);
    if (x.tls) p.ssl = between(t.connectUs, t.tlsUs);
    p.send = x.requestHead.empty() ? Unknown : 0;
    p.wait = between(connected, t.firstByteUs);
    p.receive = between(t.firstByteUs, t.totalUs);
    return p;
}

// HAR times are milliseconds and may have a fraction: microseconds keep all that libcurl measured.
Json Milliseconds(int64_t us) {
    return us < 0 ? Json(Unknown) : Json(double(us) / 1000.0);
}

Json Timings(const Phases& p) {
    return {
        {"blocked", Unknown},           {"dns", Milliseconds(p.dns)},   {"connect", Milliseconds(p.connect)},
        {"send", Milliseconds(p.send)}, {"wait", Milliseconds(p.wait)}, {"receive", Milliseconds(p.receive)},
        {"ssl", Milliseconds(p.ssl)}};
}

// The body of the final response: text where it is text, in the character set it came in (as
// its content type says), else base64, so that no byte is lost.
// A body of which only the start was kept (`wholeSize` larger than it) has its whole size and says so.
Json Content(std::string_view body, uint64_t wholeSize, TCodePage codePage, const std::string& mimeType,
             uint64_t wireBytes) {
    const uint64_t size = std::max<uint64_t>(body.size(), wholeSize);
    Json content = {{"size", size}, {"mimeType", mimeType}};
    if (wireBytes < size) content["compression"] = size - wireBytes;
    if (size > body.size())
        content["comment"] = "only the first " + std::to_string(body.size()) + " bytes were kept";
    std::string text;
    bool isText = false;
    if (codePage == cpGBK) {
        text = LocalToUtf8(body);
        isText = Utf8ToLocal(text) == body;
    } else if (codePage == cpBig5) {
        text = LocalToUtf8(Big5ToLocal(body));
        isText = LocalToBig5(Utf8ToLocal(text)) == body;
    }
    if (!isText && IsValidUtf8(body)) {
        text = body;
        isText = true;
    }
    if (isText) {
        content["text"] = std::move(text);
    } else {
        content["text"] = Base64Encode(body);
        content["encoding"] = "base64";
    }
    return content;
}

// The POST data as the window shows it (local text), or base64 when those bytes are no such text.
Json PostData(const std::string& body, const Head& head) {
    const std::string* type = FindHeader(head, "Content-Type");
    Json post = {{"mimeType", type ? Utf8Text(*type) : ""}};
    const std::string text = LocalToUtf8(body);
    if (Utf8ToLocal(text) == body) {
        post["text"] = text;
    } else {
        post["text"] = Base64Encode(body);
        post["_encoding"] = "base64";
    }
    return post;
}

// "METHOD TARGET HTTP/1.1": its three parts.
struct RequestLine {
    std::string method, target, version;
};

RequestLine ReadRequestLine(const std::string& line) {
    const size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string::npos || last == first) return {line, "", "HTTP/1.1"};
    return {line.substr(0, first), line.substr(first + 1, last - first - 1), line.substr(last + 1)};
}

struct HopContext {
    const HarSubmission& submission;
    std::string url;              // of this hop's request
    const std::string_view* body; // the final body, on the last hop only
};

Json Request(const HttpExchange& x, HopContext& hop) {
    const Head head = ReadHead(x.requestHead);
    const RequestLine line = ReadRequestLine(head.firstLine);
    const bool sent = !x.requestHead.empty();
    const std::string& method = hop.submission.settings.method;
    Json request = {{"method", sent              ? line.method
                               : method == "GET" ? "GET"
                                                 : "POST"},
                    {"url", Utf8Text(hop.url)},
                    {"httpVersion", sent ? line.version : "HTTP/1.1"}};
    const std::string* cookie = FindHeader(head, "Cookie");
    Json cookies = Json::array();
    for (const auto& [name, value] : SplitPairs(cookie ? *cookie : "", ';', false))
        cookies.push_back({{"name", Utf8Text(name)}, {"value", Utf8Text(value)}});
    request["cookies"] = std::move(cookies);
    request["headers"] = Pairs(head.headers);
    const size_t query = hop.url.find('?');
    request["queryString"] = Pairs(query == std::string::npos
                                       ? std::vector<std::pair<std::string, std::string>>()
                                       : SplitPairs(std::string_view(hop.url).substr(query + 1), '&', true));
    if (FindHeader(head, "Content-Length"))
        request["postData"] = PostData(hop.submission.settings.postData, head);
    request["headersSize"] = sent ? static_cast<int64_t>(x.requestHead.size()) : Unknown;
    request["bodySize"] = sent ? static_cast<int64_t>(x.requestBodyBytes) : Unknown;
    return request;
}

Json Response(const HttpExchange& x, const HopContext& hop) {
    const Head head = ReadHead(x.responseHead);
    const bool received = !x.responseHead.empty();
    const size_t first = head.firstLine.find(' ');
    const size_t second = head.firstLine.find(' ', first == std::string::npos ? first : first + 1);
    Json cookies = Json::array();
    for (const auto& [name, value] : head.headers)
        if (EqualsNoCase(name, "Set-Cookie"))
            if (Json cookie = SetCookie(value); !cookie.is_null()) cookies.push_back(std::move(cookie));
    const std::string* type = FindHeader(head, "Content-Type");
    const std::string* location = FindHeader(head, "Location");
    const std::string mimeType = type ? Utf8Text(*type) : "x-unknown";
    Json content =
        hop.body ? Content(*hop.body, hop.submission.wholeBodySize, hop.submission.result.codePage, mimeType,
                           x.bodyBytes)
                 : Json{{"size", received ? static_cast<int64_t>(x.bodyBytes) : 0}, {"mimeType", mimeType}};
    return {{"status", x.status},
            {"statusText", second == std::string::npos ? "" : Utf8Text(head.firstLine.substr(second + 1))},
            {"httpVersion", head.firstLine.substr(0, first == std::string::npos ? 0 : first)},
            {"cookies", std::move(cookies)},
            {"headers", Pairs(head.headers)},
            {"content", std::move(content)},
            {"redirectURL", location ? Utf8Text(*location) : ""},
            {"headersSize", received ? static_cast<int64_t>(x.responseHead.size()) : Unknown},
            {"bodySize", received ? static_cast<int64_t>(x.bodyBytes) : Unknown}};
}

// The URL a request went to: the absolute target (through a proxy), or the scheme, the Host it
// named and the target.
std::string SentUrl(const HttpExchange& x) {
    const Head head = ReadHead(x.requestHead);
    const std::string target = ReadRequestLine(head.firstLine).target;
    if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) return target;
    const std::string* host = FindHeader(head, "Host");
    return (x.tls ? "https://" : "http://") + (host ? *host : x.remote) + target;
}

void AddEntries(Json& entries, const HarSubmission& s) {
    const std::vector<HttpExchange>& exchanges = s.result.exchanges;
    Clock::time_point started = s.started;
    std::string url = AddressToFetch(s.settings.url);
    const std::string_view body = s.body ? *s.body : s.result.ReceivedBody();
    for (size_t i = 0; i < exchanges.size(); ++i) {
        const HttpExchange& x = exchanges[i];
        if (!x.requestHead.empty()) url = SentUrl(x);
        HopContext hop{s, url, i + 1 == exchanges.size() ? &body : nullptr};
        const Phases phases = PhasesOf(x);
        Json entry = {{"startedDateTime", IsoTime(started)}, {"time", Milliseconds(phases.Total())}};
        entry["request"] = Request(x, hop);
        entry["response"] = Response(x, hop);
        entry["cache"] = Json::object();
        entry["timings"] = Timings(phases);
        if (!x.remote.empty()) entry["serverIPAddress"] = AddressOf(x.remote);
        entries.push_back(std::move(entry));
        // The next hop goes where this one's Location points.
        const Head response = ReadHead(x.responseHead);
        if (const std::string* location = FindHeader(response, "Location"))
            url = ResolveReference(url, *location);
        if (x.timings.totalUs > 0) started += std::chrono::microseconds(x.timings.totalUs);
    }
}

} // namespace

HarSubmission HarSubmissionOf(const HistoryEntry& entry) {
    return {entry.settings, entry.result, Clock::time_point(std::chrono::milliseconds(entry.timeMs)),
            entry.bodyCut ? entry.bodySize : 0};
}

std::string HarText(const std::vector<HarSubmission>& submissions) {
    Json entries = Json::array();
    for (const HarSubmission& submission : submissions)
        AddEntries(entries, submission);
    Json har = {{"log",
                 {{"version", "1.2"},
                  {"creator", {{"name", "Wendrop"}, {"version", WENDROP_VERSION}}},
                  {"entries", std::move(entries)}}}};
    // Every text is made UTF-8 above; a byte that slipped past would become U+FFFD, not an error.
    return har.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

int WriteHarFile(const std::filesystem::path& path, const std::vector<HarSubmission>& submissions) {
    return WriteFileAtomically(path, HarText(submissions), HarFileMode);
}

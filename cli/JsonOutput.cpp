#include "cli/JsonOutput.h"

#include "cli/CliOutcome.h"
#include "cli/StreamedText.h"
#include "cli/TerminalText.h"
#include "text/CodePage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// True when one of the eight bytes needs an escape in a JSON string: below 0x20, '"' or '\\'. Bodies
// are mostly plain text, which then goes through eight bytes at a time.
bool WordNeedsEscape(uint64_t w) {
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    const auto anyBelow = [](uint64_t x, uint64_t n) { return (x - Ones * n) & ~x & Highs; };
    return anyBelow(w, 0x20) | anyBelow(w ^ (Ones * '"'), 1) | anyBelow(w ^ (Ones * '\\'), 1);
}

// The longest escape of one byte: "\\u001f".
constexpr size_t MaxEscape = 6;

// Writes `text` escaped at `o`, which has room for MaxEscape bytes per byte; returns the end.
char* EscapeInto(char* o, std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t end = n; // of the bytes to look at one by one
        if (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (!WordNeedsEscape(word)) {
                std::memcpy(o, &word, 8);
                o += 8;
                i += 8;
                continue;
            }
            end = i + 8;
        }
        for (; i < end; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            if (c >= 0x20 && c != '"' && c != '\\') {
                *o++ = static_cast<char>(c);
                continue;
            }
            *o++ = '\\';
            switch (c) {
            case '"':
            case '\\':
                *o++ = static_cast<char>(c);
                break;
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            default:
                static constexpr char Hex[] = "0123456789abcdef";
                const char escape[] = {'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
                std::memcpy(o, escape, sizeof escape);
                o += sizeof escape;
            }
        }
    }
    return o;
}

// The text escaped, without quotes, at the end of `out` from `used` on; invalid UTF-8 is made
// well-formed first. Returns the new end. The buffer only grows, so that writing a body piece by
// piece does not clear a fresh buffer for every piece.
size_t EscapeJsonText(std::vector<char>& out, size_t used, std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return EscapeJsonText(out, used, WellFormedUtf8(utf8));
    if (out.size() < used + utf8.size() * MaxEscape) out.resize(used + utf8.size() * MaxEscape);
    return static_cast<size_t>(EscapeInto(out.data() + used, utf8) - out.data());
}

std::string LocalJson(std::string_view local) {
    return JsonString(LocalToUtf8(local));
}

std::string Milliseconds(int64_t ms) {
    return ms < 0 ? "null" : std::to_string(ms);
}

std::string TlsJson(const std::optional<TlsFacts>& tls) {
    if (!tls) return "null";
    return "{\"protocol\":" + JsonString(tls->protocol) + ",\"cipher\":" + JsonString(tls->cipher) +
           ",\"subject\":" + JsonString(tls->subject) + ",\"issuer\":" + JsonString(tls->issuer) +
           ",\"expiry\":" + JsonString(tls->expiry) + "}";
}

std::string ErrorJson(const SubmissionResult& r) {
    const std::optional<CliFailure> failure = FailureOf(r);
    if (!failure) return "null";
    return "{\"code\":" + std::to_string(failure->code) + ",\"text\":" + JsonString(failure->words) + "}";
}

class JsonWriter {
  public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}
    void Write(std::string_view bytes) {
        if (ok_ && !bytes.empty()) ok_ = std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
    }
    bool Ok() const { return ok_; }
    PieceSink EscapedSink() {
        return [this](std::string_view utf8) {
            Write(std::string_view(buffer_.data(), EscapeJsonText(buffer_, 0, utf8)));
            return ok_;
        };
    }
    PieceSink PlainSink() {
        return [this](std::string_view bytes) {
            Write(bytes);
            return ok_;
        };
    }

  private:
    std::FILE* out_;
    std::vector<char> buffer_;
    bool ok_ = true;
};

} // namespace

std::string JsonString(std::string_view utf8) {
    std::vector<char> out(1, '"');
    const size_t end = EscapeJsonText(out, 1, utf8);
    std::string json(out.data(), end);
    json += '"';
    return json;
}

std::string ExchangeJson(const HttpExchange& e) {
    const ExchangeTimings& t = e.timings;
    return "{\"request_head\":" + LocalJson(e.requestHead) +
           ",\"request_body_bytes\":" + std::to_string(e.requestBodyBytes) +
           ",\"remote\":" + JsonString(e.remote) + ",\"tls\":" + TlsJson(e.tls) +
           ",\"status\":" + std::to_string(e.status) + ",\"response_head\":" + LocalJson(e.responseHead) +
           ",\"body_bytes\":" + std::to_string(e.bodyBytes) +
           ",\"timings_ms\":{\"dns\":" + Milliseconds(t.dns) + ",\"connect\":" + Milliseconds(t.connect) +
           ",\"tls\":" + Milliseconds(t.tls) + ",\"first_byte\":" + Milliseconds(t.firstByte) +
           ",\"total\":" + Milliseconds(t.total) + "}}";
}

bool WriteResultJson(const SubmissionResult& r, std::FILE* out) {
    JsonWriter json(out);
    json.Write("{\"body\":\"");
    WriteUtf8Pieces(r.body, json.EscapedSink());
    json.Write("\",\"body_base64\":\"");
    WriteBase64Pieces(r.body, json.PlainSink());
    std::string rest = "\",\"codepage\":" + JsonString(CodePageName(r.codePage));
    rest += ",\"caption\":" + LocalJson(r.caption);
    rest += ",\"status_text\":" + LocalJson(r.statusText);
    rest += ",\"elapsed_ms\":" + std::to_string(r.elapsedMs);
    rest += ",\"server\":" + LocalJson(r.server);
    rest += ",\"date\":" + LocalJson(r.date);
    rest += ",\"headers\":" + LocalJson(r.headersText);
    rest += ",\"cookies\":" + LocalJson(r.cookieText);
    rest += ",\"referer\":" + LocalJson(r.refererText);
    rest += ",\"trace\":[";
    for (size_t i = 0; i < r.trace.size(); ++i) {
        if (i) rest += ',';
        rest += LocalJson(r.trace[i]);
    }
    rest += "],\"received\":" + std::string(r.received ? "true" : "false");
    rest += ",\"complete\":" + std::string(r.complete ? "true" : "false");
    rest += ",\"error\":" + ErrorJson(r);
    rest += ",\"exchanges\":[";
    for (size_t i = 0; i < r.exchanges.size(); ++i) {
        if (i) rest += ',';
        rest += ExchangeJson(r.exchanges[i]);
    }
    rest += "]}\n";
    json.Write(rest);
    return json.Ok() && std::fflush(out) == 0;
}

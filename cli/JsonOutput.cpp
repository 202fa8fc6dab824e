#include "JsonOutput.h"

#include "CodePage.h"

#include <cstdio>

std::string JsonString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out.push_back('"');
    for (char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string Base64(std::string_view bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], Alphabet[(n >> 6) & 63], Alphabet[n & 63]};
    }
    if (size_t rest = bytes.size() - i; rest > 0) {
        uint32_t n =
            uint32_t(uint8_t(bytes[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], rest == 2 ? Alphabet[(n >> 6) & 63] : '=', '='};
    }
    return out;
}

std::string ResultJson(const SubmissionResult& r) {
    auto text = [](const std::string& local) { return JsonString(LocalToUtf8(local)); };
    std::string trace = "[";
    for (size_t i = 0; i < r.trace.size(); ++i)
        trace += (i ? "," : "") + text(r.trace[i]);
    trace += "]";
    std::string json = "{";
    json += "\"body\":" + text(r.body);
    json += ",\"body_base64\":\"" + Base64(r.body) + "\"";
    json += ",\"codepage\":" + JsonString(CodePageName(r.codePage));
    json += ",\"caption\":" + text(r.caption);
    json += ",\"status_text\":" + text(r.statusText);
    json += ",\"elapsed_ms\":" + std::to_string(r.elapsedMs);
    json += ",\"server\":" + text(r.server);
    json += ",\"date\":" + text(r.date);
    json += ",\"headers\":" + text(r.headersText);
    json += ",\"cookies\":" + text(r.cookieText);
    json += ",\"referer\":" + text(r.refererText);
    json += ",\"trace\":" + trace;
    json += ",\"received\":" + std::string(r.received ? "true" : "false");
    json += "}";
    return json;
}

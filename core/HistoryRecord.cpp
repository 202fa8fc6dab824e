/*
 * Turns a submission's result, or a list of strings, into JSON text and back. Writing runs from
 * ResultToRecord through the ToJson helpers and reading from ResultFromRecord through the FromJson
 * ones; the two sides meet only in the key strings, which must match. Text fields may hold any
 * bytes while JSON strings must be UTF-8, so they pass through BytesToText and TextToBytes.
 * Reading starts from default values and overwrites those the record holds in the expected type.
 * MakeHistoryEntry sends its result through this round trip, so a field added to one side only is
 * missing from the entry at once.
 */
#include "core/HistoryRecord.h"

#include "core/TimingText.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <utility>

using nlohmann::json;

namespace {

// Each byte as the character of the same number (U+0000..U+00FF) in UTF-8.
std::string BytesToText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            text += c;
        } else {
            // The first byte takes the top two bits and the second the low six: E9 becomes C3 A9.
            // Text that was UTF-8 already is encoded again byte by byte, so it looks garbled in
            // the record but reads back exactly.
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// The reverse; a character above U+00FF, which BytesToText never writes, becomes "?".
std::string TextToBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            bytes += text[i];
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
            // C2 and C3 are the lead bytes of U+0080 to U+00FF. For C3 A9 this gives (3 << 6) | 29
            // = E9 in hexadecimal, and ++i consumes the second byte.
            bytes += static_cast<char>(((b & 0x03) << 6) | (static_cast<uint8_t>(text[++i]) & 0x3F));
        } else {
            bytes += '?';
            // Skips the rest of the character, so the three bytes E4 B8 AD yield one "?" instead
            // of three.
            while (i + 1 < text.size() && (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80)
                ++i;
        }
    }
    return bytes;
}

json Bytes(std::string_view bytes) {
    return BytesToText(bytes);
}

// The readers keep `into` as it is when the key is missing or holds another type, so that an
// older entry, or one a newer version wrote differently, still reads.
void Read(const json& object, const char* key, std::string& into) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) into = TextToBytes(it->get_ref<const std::string&>());
}

// Needs an overload of its own: the template below would accept a bool too, but looks for an
// integer and would pass over a stored true.
void Read(const json& object, const char* key, bool& into) {
    auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) into = it->get<bool>();
}

template <class Number> void Read(const json& object, const char* key, Number& into) {
    auto it = object.find(key);
    // True for signed and unsigned integers alike, but not for a number written as 12.0, which
    // leaves `into` alone.
    if (it != object.end() && it->is_number_integer()) into = it->get<Number>();
}

std::vector<std::string> StringsOf(const json& array) {
    std::vector<std::string> strings;
    // An item that is not a string is dropped and the later ones move up, so positions hold only
    // for lists written by StringList.
    for (const json& item : array)
        if (item.is_string()) strings.push_back(TextToBytes(item.get_ref<const std::string&>()));
    return strings;
}

void Read(const json& object, const char* key, std::vector<std::string>& into) {
    auto it = object.find(key);
    if (it != object.end() && it->is_array()) into = StringsOf(*it);
}

json TlsToJson(const TlsFacts& tls) {
    // Braces whose items are all pairs starting with a string become a JSON object; one item of
    // another shape would turn the whole into an array, which the readers ignore.
    return {{"protocol", Bytes(tls.protocol)}, {"cipher", Bytes(tls.cipher)},
            {"subject", Bytes(tls.subject)},   {"issuer", Bytes(tls.issuer)},
            {"expiry", Bytes(tls.expiry)},     {"validFrom", Bytes(tls.validFrom)},
            {"verified", tls.verified}};
}

TlsFacts TlsFromJson(const json& object) {
    TlsFacts tls;
    Read(object, "protocol", tls.protocol);
    Read(object, "cipher", tls.cipher);
    Read(object, "subject", tls.subject);
    Read(object, "issuer", tls.issuer);
    Read(object, "expiry", tls.expiry);
    Read(object, "validFrom", tls.validFrom);
    Read(object, "verified", tls.verified);
    return tls;
}

json TlsFailureToJson(const TlsFailure& failure) {
    // The check is stored as its enumerator's number, so renumbering TlsCheck would change the
    // meaning of entries already written.
    return {{"check", static_cast<int>(failure.check)}, {"detail", Bytes(failure.detail)}};
}

// A check this version does not know reads as none.
TlsFailure TlsFailureFromJson(const json& object, const char* key) {
    TlsFailure failure;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return failure;
    int check = 0;
    Read(*it, "check", check);
    // The range is tested on the int, before the cast. Certificate is the upper bound, so an
    // enumerator added after it reads as none until this line is changed too.
    if (check > 0 && check <= static_cast<int>(TlsCheck::Certificate))
        failure.check = static_cast<TlsCheck>(check);
    Read(*it, "detail", failure.detail);
    return failure;
}

// Microseconds under "timingsUs". Entries written before held whole milliseconds under "timings";
// those are still written, so that an older version reading this file shows its times right.
json TimingsToJson(const ExchangeTimings& t) {
    return {{"dns", t.dnsUs},
            {"connect", t.connectUs},
            {"tls", t.tlsUs},
            {"firstByte", t.firstByteUs},
            {"total", t.totalUs}};
}

json TimingsToMillisecondsJson(const ExchangeTimings& t) {
    return {{"dns", WholeMilliseconds(t.dnsUs)},
            {"connect", WholeMilliseconds(t.connectUs)},
            {"tls", WholeMilliseconds(t.tlsUs)},
            {"firstByte", WholeMilliseconds(t.firstByteUs)},
            {"total", WholeMilliseconds(t.totalUs)}};
}

// `perUnit` microseconds to each unit stored: 1, or 1000 for an entry that kept milliseconds.
ExchangeTimings TimingsFromJson(const json& object, int64_t perUnit) {
    ExchangeTimings t;
    for (auto [key, into] :
         {std::pair{"dns", &t.dnsUs}, std::pair{"connect", &t.connectUs}, std::pair{"tls", &t.tlsUs},
          std::pair{"firstByte", &t.firstByteUs}, std::pair{"total", &t.totalUs}}) {
        // Starting at -1 makes a missing key read as never reached. With perUnit 1000 a stored 12
        // becomes 12000; the limit is divided by perUnit because multiplying first could overflow.
        int64_t stored = -1;
        Read(object, key, stored);
        // Never reached stays -1; a count too large for the clock reads as never reached.
        *into = stored < 0 || stored > std::numeric_limits<int64_t>::max() / perUnit ? -1 : stored * perUnit;
    }
    return t;
}

ExchangeTimings TimingsOf(const json& hop) {
    // Entries can carry both forms; microseconds are tried first because the millisecond copy has
    // lost the fraction.
    if (auto us = hop.find("timingsUs"); us != hop.end() && us->is_object()) return TimingsFromJson(*us, 1);
    if (auto ms = hop.find("timings"); ms != hop.end() && ms->is_object()) return TimingsFromJson(*ms, 1000);
    return {};
}

// Every field of HttpExchange, one key each.
json ExchangeToJson(const HttpExchange& hop) {
    return {{"requestHead", Bytes(hop.requestHead)},
            {"requestBodyBytes", hop.requestBodyBytes},
            {"remote", Bytes(hop.remote)},
            {"tls", hop.tls ? TlsToJson(*hop.tls) : json(nullptr)},
            {"status", hop.status},
            {"responseHead", Bytes(hop.responseHead)},
            {"bodyBytes", hop.bodyBytes},
            {"timings", TimingsToMillisecondsJson(hop.timings)},
            {"timingsUs", TimingsToJson(hop.timings)},
            {"proxy", Bytes(hop.proxy)},
            {"tlsFailure", TlsFailureToJson(hop.tlsFailure)},
            {"contentEncoding", Bytes(hop.contentEncoding)},
            {"wireBytes", hop.wireBytes},
            {"contentDecoded", hop.contentDecoded}};
}

HttpExchange ExchangeFromJson(const json& object) {
    HttpExchange hop;
    Read(object, "requestHead", hop.requestHead);
    Read(object, "requestBodyBytes", hop.requestBodyBytes);
    Read(object, "remote", hop.remote);
    // A hop without TLS is stored with null here, which is no object, so hop.tls stays empty.
    if (auto tls = object.find("tls"); tls != object.end() && tls->is_object()) hop.tls = TlsFromJson(*tls);
    Read(object, "status", hop.status);
    Read(object, "responseHead", hop.responseHead);
    Read(object, "bodyBytes", hop.bodyBytes);
    hop.timings = TimingsOf(object);
    Read(object, "proxy", hop.proxy);
    hop.tlsFailure = TlsFailureFromJson(object, "tlsFailure");
    Read(object, "contentEncoding", hop.contentEncoding);
    // An entry from before content codings were undone: its body came as it was on the wire.
    hop.wireBytes = hop.bodyBytes;
    // bodyBytes must have been read by now, as it is the fallback: an entry with bodyBytes 5000
    // and no wireBytes ends with 5000 in both.
    Read(object, "wireBytes", hop.wireBytes);
    Read(object, "contentDecoded", hop.contentDecoded);
    return hop;
}

json DecodingToJson(const ContentDecoding& d) {
    return {{"encoding", Bytes(d.encoding)},
            {"undone", d.undone},
            {"unknown", Bytes(d.unknown)},
            {"error", static_cast<int>(d.error)},
            {"failedCoding", Bytes(d.failedCoding)},
            {"wireBytes", d.wireBytes},
            {"bodyBytes", d.bodyBytes}};
}

// An error this version does not know reads as damaged data: the body is as it came either way.
ContentDecoding DecodingFromJson(const json& object, const char* key) {
    ContentDecoding d;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return d;
    Read(*it, "encoding", d.encoding);
    Read(*it, "undone", d.undone);
    Read(*it, "unknown", d.unknown);
    int error = 0;
    Read(*it, "error", error);
    // Zero or a missing key keeps the default. TooLarge is matched exactly, and any other number,
    // a negative one included, becomes Damaged.
    if (error == static_cast<int>(ContentDecodeError::TooLarge))
        d.error = ContentDecodeError::TooLarge;
    else if (error != 0)
        d.error = ContentDecodeError::Damaged;
    Read(*it, "failedCoding", d.failedCoding);
    Read(*it, "wireBytes", d.wireBytes);
    Read(*it, "bodyBytes", d.bodyBytes);
    return d;
}

json StringList(const std::vector<std::string>& lines) {
    // Made an array explicitly, since a default json is null: an empty list would then be written
    // as null, which LinesFromRecord refuses.
    json list = json::array();
    for (const std::string& line : lines)
        list.push_back(Bytes(line));
    return list;
}

std::optional<json> ParseObjectOrArray(std::string_view record) {
    // The false makes a syntax error come back as a discarded value instead of an exception. Any
    // valid JSON gets through, a bare number too, so the callers test for the object or array they
    // need.
    json parsed = json::parse(record, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

} // namespace

// The record holds neither `body` nor `receivedBytes`, so its size does not grow with the page;
// MakeHistoryEntry adds the bytes afterwards through SetStoredBody.
std::string ResultToRecord(const SubmissionResult& r) {
    json exchanges = json::array();
    for (const HttpExchange& hop : r.exchanges)
        exchanges.push_back(ExchangeToJson(hop));
    const json record = {{"codePage", static_cast<int>(r.codePage)},
                         {"caption", Bytes(r.caption)},
                         {"statusText", Bytes(r.statusText)},
                         {"cookieBoxWritten", r.cookieBoxWritten},
                         {"cookieText", Bytes(r.cookieText)},
                         {"headersText", Bytes(r.headersText)},
                         {"refererText", Bytes(r.refererText)},
                         {"elapsedMs", r.elapsedMs},
                         {"server", Bytes(r.server)},
                         {"date", Bytes(r.date)},
                         {"trace", StringList(r.trace)},
                         {"received", r.received},
                         {"complete", r.complete},
                         {"errorCode", r.errorCode},
                         {"exchanges", std::move(exchanges)},
                         {"sessionOpenFailure", Bytes(r.sessionOpenFailure)},
                         {"refusedHeaders", StringList(r.refusedHeaders)},
                         {"redirectLimitReached", r.redirectLimitReached},
                         {"tlsFailure", TlsFailureToJson(r.tlsFailure)},
                         {"tlsNotVerified", r.tlsNotVerified},
                         {"contentDecoding", DecodingToJson(r.contentDecoding)},
                         {"charset", Bytes(r.charset)}};
    // dump throws on a string that is not valid UTF-8, so a text field added above has to go
    // through Bytes, directly or by a helper.
    return record.dump();
}

std::optional<SubmissionResult> ResultFromRecord(std::string_view text) {
    std::optional<json> record = ParseObjectOrArray(text);
    // Only the outer kind can make the read fail: "{}" is accepted and gives a result with its
    // defaults, while "[]" or broken text gives nullopt.
    if (!record || !record->is_object()) return std::nullopt;
    SubmissionResult r;
    int codePage = cpNone;
    Read(*record, "codePage", codePage);
    // Checked as an int before the cast. Anything outside cpNone to cpAuto becomes cpNone, for
    // which StoredBodyText returns the bytes unconverted.
    r.codePage = codePage >= cpNone && codePage <= cpAuto ? static_cast<TCodePage>(codePage) : cpNone;
    Read(*record, "caption", r.caption);
    Read(*record, "statusText", r.statusText);
    Read(*record, "cookieBoxWritten", r.cookieBoxWritten);
    Read(*record, "cookieText", r.cookieText);
    Read(*record, "headersText", r.headersText);
    Read(*record, "refererText", r.refererText);
    Read(*record, "elapsedMs", r.elapsedMs);
    Read(*record, "server", r.server);
    Read(*record, "date", r.date);
    Read(*record, "trace", r.trace);
    Read(*record, "received", r.received);
    Read(*record, "complete", r.complete);
    Read(*record, "errorCode", r.errorCode);
    // The hops keep their order, which matters because FinalStatus takes the status of the last
    // one. An element that is not an object is skipped.
    if (auto hops = record->find("exchanges"); hops != record->end() && hops->is_array())
        for (const json& hop : *hops)
            if (hop.is_object()) r.exchanges.push_back(ExchangeFromJson(hop));
    Read(*record, "sessionOpenFailure", r.sessionOpenFailure);
    Read(*record, "refusedHeaders", r.refusedHeaders);
    Read(*record, "redirectLimitReached", r.redirectLimitReached);
    r.tlsFailure = TlsFailureFromJson(*record, "tlsFailure");
    Read(*record, "tlsNotVerified", r.tlsNotVerified);
    r.contentDecoding = DecodingFromJson(*record, "contentDecoding");
    Read(*record, "charset", r.charset);
    return r;
}

std::string LinesToRecord(const std::vector<std::string>& lines) {
    // Line breaks and zero bytes inside a string are escaped, so the record is a single line and
    // such strings come back whole.
    return StringList(lines).dump();
}

std::optional<std::vector<std::string>> LinesFromRecord(std::string_view text) {
    std::optional<json> record = ParseObjectOrArray(text);
    // An empty array gives an empty list, which callers can tell from the nullopt of a record that
    // is no array.
    if (!record || !record->is_array()) return std::nullopt;
    return StringsOf(*record);
}

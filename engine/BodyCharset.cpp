#include "engine/BodyCharset.h"

#include "text/Ascii.h"
#include "text/MarkSplit.h"

#include <cstring>

namespace {

constexpr std::string_view CharsetMark = "charset=";
// The bytes after "charset=" that the code page rules read: a quote and "gb18030".
constexpr size_t LabelLookahead = 8;
// An XML declaration is looked for in the body's first bytes only; a real one is far shorter.
constexpr size_t MaxXmlDeclaration = 1024;
// What a label is made of: an XML encoding ends at its quote, but these bound it anyway.
constexpr std::string_view LabelPunctuation = "-_.:";

std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::optional<Charset> ByteOrderMark(std::string_view body) {
    if (body.substr(0, 3) == Utf8Bom) return Charset{cpUTF8, ""};
    if (body.substr(0, 2) == "\xFF\xFE") return Charset{cpNone, "UTF-16LE"};
    if (body.substr(0, 2) == "\xFE\xFF") return Charset{cpNone, "UTF-16BE"};
    return std::nullopt;
}

// The `encoding` of an XML declaration at the start of `body` ("<?xml version="1.0"
// encoding="Shift_JIS"?>"), when it has one.
std::optional<std::string_view> XmlEncoding(std::string_view body) {
    if (body.substr(0, 5) != "<?xml") return std::nullopt;
    std::string_view declaration = body.substr(0, std::min(body.find("?>"), MaxXmlDeclaration));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    declaration.remove_prefix(at + 8);
    declaration = TrimBlanks(declaration);
    if (declaration.empty() || declaration.front() != '=') return std::nullopt;
    declaration = TrimBlanks(declaration.substr(1));
    if (declaration.empty() || (declaration.front() != '"' && declaration.front() != '\''))
        return std::nullopt;
    const size_t close = declaration.find(declaration.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    return declaration.substr(1, close - 1);
}

// An XML declaration names a code page by the same rules as a charset label, or any set ICU knows.
Charset CharsetOfXmlEncoding(std::string_view label) {
    if (const TCodePage codePage = CodePageOfLabel(label); codePage != cpNone) return {codePage, ""};
    for (char c : label)
        if (!IsAsciiLetterOrDigit(static_cast<unsigned char>(c)) &&
            LabelPunctuation.find(c) == std::string_view::npos)
            return {};
    if (std::optional<std::string> name = IcuCharsetName(label)) return {cpNone, std::move(*name)};
    return {};
}

} // namespace

TCodePage CodePageOfLabel(std::string_view value) {
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) value.remove_prefix(1);
    for (std::string_view gbk : {"gbk", "gb2312", "gb18030", "x-gbk"})
        if (StartsWithNoCase(value, gbk)) return cpGBK;
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (StartsWithNoCase(value, utf8)) return cpUTF8;
    if (StartsWithNoCase(value, "big5")) return cpBig5;
    return cpNone;
}

std::optional<Charset> HeaderCharset(std::string_view responseHeaders) {
    const std::string contentType = Between(AsciiLower(responseHeaders), "\ncontent-type:", "\r");
    const size_t at = contentType.find(CharsetMark);
    if (at == std::string::npos) return std::nullopt;
    return Charset{CodePageOfLabel(std::string_view(contentType).substr(at + CharsetMark.size())), ""};
}

// The first "charset=" of the body, in any letter case, found by its "=", which has no letter
// case, so that memchr runs over the body rather than a loop over every byte: bodies can be very
// large and most hold no "charset=" at all. Each call goes on where the last left off.
std::optional<size_t> BodyCharsetSniffer::FindCharsetMark(std::string_view body) {
    constexpr size_t Name = CharsetMark.size() - 1;
    for (size_t from = std::max(searchedTo_, Name); from < body.size();) {
        const void* hit = std::memchr(body.data() + from, '=', body.size() - from);
        if (!hit) break;
        const auto equals = static_cast<size_t>(static_cast<const char*>(hit) - body.data());
        if (EqualsNoCase(body.substr(equals - Name, Name), CharsetMark.substr(0, Name))) {
            searchedTo_ = equals;
            return equals - Name;
        }
        from = equals + 1;
    }
    searchedTo_ = body.size();
    return std::nullopt;
}

std::optional<Charset> BodyCharsetSniffer::Look(std::string_view body, bool whole) {
    if (std::optional<Charset> marked = ByteOrderMark(body)) return marked;
    // Two bytes of a UTF-8 mark may still become one.
    if (!whole && body.size() < Utf8Bom.size() && Utf8Bom.substr(0, body.size()) == body) return std::nullopt;
    if (const std::optional<size_t> at = FindCharsetMark(body)) {
        const std::string_view label = body.substr(*at + CharsetMark.size());
        if (!whole && label.size() < LabelLookahead) return std::nullopt;
        // A "charset=" inside any other tag than a meta tag says nothing about the body.
        if (*at > 0) {
            const size_t tag = body.rfind('<', *at - 1);
            if (tag != std::string_view::npos && !StartsWithNoCase(body.substr(tag + 1), "meta"))
                return Charset{};
        }
        return Charset{CodePageOfLabel(label), ""};
    }
    if (!whole) return std::nullopt;
    if (const std::optional<std::string_view> encoding = XmlEncoding(body))
        return CharsetOfXmlEncoding(*encoding);
    return Charset{};
}

Charset DetectCharset(std::string_view responseHeaders, std::string_view body) {
    if (std::optional<Charset> declared = HeaderCharset(responseHeaders)) return *declared;
    BodyCharsetSniffer sniffer;
    return *sniffer.Look(body, true);
}

#include "text/Charset.h"

#include "text/Ascii.h"
#include "text/TextDecoder.h"

#include <unicode/ucnv.h>

namespace {

// The longest label taken: ICU's names are far shorter, and a label is text from a server.
constexpr size_t MaxLabelLength = 64;

} // namespace

std::optional<std::string> IcuCharsetName(std::string_view label) {
    if (label.empty() || label.size() > MaxLabelLength) return std::nullopt;
    // ICU also reads option strings ("ISO_2022,locale=ja") and falls back to the default
    // converter for some inputs: only plain names are taken.
    for (char c : label)
        if (!IsAsciiLetterOrDigit(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' &&
            c != ':')
            return std::nullopt;
    const std::string text(label);
    UErrorCode err = U_ZERO_ERROR;
    const char* converterName = ucnv_getAlias(text.c_str(), 0, &err);
    if (U_FAILURE(err) || !converterName) return std::nullopt;
    for (const char* standard : {"MIME", "IANA"}) {
        err = U_ZERO_ERROR;
        if (const char* name = ucnv_getStandardName(text.c_str(), standard, &err); U_SUCCESS(err) && name)
            return std::string(name);
    }
    return std::string(converterName);
}

std::optional<Charset> CharsetNamed(std::string_view name) {
    for (std::string_view gbk : {"gbk", "gb2312", "gb18030", "x-gbk"})
        if (EqualsNoCase(name, gbk)) return Charset{cpGBK, ""};
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (EqualsNoCase(name, utf8)) return Charset{cpUTF8, ""};
    if (EqualsNoCase(name, "big5")) return Charset{cpBig5, ""};
    if (std::optional<std::string> known = IcuCharsetName(name)) return Charset{cpNone, std::move(*known)};
    return std::nullopt;
}

std::string CharsetCaptionName(const Charset& charset) {
    return charset.name.empty() ? CodePageName(charset.codePage) : charset.name;
}

std::string CharsetToLocal(std::string_view text, const Charset& charset) {
    TextDecoder decoder(charset);
    if (!decoder.Converts()) return std::string(text);
    std::string local;
    decoder.Convert(text, true, local);
    return local;
}

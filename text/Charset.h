// The character set a body is read in: one of the three code pages, or any other set ICU knows,
// which is read into the local code page (GB18030 holds every Unicode character, so nothing is
// lost) with "?" for invalid bytes, as everywhere else.
#pragma once

#include "text/CodePage.h"

#include <optional>
#include <string>
#include <string_view>

struct Charset {
    TCodePage codePage = cpNone; // the code page, when `name` is empty
    std::string name;            // a set beyond the code pages, by its standard name ("Shift_JIS")

    bool operator==(const Charset&) const = default;
};

// The standard name of the set ICU knows by `label` in any spelling: its MIME name ("EUC-JP"),
// else its IANA name ("windows-1252"), else ICU's own; nothing when ICU knows no such set.
std::optional<std::string> IcuCharsetName(std::string_view label);

// The set a user names for reading a body (wendrop-cli --charset, the view's "decode as"): GBK,
// GB2312, GB18030 and x-gbk are the local code page (cpGBK), UTF-8 is cpUTF8, Big5 is cpBig5,
// in any letter case; any other name ICU knows is that set. Nothing for a name ICU does not know.
std::optional<Charset> CharsetNamed(std::string_view name);

// What a body's caption shows after "HTML-": the code page's name ("cpUTF8") or the set's.
std::string CharsetCaptionName(const Charset& charset);

// A whole text in `charset` as local text, as DecodeText does for the code pages.
std::string CharsetToLocal(std::string_view text, const Charset& charset);

// Conversions between the local code page (GB18030, the superset of GBK), UTF-8 and Big5.
// Every function takes bytes and returns new bytes; none fails, throws or drops a character:
// invalid source bytes and characters the target lacks become "?".
#pragma once

#include <string>
#include <string_view>

// Body encodings. The value names are shown to the user ("HTML-cpUTF8"), so they are fixed.
enum TCodePage : int { cpNone = 0, cpGBK = 1, cpUTF8 = 2, cpBig5 = 3, cpAuto = 4 };

// "cpNone", "cpGBK", "cpUTF8", "cpBig5", "cpAuto"; "" for a value outside the enumeration.
const char* CodePageName(TCodePage codePage);

// Text that arrived in `codePage`, as local text. cpUTF8 decodes leniently (see Utf8ToLocal),
// cpBig5 converts the whole text (a zero byte is kept, as everywhere in a body);
// cpNone, cpGBK, cpAuto and any other value return the bytes unchanged.
std::string DecodeText(std::string_view text, TCodePage codePage);

// Local text in `codePage`: cpUTF8 is LocalToUtf8, cpBig5 is LocalToBig5; the rest unchanged.
std::string EncodeText(std::string_view text, TCodePage codePage);

// Lenient UTF-8 decoding, for response bodies: each invalid sequence becomes one "?".
std::string Utf8ToLocal(std::string_view utf8);

// Strict UTF-8 decoding, for the "UTF8Decode" command: false (and `local` empty) unless the
// whole text is well-formed UTF-8 (no overlongs, surrogates, truncation or values past U+10FFFF).
bool Utf8ToLocalStrict(std::string_view utf8, std::string& local);

// Standard UTF-8 of local text; an invalid local byte sequence becomes "?".
std::string LocalToUtf8(std::string_view local);

// Local text to Big5 (Microsoft's code page 950 table) and back, whole text, "?" substitutes.
std::string LocalToBig5(std::string_view local);
std::string Big5ToLocal(std::string_view big5);

// Writes the UTF-8 bytes of one code point (below U+110000) at `out`; returns how many (1 to 4).
inline size_t WriteUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | cp >> 12);
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | cp >> 18);
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void AppendUtf8(std::string& text, char32_t cp) {
    char bytes[4];
    text.append(bytes, WriteUtf8(bytes, cp));
}

// True when `utf8` is well-formed UTF-8.
bool IsValidUtf8(std::string_view utf8);

// Number of UTF-16 code units the local text stands for (a four-byte character outside the
// Basic Multilingual Plane counts two; an invalid byte counts one).
size_t Utf16Length(std::string_view local);

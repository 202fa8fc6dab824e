// Conversions between the local code page (GB18030, the superset of GBK), UTF-8 and Big5.
// Every function takes bytes and returns new bytes; none fails, throws or drops a character:
// invalid source bytes and characters the target lacks become "?".
#pragma once

#include "text/Utf8.h"

#include <string>
#include <string_view>

// ICU's names of the local code page and of Big5: Microsoft's Big5 table, since ICU's "cp950" is
// IBM's, with another substitute and no euro sign.
inline constexpr const char* LocalConverterName = "gb18030";
inline constexpr const char* Big5ConverterName = "windows-950-2000";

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

// Standard UTF-8 of local text; an invalid local byte sequence becomes "?", except that the
// byte 0x80 alone is the euro sign, as code page 936 reads it (see EuroByte).
std::string LocalToUtf8(std::string_view local);

// Local text to Big5 (Microsoft's code page 950 table) and back, whole text, "?" substitutes;
// local text is read as by LocalToUtf8.
std::string LocalToBig5(std::string_view local);
std::string Big5ToLocal(std::string_view big5);

// Local (GBK) text to Big5 and back. The input ends at its first zero byte.
std::string GBKToBIG5(std::string_view text);
std::string BIG5ToGBK(std::string_view text);

// Number of UTF-16 code units the local text stands for (a four-byte character outside the
// Basic Multilingual Plane counts two; a byte that starts no character counts one).
size_t Utf16Length(std::string_view local);

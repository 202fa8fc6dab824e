// The response view's text encoding. The view (QScintilla in UTF-8 mode) can only hold Unicode,
// but a body must keep every byte: a body shown with auto-decoding off has to decode later by
// hand. So each valid local (GB18030) character becomes its UTF-8, and every byte that is not
// part of one becomes the code point U+10FE00 + byte, which the view shows as "xNN". A zero
// byte is escaped too, and so are the bytes of a valid sequence for U+10FE00..U+10FEFF itself,
// so that reading back never confuses a real character with an escaped byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// First of the 256 code points that stand for single bytes (U+10FE00 + byte). Not U+10FF00:
// Scintilla treats U+xFFFE and U+xFFFF as invalid, which would break the bytes FE and FF.
inline constexpr char32_t ViewByteBase = 0x10FE00;

// Local text as the UTF-8 the view holds. FromViewUtf8(ToViewUtf8(x)) == x for every x.
std::string ToViewUtf8(std::string_view local);

// The same, appended to `out`. Text cut where a character ends converts in pieces as it does
// whole (a zero byte, CR and LF always end one).
void AppendViewUtf8(std::string_view local, std::string& out);

// The view's UTF-8 back to local bytes: U+10FE00 + b is the byte b, every other character its
// GB18030 bytes. Invalid UTF-8 (which the view never holds) becomes "?".
std::string FromViewUtf8(std::string_view utf8);

// What the view shows for the escaped byte `byte` (U+10FE00 + byte): "xNN" in upper-case hex,
// and for 0x80 the euro sign, which code page 936 reads there. The byte itself stays escaped,
// so a body holding 0x80 still reads back as 0x80, and one holding A2 E3 (the euro sign in
// GB18030) as A2 E3.
std::string ViewByteRepresentation(uint8_t byte);

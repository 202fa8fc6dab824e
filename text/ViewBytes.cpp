#include "text/ViewBytes.h"

#include "text/CodePage.h"
#include "text/FastCodec.h"
#include "text/Gb18030.h"
#include "text/Hex.h"
#include "text/HugePages.h"
#include "text/IcuConverter.h"
#include "text/Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cstdint>

namespace {

// While decoding, a byte that is no valid character comes out of ICU as a lone trail surrogate
// U+DC00 + byte. Valid GB18030 never decodes to a lone surrogate, so the two cannot be confused
// before the UTF-16 is turned into the view's UTF-8.
constexpr char16_t EscapeSurrogate = 0xDC00;

void ToUnicodeEscapeBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                          UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return; // reset, close and clone need nothing
    *err = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*err); ++i) {
        UChar unit = static_cast<UChar>(EscapeSurrogate + static_cast<uint8_t>(codeUnits[i]));
        ucnv_cbToUWriteUChars(args, &unit, 1, 0, err);
    }
}

// The local decoder whose invalid bytes come out escaped (see ToUnicodeEscapeBytes).
class EscapingDecoder {
  public:
    EscapingDecoder() : converter_("gb18030") {
        UErrorCode err = U_ZERO_ERROR;
        if (converter_.get())
            ucnv_setToUCallBack(converter_.get(), ToUnicodeEscapeBytes, nullptr, nullptr, nullptr, &err);
    }
    UConverter* get() const { return converter_.get(); }

  private:
    IcuConverter converter_;
};

void AppendEscapedByte(std::string& out, uint8_t byte) {
    AppendUtf8(out, ViewByteBase + byte);
}

bool IsEscapeCodePoint(char32_t cp) {
    return cp >= ViewByteBase && cp <= ViewByteBase + 0xFF;
}

void AppendEscapedGb18030(std::string& out, char32_t supplementary) {
    char bytes[4];
    WriteGb18030Supplementary(bytes, supplementary);
    for (char b : bytes)
        AppendEscapedByte(out, static_cast<uint8_t>(b));
}

// Turns decoded UTF-16 into the view's UTF-8. `pendingLead` carries a lead surrogate whose
// trail is in the next piece.
void AppendUnitsAsViewUtf8(std::string& out, const UChar* units, size_t count, char16_t& pendingLead) {
    for (size_t i = 0; i < count; ++i) {
        char16_t u = units[i];
        if (pendingLead) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(pendingLead) - 0xD800) << 10) + (u - 0xDC00);
            pendingLead = 0;
            if (IsEscapeCodePoint(cp))
                AppendEscapedGb18030(out, cp);
            else
                AppendUtf8(out, cp);
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            pendingLead = u;
        } else if (u >= 0xDC00 && u <= 0xDCFF) {
            AppendEscapedByte(out, static_cast<uint8_t>(u - EscapeSurrogate));
        } else if (u == 0) {
            AppendEscapedByte(out, 0); // the view must never see a NUL character
        } else {
            AppendUtf8(out, u);
        }
    }
}

// What ICU decodes at a time where the tables stop, before they are tried again: a body with an
// odd byte here and there is still decoded by the tables nearly all the way.
constexpr size_t IcuStretch = 256;
// What the tables take at a time: the output's room is cleared before it is written, and a piece
// at a time it is still in the cache when the characters come.
constexpr size_t FastPiece = 1024 * 1024;

// Decodes through ICU from the start of `local` until the converter holds no partial character
// after a stretch, or to the end; returns how many bytes were taken. Text after that point decodes
// the same on its own, so the tables can take it up again.
size_t AppendIcuStretch(UConverter* cnv, std::string_view local, std::string& out) {
    ucnv_resetToUnicode(cnv);
    // A stretch's units and what the converter held back; should more come, the loop below takes
    // them a buffer at a time.
    std::array<UChar, IcuStretch + 64> buffer;
    char16_t pendingLead = 0;
    const char* src = local.data();
    const char* end = local.data() + local.size();
    while (true) {
        const size_t stretch =
            static_cast<size_t>(end - src) > IcuStretch ? IcuStretch : static_cast<size_t>(end - src);
        const char* pieceEnd = src + stretch;
        const bool flush = pieceEnd == end;
        UErrorCode err = U_ZERO_ERROR;
        do {
            err = U_ZERO_ERROR;
            UChar* target = buffer.data();
            ucnv_toUnicode(cnv, &target, buffer.data() + buffer.size(), &src, pieceEnd, nullptr, flush, &err);
            AppendUnitsAsViewUtf8(out, buffer.data(), static_cast<size_t>(target - buffer.data()),
                                  pendingLead);
        } while (err == U_BUFFER_OVERFLOW_ERROR);
        if (flush || (ucnv_toUCountPending(cnv, &err) == 0 && pendingLead == 0)) break;
    }
    return static_cast<size_t>(src - local.data());
}

} // namespace

std::string ToViewUtf8(std::string_view local) {
    std::string out;
    ReserveLarge(out, local.size() + local.size() / 2);
    AppendViewUtf8(local, out);
    return out;
}

void AppendViewUtf8(std::string_view local, std::string& out) {
    if (local.empty()) return;
    thread_local EscapingDecoder decoder;
    UConverter* cnv = decoder.get();
    if (!cnv) return;
    // Valid text, nearly all of any body, goes through the tables; ICU decodes what they leave,
    // and decides how invalid bytes are read.
    while (!local.empty()) {
        const std::string_view piece = local.substr(0, FastPiece);
        const size_t taken = AppendFastLocalToViewUtf8(piece, out);
        local.remove_prefix(taken);
        if (taken < piece.size()) local.remove_prefix(AppendIcuStretch(cnv, local, out));
    }
}

std::string FromViewUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // U+10FE00..U+10FEFF in UTF-8 is F4 8F B8..BB 80..BF; everything between two escapes is
    // converted as one run.
    size_t runStart = 0;
    auto flushRun = [&](size_t runEnd) {
        if (runEnd > runStart) out += Utf8ToLocal(utf8.substr(runStart, runEnd - runStart));
    };
    for (size_t i = utf8.find('\xF4'); i != std::string_view::npos && i + 3 < utf8.size();
         i = utf8.find('\xF4', i)) {
        auto b = [&](size_t k) { return static_cast<uint8_t>(utf8[i + k]); };
        if (b(1) == 0x8F && b(2) >= 0xB8 && b(2) <= 0xBB && b(3) >= 0x80 && b(3) <= 0xBF) {
            flushRun(i);
            out.push_back(static_cast<char>(((b(2) - 0xB8) << 6) | (b(3) - 0x80)));
            i += 4;
            runStart = i;
        } else {
            ++i;
        }
    }
    flushRun(utf8.size());
    return out;
}

std::string ViewByteRepresentation(uint8_t byte) {
    std::string shown;
    if (byte == EuroByte) {
        AppendUtf8(shown, EuroSign);
    } else {
        shown = {'x', UpperHexDigit(byte >> 4), UpperHexDigit(byte)};
    }
    return shown;
}

#include "CodePage.h"

#include "FastCodec.h"
#include "IcuConverter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* LocalConverterName = "gb18030";
// Microsoft's Big5 table; ICU's "cp950" is IBM's, with another substitute and no euro sign.
constexpr const char* Big5ConverterName = "windows-950-2000";
constexpr const char* Utf8ConverterName = "utf-8";

// Invalid or unmappable source bytes become one "?" each time ICU reports them
// (once per maximal invalid subsequence), never U+FFFD.
void ToUnicodeQuestionMark(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    static const UChar questionMark = u'?';
    ucnv_cbToUWriteUChars(args, &questionMark, 1, 0, err);
}

// A character the target lacks becomes the substitute "?". ICU's own callback would silently
// drop default-ignorable characters (soft hyphen, zero-width space, BOM, ...); this one never does.
void FromUnicodeSubstitute(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                           UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, err);
}

// An ICU converter with the substitution rules above, opened once per thread.
class Converter {
  public:
    explicit Converter(const char* name) : converter_(name) {
        UConverter* c = converter_.get();
        if (!c) return;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_setSubstChars(c, "?", 1, &err);
        err = U_ZERO_ERROR;
        ucnv_setToUCallBack(c, ToUnicodeQuestionMark, nullptr, nullptr, nullptr, &err);
        err = U_ZERO_ERROR;
        ucnv_setFromUCallBack(c, FromUnicodeSubstitute, nullptr, nullptr, nullptr, &err);
    }
    UConverter* get() const { return converter_.get(); }

  private:
    IcuConverter converter_;
};

UConverter* LocalConverter() {
    thread_local Converter converter(LocalConverterName);
    return converter.get();
}
UConverter* Big5Converter() {
    thread_local Converter converter(Big5ConverterName);
    return converter.get();
}
UConverter* Utf8Converter() {
    thread_local Converter converter(Utf8ConverterName);
    return converter.get();
}

// The pivot buffer bounds the UTF-16 held between the two converters; the output grows as needed.
constexpr size_t PivotChars = 16 * 1024;

// Converts the whole of `source` from one converter's encoding to the other's.
std::string Convert(std::string_view source, UConverter* from, UConverter* to) {
    std::string out;
    if (source.empty() || !from || !to) return std::string(source);
    // Most conversions here keep the length or shrink it; growth is handled below.
    out.resize(source.size() + source.size() / 4 + 16);
    char* target = out.data();
    const char* src = source.data();
    const char* srcLimit = source.data() + source.size();
    std::array<UChar, PivotChars> pivot;
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    bool reset = true;
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &src, srcLimit, pivot.data(), &pivotSource,
                       &pivotTarget, pivot.data() + pivot.size(), reset, true, &err);
        reset = false;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            size_t used = static_cast<size_t>(target - out.data());
            out.resize(out.size() * 2);
            target = out.data() + used;
            continue;
        }
        break; // with the substituting callbacks nothing else can fail on well-formed buffers
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b = byte(i);
    if (b < 0x80) return 1;
    size_t left = s.size() - i;
    auto cont = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
        uint8_t c = byte(i + 1);
        if (b == 0xE0 && c < 0xA0) return 0; // overlong
        if (b == 0xED && c > 0x9F) return 0; // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        uint8_t c = byte(i + 1);
        if (b == 0xF0 && c < 0x90) return 0; // overlong
        if (b == 0xF4 && c > 0x8F) return 0; // past U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

const char* CodePageName(TCodePage codePage) {
    switch (codePage) {
    case cpNone:
        return "cpNone";
    case cpGBK:
        return "cpGBK";
    case cpUTF8:
        return "cpUTF8";
    case cpBig5:
        return "cpBig5";
    case cpAuto:
        return "cpAuto";
    }
    return "";
}

std::string DecodeText(std::string_view text, TCodePage codePage) {
    switch (codePage) {
    case cpUTF8:
        return Utf8ToLocal(text);
    case cpBig5:
        return Big5ToLocal(text);
    default:
        return std::string(text);
    }
}

std::string EncodeText(std::string_view text, TCodePage codePage) {
    switch (codePage) {
    case cpUTF8:
        return LocalToUtf8(text);
    case cpBig5:
        return LocalToBig5(text);
    default:
        return std::string(text);
    }
}

// Well-formed text takes the table-driven path; anything else goes through ICU as a whole, so the
// substitution of invalid input is ICU's.
std::string Utf8ToLocal(std::string_view utf8) {
    std::string local;
    if (FastUtf8ToLocal(utf8, local)) return local;
    return Convert(utf8, Utf8Converter(), LocalConverter());
}

bool IsValidUtf8(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        // ASCII runs are by far the most common; skip them eight bytes at a time.
        while (i + 8 <= utf8.size()) {
            uint64_t word;
            std::memcpy(&word, utf8.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= utf8.size()) break;
        size_t n = Utf8SequenceLength(utf8, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool Utf8ToLocalStrict(std::string_view utf8, std::string& local) {
    if (!IsValidUtf8(utf8)) {
        local.clear();
        return false;
    }
    local = Utf8ToLocal(utf8);
    return true;
}

std::string LocalToUtf8(std::string_view local) {
    std::string utf8;
    if (FastLocalToUtf8(local, utf8)) return utf8;
    return Convert(local, LocalConverter(), Utf8Converter());
}

std::string LocalToBig5(std::string_view local) {
    std::string big5;
    if (FastLocalToBig5(local, big5)) return big5;
    return Convert(local, LocalConverter(), Big5Converter());
}

std::string Big5ToLocal(std::string_view big5) {
    return Convert(big5, Big5Converter(), LocalConverter());
}

size_t Utf16Length(std::string_view local) {
    const auto* p = reinterpret_cast<const uint8_t*>(local.data());
    size_t n = local.size(), units = 0;
    for (size_t i = 0; i < n; ++units) {
        uint8_t b = p[i];
        bool lead = b >= 0x81 && b <= 0xFE;
        if (lead && i + 3 < n && p[i + 1] >= 0x30 && p[i + 1] <= 0x39 && p[i + 2] >= 0x81 &&
            p[i + 2] <= 0xFE && p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
            if (b >= 0x90) ++units; // four-byte codes from 90 30 81 30 on are supplementary characters
            i += 4;
        } else if (lead && i + 1 < n && p[i + 1] >= 0x40 && p[i + 1] != 0x7F && p[i + 1] <= 0xFE) {
            i += 2;
        } else {
            i += 1;
        }
    }
    return units;
}

#include "text/CodePage.h"

#include "text/Ascii.h"
#include "text/FastCodec.h"
#include "text/Gb18030.h"
#include "text/IcuConverter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cstdint>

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

// Reading local text: as ToUnicodeQuestionMark, but the byte 0x80 alone is the euro sign, as
// code page 936 has it. ICU reports that byte as an invalid sequence of its own.
void LocalToUnicode(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                    UConverterCallbackReason reason, UErrorCode* err) {
    if (reason == UCNV_ILLEGAL && length == 1 && static_cast<uint8_t>(codeUnits[0]) == EuroByte) {
        *err = U_ZERO_ERROR;
        static const UChar euro = static_cast<UChar>(EuroSign);
        ucnv_cbToUWriteUChars(args, &euro, 1, 0, err);
        return;
    }
    ToUnicodeQuestionMark(context, args, codeUnits, length, reason, err);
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
    explicit Converter(const char* name, UConverterToUCallback toUnicode = ToUnicodeQuestionMark)
        : converter_(name) {
        UConverter* c = converter_.get();
        if (!c) return;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_setSubstChars(c, "?", 1, &err);
        err = U_ZERO_ERROR;
        ucnv_setToUCallBack(c, toUnicode, nullptr, nullptr, nullptr, &err);
        err = U_ZERO_ERROR;
        ucnv_setFromUCallBack(c, FromUnicodeSubstitute, nullptr, nullptr, nullptr, &err);
    }
    UConverter* get() const { return converter_.get(); }

  private:
    IcuConverter converter_;
};

UConverter* LocalConverter() {
    thread_local Converter converter(LocalConverterName, LocalToUnicode);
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
    const size_t n = local.size();
    size_t units = 0;
    for (size_t i = 0; i < n; ++units) {
        const size_t length = Gb18030Step(p + i, n - i);
        if (length == 4 &&
            Gb18030FourByteIndex(p[i], p[i + 1], p[i + 2], p[i + 3]) >= Gb18030SupplementaryStart)
            ++units; // a character past U+FFFF takes a surrogate pair
        i += length;
    }
    return units;
}

std::string GBKToBIG5(std::string_view text) {
    return LocalToBig5(UpToFirstZero(text));
}

std::string BIG5ToGBK(std::string_view text) {
    return Big5ToLocal(UpToFirstZero(text));
}

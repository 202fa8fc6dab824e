#include "text/CodePage.h"

#include "text/Ascii.h"
#include "text/FastCodec.h"
#include "text/Gb18030.h"
#include "text/IcuConverter.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>

namespace {

constexpr const char* Utf8ConverterName = "utf-8";

// Opened once per thread.
UConverter* LocalConverter() {
    thread_local SubstitutingConverter converter(LocalConverterName, SourceText::Local);
    return converter.get();
}
UConverter* Big5Converter() {
    thread_local SubstitutingConverter converter(Big5ConverterName);
    return converter.get();
}
UConverter* Utf8Converter() {
    thread_local SubstitutingConverter converter(Utf8ConverterName);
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

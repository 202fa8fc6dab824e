#include "text/TextDecoder.h"

#include "text/CodePage.h"
#include "text/FastCodec.h"
#include "text/Utf8.h"

#include <unicode/ucnv.h>

namespace {

// The UTF-16 held between the two converters of a stream.
constexpr size_t PivotChars = 16 * 1024;

} // namespace

// Two converters fed piece by piece: ICU keeps a character cut off at a piece's end, and the
// UTF-16 between the converters, for the next piece.
class TextDecoder::IcuStream {
  public:
    explicit IcuStream(const char* from)
        : from_(from, SourceText::Any), to_(LocalConverterName, SourceText::Local) {}
    bool Open() const { return from_.get() && to_.get(); }

    void Convert(std::string_view bytes, bool last, std::string& local) {
        const char* source = bytes.data();
        const char* sourceEnd = source + bytes.size();
        size_t used = local.size();
        // Most sets take no more local bytes than source bytes; growth is handled below.
        local.resize(used + bytes.size() + bytes.size() / 4 + 16);
        for (;;) {
            char* target = local.data() + used;
            UErrorCode err = U_ZERO_ERROR;
            ucnv_convertEx(to_.get(), from_.get(), &target, local.data() + local.size(), &source, sourceEnd,
                           pivot_.data(), &pivotSource_, &pivotTarget_, pivot_.data() + pivot_.size(), reset_,
                           last, &err);
            reset_ = false;
            used = static_cast<size_t>(target - local.data());
            if (err != U_BUFFER_OVERFLOW_ERROR) break; // the substituting callbacks let nothing else fail
            local.resize(local.size() + bytes.size() + 64);
        }
        local.resize(used);
    }

  private:
    SubstitutingConverter from_, to_;
    std::array<UChar, PivotChars> pivot_;
    UChar* pivotSource_ = pivot_.data();
    UChar* pivotTarget_ = pivot_.data();
    bool reset_ = true;
};

TextDecoder::TextDecoder(const Charset& charset) {
    const char* icuName = nullptr;
    if (!charset.name.empty())
        icuName = charset.name.c_str();
    else if (charset.codePage == cpUTF8)
        kind_ = Kind::Utf8;
    else if (charset.codePage == cpBig5)
        icuName = Big5ConverterName;
    if (!icuName) return;
    icu_ = std::make_unique<IcuStream>(icuName);
    // A set ICU cannot open leaves the bytes as they are, as an unknown charset does.
    kind_ = icu_->Open() ? Kind::Icu : Kind::AsItIs;
}

TextDecoder::~TextDecoder() = default;

size_t TextDecoder::Convert(std::string_view bytes, bool last, std::string& local) {
    switch (kind_) {
    case Kind::Utf8:
        return ConvertUtf8(bytes, last, local);
    case Kind::Icu:
        icu_->Convert(bytes, last, local);
        return bytes.size();
    case Kind::AsItIs:
        break;
    }
    local.append(bytes);
    return bytes.size();
}

// Each piece goes the table-driven way when it is well-formed and through ICU otherwise, as
// Utf8ToLocal does with a whole text; cut where no character is open, both give the same bytes.
size_t TextDecoder::ConvertUtf8(std::string_view bytes, bool last, std::string& local) {
    const size_t cut = last ? bytes.size() : Utf8SafeCut(bytes);
    const std::string_view piece = bytes.substr(0, cut);
    if (!AppendFastUtf8ToLocal(piece, local)) {
        // The tables take only well-formed text; ICU may still find these bytes well-formed, but
        // checking costs more than the shortcut saves.
        wellFormedUtf8_ = false;
        local += Utf8ToLocal(piece);
    }
    return cut;
}

size_t Utf8SafeCut(std::string_view utf8) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t n = utf8.size();
    // A character ends at `end` when its lead byte stands up to four bytes before and the bytes
    // between make it whole.
    for (size_t end = n; end > 0 && n - end < 4; --end) {
        for (size_t length = 1; length <= 4 && length <= end; ++length) {
            if ((p[end - length] & 0xC0) == 0x80) continue; // a continuation byte: look further back
            char32_t cp;
            if (DecodeUtf8Char(p + end - length, length, cp) == length) return end;
            break;
        }
    }
    // Invalid text: an ASCII byte closes whatever came before it.
    for (size_t i = n; i > 0; --i)
        if (p[i - 1] < 0x80) return i;
    return 0;
}

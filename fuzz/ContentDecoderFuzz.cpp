// The content decoder with random and mutated streams of each coding and of stacked pairs: it
// never crashes, never grows past its limits, and gives the same result fed whole or in pieces.
// The first input byte picks the codings (two bits each, a third coding when bit 4 is set) and
// the piece size; the rest is the stream.
#include "FuzzCheck.h"
#include "engine/ContentDecoder.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Smaller than the program's limits, so that each run stays short; the rules are the same.
constexpr DecodeLimits Limits{1 << 20, 1000, 64 * 1024};

struct Result {
    std::string bytes;
    bool ok = true;
    ContentDecodeError error = ContentDecodeError::None;
    ContentCoding failed = ContentCoding::Gzip;
};

Result Decode(const std::vector<ContentCoding>& codings, std::string_view wire, size_t piece) {
    ContentDecoder decoder(codings, Limits);
    Result r;
    for (size_t at = 0; at < wire.size() && r.ok; at += piece)
        r.ok = decoder.Add(wire.substr(at, piece), r.bytes);
    r.ok = r.ok && decoder.Finish(r.bytes);
    r.error = decoder.Error();
    r.failed = decoder.FailedCoding();
    // Never past the limits, whatever came.
    FUZZ_CHECK(r.bytes.size() <= Limits.maxBytes);
    FUZZ_CHECK(r.bytes.size() <= Limits.ratioFloor || r.bytes.size() <= Limits.maxRatio * wire.size());
    FUZZ_CHECK(r.ok == (r.error == ContentDecodeError::None));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<ContentCoding> codings{static_cast<ContentCoding>(pick & 3)};
    if (pick & 0x10) codings.push_back(static_cast<ContentCoding>((pick >> 2) & 3));
    const size_t piece = 1 + (pick >> 5) * 37;

    const Result whole = Decode(codings, wire, wire.size() + 1);
    const Result pieces = Decode(codings, wire, piece);
    // Where a bomb is stopped depends on how much wire each decoder had taken by then; whether the
    // stream is whole or damaged is the stream's own.
    if (whole.error == ContentDecodeError::TooLarge || pieces.error == ContentDecodeError::TooLarge) return 0;
    FUZZ_CHECK(whole.ok == pieces.ok);
    FUZZ_CHECK(whole.error == pieces.error);
    if (whole.ok) FUZZ_CHECK(whole.bytes == pieces.bytes);
    // With two codings both damaged, which one is seen first depends on how far each got.
    if (!whole.ok && codings.size() == 1) FUZZ_CHECK(whole.failed == pieces.failed);
    return 0;
}

// The content decoder on its own: every coding and stacks of them, fed whole or in pieces,
// damaged data, and the limits that stop a decompression bomb.
#include "engine/ContentDecoder.h"
#include "support/Compress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace tc = testing_compress;

namespace {

// Text that compresses as pages do, neither trivially nor not at all.
std::string PageText(size_t size) {
    // The generator starts from a fixed seed and wraps at 32 bits, so each run gets the same text.
    // The markup repeats while the numbers vary, which gives the compressors something to find but
    // not everything.
    std::string text;
    uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245 + 12345;
        text += "<p class=\"w" + std::to_string(state % 97) + "\">\xE4\xB8\xAD\xE6\x96\x87 " +
                std::to_string(state >> 8) + "</p>\n";
    }
    // The last line usually runs past `size`; cutting it may split a tag or a character, which
    // does not matter to a decoder that works on bytes.
    text.resize(size);
    return text;
}

// Bytes that hardly compress.
std::string Noise(size_t size) {
    std::string bytes(size, '\0');
    // The seed must not be zero: shifts and exclusive-ors would keep a zero state at zero, and the
    // noise would turn into bytes that compress to almost nothing.
    uint64_t state = 88172645463325252ull;
    for (char& c : bytes) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
    }
    return bytes;
}

// `bytes` keeps what came out before a failure, which the bomb test measures. `failed` has a
// meaning only when `ok` is false.
struct Decoded {
    std::string bytes;
    bool ok = false;
    ContentDecodeError error = ContentDecodeError::None;
    ContentCoding failed = ContentCoding::Gzip;
};

// `wire` given to a decoder in pieces of `piece` bytes (0: all at once), then its end.
Decoded Decode(const std::string& encoding, std::string_view wire, size_t piece = 0,
               DecodeLimits limits = {}) {
    // Only the codings are taken from the parsed list, so `encoding` must hold known names: one
    // unknown name empties the list and the wire would go undecoded.
    ContentDecoder decoder(ParseContentEncoding(encoding).codings, limits);
    Decoded d;
    d.ok = true;
    const size_t step = piece == 0 ? std::max<size_t>(wire.size(), 1) : piece;
    // substr shortens the last piece: ten bytes in pieces of three go in as 3, 3, 3 and 1. An
    // empty wire never reaches Add, only Finish.
    for (size_t at = 0; at < wire.size() && d.ok; at += step)
        d.ok = decoder.Add(wire.substr(at, step), d.bytes);
    // Finish runs only when each Add succeeded. It is what finds a stream that was cut short,
    // since until then more bytes could still have followed.
    d.ok = d.ok && decoder.Finish(d.bytes);
    d.error = decoder.Error();
    d.failed = decoder.FailedCoding();
    return d;
}

// The header value paired with the function that makes matching wire bytes. "deflate" is listed
// twice below because it must be read both with the zlib wrapper and raw.
struct Coded {
    const char* encoding;
    std::function<std::string(std::string_view)> encode;
};

// "gzip, br" means gzip was applied first, then br: the wire is br of gzip of the page.
const Coded Codings[] = {
    {"gzip", [](std::string_view d) { return tc::Gzip(d); }},
    {"x-gzip", [](std::string_view d) { return tc::Gzip(d); }},
    {"deflate", [](std::string_view d) { return tc::Zlib(d); }},
    {"deflate", [](std::string_view d) { return tc::RawDeflate(d); }},
    {"br", [](std::string_view d) { return tc::Brotli(d); }},
    {"zstd", [](std::string_view d) { return tc::Zstd(d); }},
    {"gzip, br", [](std::string_view d) { return tc::Brotli(tc::Gzip(d)); }},
    {"br, zstd", [](std::string_view d) { return tc::Zstd(tc::Brotli(d)); }},
    {"identity, deflate, gzip", [](std::string_view d) { return tc::Gzip(tc::RawDeflate(d)); }},
};

TEST(ContentDecoder, EveryCodingAndStackComesBackByteForByteInAnyPieces) {
    const std::string page = PageText(100 * 1024);
    for (const Coded& c : Codings) {
        const std::string wire = c.encode(page);
        // Pieces of one byte put a boundary at each place a header, block or trailer can be cut;
        // the larger sizes let one piece span several of them.
        for (size_t piece : {0u, 1u, 7u, 4096u, 65537u}) {
            const Decoded d = Decode(c.encoding, wire, piece);
            EXPECT_TRUE(d.ok) << c.encoding << " in pieces of " << piece;
            EXPECT_TRUE(d.bytes == page) << c.encoding << " in pieces of " << piece;
        }
    }
}

TEST(ContentDecoder, GzipMembersAndZstdFramesFollowOneAnother) {
    // Pieces of three bytes let the end of one member and the start of the next be fed separately
    // or together. Gzip and zstd allow streams in a row, whereas bytes after a zlib or br stream
    // count as damage.
    const Decoded gzip = Decode("gzip", tc::Gzip("first ") + tc::Gzip("second"), 3);
    EXPECT_TRUE(gzip.ok);
    EXPECT_EQ(gzip.bytes, "first second");
    const Decoded zstd = Decode("zstd", tc::Zstd("first ") + tc::Zstd("second"), 3);
    EXPECT_TRUE(zstd.ok);
    EXPECT_EQ(zstd.bytes, "first second");
}

TEST(ContentDecoder, AnEmptyBodyIsNoDamagedStream) {
    // No piece is ever added, so Finish has to tell a stream that never began, which is fine, from
    // one that stopped midway, which is damaged.
    for (const char* encoding : {"gzip", "deflate", "br", "zstd", "gzip, br"})
        EXPECT_TRUE(Decode(encoding, "").ok) << encoding;
}

TEST(ContentDecoder, DamagedDataFailsAndNamesTheCodingItCameIn) {
    const std::string page = PageText(20000);
    const std::string gzip = tc::Gzip(page);
    std::string badHeader = gzip, badChecksum = gzip;
    // The second of gzip's two identifying bytes, 8b in a sound stream.
    badHeader[1] = '\x8c';
    badChecksum[badChecksum.size() - 6] ^= 0x55; // the CRC-32 in the trailer
    const struct {
        const char* name;
        const char* encoding;
        // In a stack the layer that fails is the one named: with a bad checksum inside, br unpacks
        // properly and gzip is reported; with the outer stream cut, br is.
        std::string wire;
        ContentCoding failed;
    } cases[] = {
        {"bad gzip header", "gzip", badHeader, ContentCoding::Gzip},
        {"bad gzip checksum", "gzip", badChecksum, ContentCoding::Gzip},
        {"gzip cut short", "gzip", gzip.substr(0, gzip.size() - 10), ContentCoding::Gzip},
        {"bytes after a gzip member", "gzip", gzip + "junk", ContentCoding::Gzip},
        {"bytes after a zlib stream", "deflate", tc::Zlib(page) + "junk", ContentCoding::Deflate},
        {"raw deflate cut short", "deflate", tc::RawDeflate(page).substr(0, 100), ContentCoding::Deflate},
        {"br cut short", "br", tc::Brotli(page).substr(0, 50), ContentCoding::Brotli},
        {"bytes after a br stream", "br", tc::Brotli(page) + "x", ContentCoding::Brotli},
        {"not br at all", "br", page, ContentCoding::Brotli},
        {"zstd cut short", "zstd", tc::Zstd(page).substr(0, 40), ContentCoding::Zstd},
        {"not zstd at all", "zstd", page, ContentCoding::Zstd},
        {"inner gzip damaged", "gzip, br", tc::Brotli(badChecksum), ContentCoding::Gzip},
        {"outer br cut short", "gzip, br", tc::Brotli(gzip).substr(0, 30), ContentCoding::Brotli},
    };
    // Whole and byte by byte must give the same verdict, so an error cannot depend on how the wire
    // was cut.
    for (const auto& c : cases)
        for (size_t piece : {0u, 1u}) {
            const Decoded d = Decode(c.encoding, c.wire, piece);
            EXPECT_FALSE(d.ok) << c.name;
            EXPECT_EQ(d.error, ContentDecodeError::Damaged) << c.name;
            EXPECT_STREQ(ContentCodingName(d.failed), ContentCodingName(c.failed)) << c.name;
        }
}

TEST(ContentDecoder, ABombStopsSoonAfterItPassesAThousandTimesWhatItTookFromTheWire) {
    const std::string& bomb = tc::ZeroBomb();
    // Handing over the whole wire in one call must not let the output run on: the limit has to be
    // checked while a piece is unpacked, not just between pieces.
    for (size_t piece : {0u, 256u * 1024}) {
        const Decoded d = Decode("gzip", bomb, piece);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, ContentDecodeError::TooLarge);
        // Stopped within one step of the floor, however much wire it was handed at once.
        EXPECT_GT(d.bytes.size(), DecodeLimits{}.ratioFloor - 64 * 1024);
        // The floor itself is never exceeded, so a caller can count on it as the most a bomb makes
        // it hold.
        EXPECT_LE(d.bytes.size(), DecodeLimits{}.ratioFloor);
    }
}

TEST(ContentDecoder, SmallBodiesUnfoldFreelyAndNothingPassesTheSizeLimit) {
    // 1 MiB of zeros from about 1 KiB: a thousand times and more, but not past the floor.
    const std::string zeros(1 << 20, '\0');
    // The ratio alone does not stop a body: the output must also pass the floor, which 1 MiB does
    // not.
    const Decoded small = Decode("gzip", tc::Gzip(zeros, Z_BEST_COMPRESSION));
    EXPECT_TRUE(small.ok);
    EXPECT_TRUE(small.bytes == zeros);
    // The size limit holds for data that compresses hardly at all (a smaller limit stands in for 1 GiB).
    const std::string noise = Noise(3 << 20);
    // The noise is 3 MiB against a limit of 2 MiB. Its ratio stays near one, far below a thousand,
    // so only the size limit can stop it.
    const DecodeLimits limits{2 << 20, 1000, 1 << 20};
    const Decoded big = Decode("zstd", tc::Zstd(noise), 0, limits);
    EXPECT_EQ(big.error, ContentDecodeError::TooLarge);
    EXPECT_LE(big.bytes.size(), limits.maxBytes);
    // Exactly 2 MiB is accepted: the limit is the largest size allowed, not the first one refused.
    EXPECT_TRUE(Decode("zstd", tc::Zstd(noise.substr(0, 2 << 20)), 0, limits).ok);
}

TEST(ContentDecoder, ContentEncodingListsAreReadAsHttpWritesThem) {
    using C = ContentCoding;
    // Names match in either letter case, blanks around them are ignored and "identity" is dropped.
    // One unknown name voids the whole list: in "gzip, foo" the outer layer is foo, so the gzip
    // inside cannot be reached. Five codings in a row are refused too, and `unknown` then holds
    // the entire value.
    const struct {
        const char* value;
        std::vector<C> codings;
        const char* unknown;
    } cases[] = {
        {"gzip", {C::Gzip}, ""},
        {"X-GZIP", {C::Gzip}, ""},
        {"deflate", {C::Deflate}, ""},
        {"gzip, br", {C::Gzip, C::Brotli}, ""},
        {" br ,zstd ", {C::Brotli, C::Zstd}, ""},
        {"identity", {}, ""},
        {"", {}, ""},
        {"identity, gzip", {C::Gzip}, ""},
        {"compress", {}, "compress"},
        {"gzip, foo", {}, "foo"},
        {"gzip, gzip, gzip, gzip, gzip", {}, "gzip, gzip, gzip, gzip, gzip"},
    };
    for (const auto& c : cases) {
        // An empty `unknown` with no codings means there is nothing to undo; a filled one means
        // the body cannot be decoded. Both fields are checked because the codings alone look the
        // same in the two cases.
        const ContentCodingList list = ParseContentEncoding(c.value);
        EXPECT_EQ(list.codings, c.codings) << c.value;
        EXPECT_EQ(list.unknown, c.unknown) << c.value;
    }
}

} // namespace

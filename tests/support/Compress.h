// Content-coded fixtures made at test time with the same libraries servers use: gzip, zlib-wrapped
// and raw deflate, brotli and zstd. Link zlib, libbrotlienc and libzstd to use it.
#pragma once

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <string_view>

namespace testing_compress {

// windowBits as zlib takes them: 15 + 16 for gzip, 15 for zlib, -15 for raw deflate.
inline std::string Deflate(std::string_view data, int windowBits, int level = Z_DEFAULT_COMPRESSION) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Gzip(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
    return Deflate(data, 15 + 16, level);
}
inline std::string Zlib(std::string_view data) {
    return Deflate(data, 15);
}
inline std::string RawDeflate(std::string_view data) {
    return Deflate(data, -15);
}

inline std::string Brotli(std::string_view data) {
    size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
    std::string out(size, '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

inline std::string Zstd(std::string_view data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
}

// gzip members of zeros one after another, as a decompression bomb sends them: about 10 MB that
// would unfold to about 10 GB. Made once per test program.
inline const std::string& ZeroBomb() {
    static const std::string bomb = [] {
        const std::string member = Gzip(std::string(16 << 20, '\0'), Z_BEST_COMPRESSION);
        std::string bytes;
        while (bytes.size() < 10'000'000)
            bytes += member;
        return bytes;
    }();
    return bomb;
}

} // namespace testing_compress

// Content codings undone as a body arrives: Content-Encoding gzip, x-gzip, deflate (zlib-wrapped
// or raw), br and zstd, and lists of them ("gzip, br", undone last first). Each step decodes a
// bounded amount, and a body that decodes far past any sensible size stops (decompression bombs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class ContentCoding { Gzip, Deflate, Brotli, Zstd };

// "gzip", "deflate", "br", "zstd": the coding's name in messages.
const char* ContentCodingName(ContentCoding coding);

// At most this many codings are undone on one body: each holds a window of up to 16 MiB, and no
// server stacks more than two.
constexpr size_t MaxStackedCodings = 4;

// What a Content-Encoding value (several header lines joined by ", ") asks to undo.
struct ContentCodingList {
    std::vector<ContentCoding> codings; // in the order listed; "identity" and empty entries are none
    // The first entry no decoder here undoes ("compress"), or the whole value when it stacks more
    // than MaxStackedCodings: then nothing is undone and the body stays as it came.
    std::string unknown;
};
ContentCodingList ParseContentEncoding(std::string_view value);

// Limits on the decoded size: 1 GiB, and 1,000 times the bytes taken from the wire so far once the
// decoded body is past 1 MiB, which no page compresses to; below that floor a small body may
// unfold freely.
struct DecodeLimits {
    uint64_t maxBytes = 1ull << 30;
    uint64_t maxRatio = 1000;
    uint64_t ratioFloor = 1ull << 20;
};
constexpr uint64_t MaxDecodedBodyBytes = DecodeLimits{}.maxBytes;

enum class ContentDecodeError {
    None,
    Damaged,  // bad header, bad checksum, a stream cut short, bytes after its end
    TooLarge, // past the limits above
};

// What became of a response body's content codings.
struct ContentDecoding {
    std::string encoding; // the response's Content-Encoding as received ("gzip, br"); "" for none
    bool undone = false;  // its codings were undone: the body is the decoded bytes
    std::string unknown;  // what could not be undone ("compress"): the body is as it came
    ContentDecodeError error = ContentDecodeError::None; // decoding failed: the body is as it came
    std::string failedCoding;                            // the coding whose data was damaged ("gzip")
    uint64_t wireBytes = 0;                              // the body's bytes as they came
    uint64_t bodyBytes = 0;                              // the body's bytes after decoding

    bool operator==(const ContentDecoding&) const = default;
};

class ContentDecoder {
  public:
    // Undoes `codings` (in the order a Content-Encoding lists them, at most MaxStackedCodings).
    explicit ContentDecoder(const std::vector<ContentCoding>& codings, DecodeLimits limits = {});
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Where decoded bytes go, a step (at most 64 KiB) at a time.
    using Sink = std::function<void(std::string_view bytes)>;

    // Decodes the next bytes of the body as it came, handing the decoded ones to `decoded`, which
    // is never given more than the limits allow. False once decoding has failed; later calls do
    // nothing.
    bool Add(std::string_view wire, const Sink& decoded);
    // The body has ended: false when a stream was cut short. A body of no bytes at all is no
    // stream to cut (a HEAD or 304 answer keeps its Content-Encoding header).
    bool Finish(const Sink& decoded);
    // The same, appending to a string.
    bool Add(std::string_view wire, std::string& decoded);
    bool Finish(std::string& decoded);

    ContentDecodeError Error() const { return error_; }
    // The coding whose data was damaged (meaningful with ContentDecodeError::Damaged).
    ContentCoding FailedCoding() const { return failedCoding_; }
    uint64_t DecodedBytes() const { return decodedBytes_; }

    class Stage;

  private:
    bool Feed(size_t stage, std::string_view input, const Sink& decoded);
    bool Emit(std::string_view bytes, const Sink& decoded);
    bool Fail(ContentDecodeError error, size_t stage);

    // Outermost first: the coding listed last is undone first.
    std::vector<std::unique_ptr<Stage>> stages_;
    std::vector<ContentCoding> codings_;
    ContentDecodeError error_ = ContentDecodeError::None;
    ContentCoding failedCoding_ = ContentCoding::Gzip;
    DecodeLimits limits_;
    uint64_t wireBytes_ = 0; // handed in
    uint64_t wireTaken_ = 0; // taken by the outermost decoder so far: a bomb unfolds from few bytes
    uint64_t decodedBytes_ = 0;
};

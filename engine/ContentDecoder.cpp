#include "engine/ContentDecoder.h"

#include "text/Ascii.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>

namespace {

// What each stage writes per step: memory stays this small per stage whatever the body's size.
constexpr size_t StepBytes = 64 * 1024;
// zstd frames may ask for a window up to 8 MiB, the limit RFC 9659 sets for the zstd content coding;
// a larger one would let a server make us hold as much.
constexpr int MaxZstdWindowLog = 23;
// zlib's window: 15 bits, plus 32 to take the gzip or the zlib header, whichever comes; negative
// for raw deflate.
constexpr int ZlibWindowBits = 15;
constexpr int AnyZlibHeader = 32;

// The first byte of a zlib stream: compression method 8 (deflate) with a window of 32 KiB or less.
// A raw deflate stream cannot begin so: its first block would be a stored one with padding bits set.
bool StartsZlibStream(uint8_t first) {
    return (first & 0x0F) == 8 && (first >> 4) <= 7;
}

} // namespace

class ContentDecoder::Stage {
  public:
    enum class Status { Ok, Damaged };
    virtual ~Stage() = default;
    // Decodes from `input`, taking what it uses from its front, into `out` (`room` bytes);
    // `written` says how much it wrote.
    virtual Status Step(std::string_view& input, char* out, size_t room, size_t& written) = 0;
    // The stream has ended as its format says it must: nothing is cut off.
    virtual bool Whole() const = 0;

    std::vector<char> buffer = std::vector<char>(StepBytes);
};

namespace {

using Stage = ContentDecoder::Stage;

class ZlibStage final : public Stage {
  public:
    explicit ZlibStage(bool gzip) : gzip_(gzip) {}
    ~ZlibStage() override {
        if (open_) inflateEnd(&z_);
    }

    Status Step(std::string_view& input, char* out, size_t room, size_t& written) override {
        written = 0;
        if (input.empty()) {
            if (!open_ || ended_) return Status::Ok;
        } else if (!open_ && !Open(static_cast<uint8_t>(input.front()))) {
            return Status::Damaged;
        } else if (ended_) {
            // Only gzip has members one after another (RFC 1952); nothing may follow a zlib or raw stream.
            if (!gzip_ || inflateReset(&z_) != Z_OK) return Status::Damaged;
            ended_ = false;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z_.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT_MAX));
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(room);
        const uInt offered = z_.avail_in;
        const int result = inflate(&z_, Z_NO_FLUSH);
        input.remove_prefix(offered - z_.avail_in);
        written = room - z_.avail_out;
        if (result == Z_STREAM_END) ended_ = true;
        return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR ? Status::Ok
                                                                                 : Status::Damaged;
    }

    bool Whole() const override { return ended_; }

  private:
    // Deflate comes zlib-wrapped or raw, and servers send both: the first byte tells which.
    bool Open(uint8_t first) {
        const int bits = gzip_                     ? ZlibWindowBits + AnyZlibHeader
                         : StartsZlibStream(first) ? ZlibWindowBits
                                                   : -ZlibWindowBits;
        open_ = inflateInit2(&z_, bits) == Z_OK;
        return open_;
    }

    bool gzip_;
    bool open_ = false;
    bool ended_ = false;
    z_stream z_{};
};

class BrotliStage final : public Stage {
  public:
    BrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliStage() override {
        if (state_) BrotliDecoderDestroyInstance(state_);
    }

    Status Step(std::string_view& input, char* out, size_t room, size_t& written) override {
        written = 0;
        if (!state_) return Status::Damaged;
        if (ended_) return input.empty() ? Status::Ok : Status::Damaged;
        size_t availableIn = input.size();
        const auto* nextIn = reinterpret_cast<const uint8_t*>(input.data());
        size_t availableOut = room;
        auto* nextOut = reinterpret_cast<uint8_t*>(out);
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state_, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        input.remove_prefix(input.size() - availableIn);
        written = room - availableOut;
        if (result == BROTLI_DECODER_RESULT_ERROR) return Status::Damaged;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) ended_ = true;
        return Status::Ok;
    }

    bool Whole() const override { return ended_; }

  private:
    BrotliDecoderState* state_;
    bool ended_ = false;
};

// zstd allows frames one after another; the body is whole when its last frame is.
class ZstdStage final : public Stage {
  public:
    ZstdStage() : context_(ZSTD_createDCtx()) {
        if (context_) ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, MaxZstdWindowLog);
    }
    ~ZstdStage() override { ZSTD_freeDCtx(context_); }

    Status Step(std::string_view& input, char* out, size_t room, size_t& written) override {
        written = 0;
        if (!context_) return Status::Damaged;
        // Asked again after a frame's end, zstd would wait for the next frame's header.
        if (input.empty() && (frameEnded_ || !started_)) return Status::Ok;
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer output{out, room, 0};
        const size_t result = ZSTD_decompressStream(context_, &output, &in);
        if (ZSTD_isError(result)) return Status::Damaged;
        started_ = true;
        input.remove_prefix(in.pos);
        written = output.pos;
        frameEnded_ = result == 0;
        return Status::Ok;
    }

    bool Whole() const override { return frameEnded_; }

  private:
    ZSTD_DCtx* context_;
    bool started_ = false;
    bool frameEnded_ = false;
};

std::unique_ptr<Stage> StageFor(ContentCoding coding) {
    switch (coding) {
    case ContentCoding::Gzip:
        return std::make_unique<ZlibStage>(true);
    case ContentCoding::Deflate:
        return std::make_unique<ZlibStage>(false);
    case ContentCoding::Brotli:
        return std::make_unique<BrotliStage>();
    case ContentCoding::Zstd:
        break;
    }
    return std::make_unique<ZstdStage>();
}

} // namespace

const char* ContentCodingName(ContentCoding coding) {
    switch (coding) {
    case ContentCoding::Gzip:
        return "gzip";
    case ContentCoding::Deflate:
        return "deflate";
    case ContentCoding::Brotli:
        return "br";
    case ContentCoding::Zstd:
        break;
    }
    return "zstd";
}

ContentCodingList ParseContentEncoding(std::string_view value) {
    ContentCodingList list;
    for (std::string_view rest = value; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string_view entry = TrimBlanks(rest.substr(0, comma));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (entry.empty() || EqualsNoCase(entry, "identity")) continue;
        if (EqualsNoCase(entry, "gzip") || EqualsNoCase(entry, "x-gzip"))
            list.codings.push_back(ContentCoding::Gzip);
        else if (EqualsNoCase(entry, "deflate"))
            list.codings.push_back(ContentCoding::Deflate);
        else if (EqualsNoCase(entry, "br"))
            list.codings.push_back(ContentCoding::Brotli);
        else if (EqualsNoCase(entry, "zstd"))
            list.codings.push_back(ContentCoding::Zstd);
        else {
            list.unknown = entry;
            break;
        }
    }
    if (list.unknown.empty() && list.codings.size() > MaxStackedCodings) list.unknown = TrimBlanks(value);
    if (!list.unknown.empty()) list.codings.clear();
    return list;
}

ContentDecoder::ContentDecoder(const std::vector<ContentCoding>& codings, DecodeLimits limits)
    : codings_(codings), limits_(limits) {
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding)
        stages_.push_back(StageFor(*coding));
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Add(std::string_view wire, std::string& decoded) {
    return Add(wire, [&decoded](std::string_view bytes) { decoded.append(bytes); });
}

bool ContentDecoder::Finish(std::string& decoded) {
    return Finish([&decoded](std::string_view bytes) { decoded.append(bytes); });
}

bool ContentDecoder::Add(std::string_view wire, const Sink& decoded) {
    if (error_ != ContentDecodeError::None) return false;
    wireBytes_ += wire.size();
    if (!stages_.empty()) return Feed(0, wire, decoded);
    wireTaken_ += wire.size();
    return Emit(wire, decoded);
}

bool ContentDecoder::Finish(const Sink& decoded) {
    if (error_ != ContentDecodeError::None) return false;
    if (wireBytes_ == 0 || stages_.empty()) return true;
    if (!Feed(0, {}, decoded)) return false;
    for (size_t i = 0; i < stages_.size(); ++i)
        if (!stages_[i]->Whole()) return Fail(ContentDecodeError::Damaged, i);
    return true;
}

// Runs stage `index` over `input` until it has taken all of it and has nothing more to give,
// handing each step's output on to the next stage inward, or to `decoded` after the last.
bool ContentDecoder::Feed(size_t index, std::string_view input, const Sink& decoded) {
    Stage& stage = *stages_[index];
    for (;;) {
        const size_t before = input.size();
        size_t written = 0;
        if (stage.Step(input, stage.buffer.data(), stage.buffer.size(), written) == Stage::Status::Damaged)
            return Fail(ContentDecodeError::Damaged, index);
        if (index == 0) wireTaken_ += before - input.size();
        const std::string_view out(stage.buffer.data(), written);
        if (written > 0 && !(index + 1 < stages_.size() ? Feed(index + 1, out, decoded) : Emit(out, decoded)))
            return false;
        if (written < stage.buffer.size() && input.empty()) return true;
        // A decoder that neither takes nor gives is stuck on what it was given.
        if (written == 0 && input.size() == before) return Fail(ContentDecodeError::Damaged, index);
    }
}

bool ContentDecoder::Emit(std::string_view bytes, const Sink& decoded) {
    const uint64_t total = decodedBytes_ + bytes.size();
    if (total > limits_.maxBytes || (total > limits_.ratioFloor && total > limits_.maxRatio * wireTaken_))
        return Fail(ContentDecodeError::TooLarge, stages_.empty() ? 0 : stages_.size() - 1);
    decoded(bytes);
    decodedBytes_ = total;
    return true;
}

bool ContentDecoder::Fail(ContentDecodeError error, size_t stage) {
    error_ = error;
    if (!codings_.empty()) failedCoding_ = codings_[codings_.size() - 1 - stage];
    return false;
}

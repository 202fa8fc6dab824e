#include "engine/BodyPipeline.h"

#include "text/HugePages.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

// The pipeline starts its threads once a body passes this: a smaller body is worked on at its end
// on the reader's thread, which costs less than threads.
constexpr size_t ThreadStartBytes = 256 * 1024;
// The most a thread takes in one step while it holds a buffer still, so that a buffer that has to
// grow never waits long.
constexpr size_t MaxStepBytes = 1024 * 1024;
// Room set aside for a decoded body: this many times its size on the wire, which most pages do
// not pass. Only address space is taken; a larger body still grows.
constexpr uint64_t ExpectedCompression = 8;

void Reserve(std::string& text, uint64_t bytes) {
    try {
        ReserveLarge(text, static_cast<size_t>(std::min(bytes, MaxDecodedBodyBytes)));
    } catch (const std::bad_alloc&) {
        // It then grows as it comes.
    }
}

} // namespace

BodyPipeline::BodyPipeline(BodyPlan plan) : plan_(std::move(plan)) {
    if (!plan_.codings.empty()) {
        decoder_ = std::make_unique<ContentDecoder>(plan_.codings);
        expectedDecoded_ = plan_.announced * ExpectedCompression;
        Reserve(decodedBytes_, expectedDecoded_);
    }
    if (plan_.charset) SetCharset(*plan_.charset);
    converts_ = plan_.detect || (textDecoder_ && textDecoder_->Converts());
}

BodyPipeline::~BodyPipeline() {
    wire_.Quit();
    decoded_.Quit();
    if (decodeThread_.joinable()) decodeThread_.join();
    if (convertThread_.joinable()) convertThread_.join();
}

void BodyPipeline::SetCharset(const Charset& charset) {
    charset_ = charset;
    textDecoder_ = std::make_unique<TextDecoder>(charset);
    // Local text takes no more room than UTF-8 for Chinese, and about the same for the rest.
    if (textDecoder_->Converts()) Reserve(text_, std::max<uint64_t>(expectedDecoded_, plan_.announced));
}

void BodyPipeline::Arrived(const char* data, size_t size) {
    wire_.Publish(data, size);
    if (!started_ && size >= ThreadStartBytes) Start();
}

void BodyPipeline::Start() {
    started_ = true;
    try {
        if (decoder_) decodeThread_ = std::thread([this] { Decode(); });
        if (converts_) convertThread_ = std::thread([this] { Convert(); });
    } catch (const std::system_error&) {
        // No thread to spare: what has none is done at the end, on the reader's thread.
    }
}

BodyOutcome BodyPipeline::Finish(std::string& wire, size_t size, bool ended) {
    bodyEnded_ = ended;
    wire_.End(wire.data(), size);
    // Decoding first: the text is converted from what it gives.
    if (decodeThread_.joinable())
        decodeThread_.join();
    else if (decoder_)
        Decode();
    if (convertThread_.joinable())
        convertThread_.join();
    else if (converts_)
        Convert();
    wire.resize(size);

    BodyOutcome outcome;
    outcome.outOfMemory = outOfMemory_;
    if (decoder_ && decoder_->Error() != ContentDecodeError::None) {
        outcome.error = decoder_->Error();
        outcome.failedCoding = decoder_->FailedCoding();
        return outcome;
    }
    if (outOfMemory_) return outcome;
    outcome.charset = charset_.value_or(Charset{});
    outcome.decoded = decoder_ ? std::move(decodedBytes_) : std::move(wire);
    if (textDecoder_ && textDecoder_->Converts()) {
        outcome.text = std::move(text_);
        outcome.textFromWellFormedUtf8 = textDecoder_->ReadWellFormedUtf8();
    }
    if (converts_) outcome.lineBreaks = lineBreaks_;
    return outcome;
}

void BodyPipeline::OutOfMemory() {
    // A body larger than memory: the reader's bytes are handed back as they came.
    outOfMemory_ = true;
    stopAsked_ = true;
}

void BodyPipeline::Decode() {
    try {
        size_t taken = 0;
        while (wire_.WaitFor(taken, SharedBytes::WakeStep) && DecodeStep(taken)) {
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    // Whatever happened, the converting side must not wait for more.
    decoded_.End(decodedBytes_.data(), decodedBytes_.size());
}

// Undoes the codings of the bytes that came since the last step (at most MaxStepBytes). False
// once there is nothing more to do.
bool BodyPipeline::DecodeStep(size_t& taken) {
    const SharedBytes::Held wire = wire_.Hold();
    const size_t upto = std::min(wire.bytes.size(), taken + MaxStepBytes);
    const bool last = wire.ended && upto == wire.bytes.size();
    const auto sink = [this](std::string_view bytes) { AppendDecoded(bytes); };
    bool ok = decoder_->Add(wire.bytes.substr(taken, upto - taken), sink);
    taken = upto;
    if (ok && last && bodyEnded_ && !finished_) {
        finished_ = true;
        ok = decoder_->Finish(sink);
    }
    // A bomb stops the reading; damaged data is still read to its end, to be kept as it came.
    if (!ok && decoder_->Error() == ContentDecodeError::TooLarge) stopAsked_ = true;
    return ok && !last;
}

void BodyPipeline::AppendDecoded(std::string_view bytes) {
    if (decodedBytes_.capacity() - decodedBytes_.size() < bytes.size())
        decoded_.Move([&] {
            ReserveLarge(decodedBytes_,
                         std::max(2 * decodedBytes_.capacity(), decodedBytes_.size() + bytes.size()));
            return decodedBytes_.data();
        });
    decodedBytes_.append(bytes);
    decoded_.Publish(decodedBytes_.data(), decodedBytes_.size());
}

void BodyPipeline::Convert() {
    try {
        size_t taken = 0;
        while ((moreToConvert_ || Source().WaitFor(taken, SharedBytes::WakeStep)) && ConvertStep(taken)) {
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

// Settles the set when the bytes so far allow, and converts what it can. False once there is
// nothing more to do.
bool BodyPipeline::ConvertStep(size_t& taken) {
    const SharedBytes::Held source = Source().Hold();
    taken = std::min(source.bytes.size(), taken + MaxStepBytes);
    const bool last = source.ended && taken == source.bytes.size();
    const std::string_view seen = source.bytes.substr(0, taken);
    if (!charset_ && plan_.detect) {
        if (std::optional<Charset> found = sniffer_.Look(seen, last)) SetCharset(*found);
    }
    ConvertSome(seen, last);
    CountLineBreaks(seen);
    return !last || moreToConvert_;
}

// Counts the line breaks of the text as it grows, while its bytes are fresh in the cache: the
// view's size of a large body is then known at its last byte. The text is what was converted, or
// without a conversion the source itself; a set settled late starts the count again.
void BodyPipeline::CountLineBreaks(std::string_view source) {
    const bool text = textDecoder_ && textDecoder_->Converts();
    if (text != countingText_) {
        lineBreaks_ = {};
        counted_ = 0;
        countingText_ = text;
    }
    const std::string_view counted = text ? std::string_view(text_) : source;
    lineBreaks_.Add(counted.substr(counted_));
    counted_ = counted.size();
}

void BodyPipeline::ConvertSome(std::string_view source, bool last) {
    moreToConvert_ = false;
    if (!textDecoder_ || !textDecoder_->Converts()) return;
    std::string_view rest = source.substr(converted_);
    // A set settled late leaves much to convert: a step at a time, so that a growing buffer
    // never waits for all of it.
    if (rest.size() > MaxStepBytes) {
        rest = rest.substr(0, MaxStepBytes);
        last = false;
        moreToConvert_ = true;
    }
    converted_ += textDecoder_->Convert(rest, last, text_);
}

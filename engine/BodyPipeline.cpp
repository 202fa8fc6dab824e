#include "engine/BodyPipeline.h"

#include "text/HugePages.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

// The pipeline starts its thread once a body passes this: a smaller body is converted at its end
// on the reader's thread, which costs less than a thread.
constexpr size_t ThreadStartBytes = 256 * 1024;
// The reader wakes the pipeline for every this many new bytes.
constexpr size_t WakeStepBytes = 64 * 1024;
// The most the pipeline takes in one step while it holds the reader's buffer, so that a buffer
// that has to grow never waits long.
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
        Reserve(decoded_, plan_.announced * ExpectedCompression);
    }
    if (plan_.charset) SetCharset(*plan_.charset);
    needsWork_ = decoder_ || plan_.detect || (textDecoder_ && textDecoder_->Converts());
}

BodyPipeline::~BodyPipeline() {
    quit_ = true;
    Wake();
    if (worker_.joinable()) worker_.join();
}

void BodyPipeline::SetCharset(const Charset& charset) {
    charset_ = charset;
    textDecoder_ = std::make_unique<TextDecoder>(charset);
    // Local text takes no more room than UTF-8 for Chinese, and about the same for the rest.
    if (textDecoder_->Converts())
        Reserve(text_, decoder_ ? std::max<uint64_t>(decoded_.capacity(), plan_.announced) : plan_.announced);
}

void BodyPipeline::Wake() {
    { std::lock_guard lock(signalMutex_); }
    signal_.notify_one();
}

void BodyPipeline::Arrived(const char* data, size_t size) {
    if (base_ != data) {
        std::lock_guard lock(bytesMutex_);
        base_ = data;
    }
    published_.store(size, std::memory_order_release);
    if (!needsWork_) return;
    if (!startTried_ && size >= ThreadStartBytes) Start();
    if (worker_.joinable() && size >= signalAt_) {
        signalAt_ = size + WakeStepBytes;
        Wake();
    }
}

void BodyPipeline::Move(const std::function<const char*()>& move) {
    std::lock_guard lock(bytesMutex_);
    base_ = move();
}

void BodyPipeline::Start() {
    startTried_ = true;
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to spare: the work is done at the end, on the reader's thread.
    }
}

BodyOutcome BodyPipeline::Finish(std::string& wire, size_t size, bool ended) {
    bodyEnded_ = ended;
    {
        std::lock_guard lock(bytesMutex_);
        base_ = wire.data();
    }
    published_.store(size, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
    Wake();
    if (worker_.joinable())
        worker_.join();
    else if (needsWork_)
        Run();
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
    outcome.decoded = decoder_ ? std::move(decoded_) : std::move(wire);
    if (textDecoder_ && textDecoder_->Converts()) outcome.text = std::move(text_);
    return outcome;
}

void BodyPipeline::Run() {
    try {
        size_t taken = 0;
        while (WaitForWork(taken) && Step(taken)) {
        }
    } catch (const std::bad_alloc&) {
        // A body larger than memory: the reader's bytes are handed back as they came.
        outOfMemory_ = true;
        stopAsked_ = true;
    }
}

bool BodyPipeline::WaitForWork(size_t taken) {
    if (moreToConvert_) return !quit_;
    std::unique_lock lock(signalMutex_);
    signal_.wait(lock, [&] {
        return quit_ || ended_.load(std::memory_order_acquire) ||
               published_.load(std::memory_order_acquire) - taken >= WakeStepBytes;
    });
    return !quit_;
}

// Takes the bytes that came since the last step (at most MaxStepBytes), undoes their codings,
// settles the set when it can and converts what it can. False once there is nothing more to do.
bool BodyPipeline::Step(size_t& taken) {
    std::lock_guard lock(bytesMutex_);
    const bool ended = ended_.load(std::memory_order_acquire);
    const size_t published = published_.load(std::memory_order_acquire);
    const size_t upto = std::min(published, taken + MaxStepBytes);
    const bool last = ended && upto == published;
    const std::string_view wire(base_, upto);
    Take(wire.substr(taken), last);
    taken = upto;
    if (decoder_ && decoder_->Error() != ContentDecodeError::None) return false;
    const std::string_view source = decoder_ ? std::string_view(decoded_) : wire;
    if (!charset_ && plan_.detect) {
        if (std::optional<Charset> found = sniffer_.Look(source, last)) SetCharset(*found);
    }
    ConvertSome(source, last);
    return !last || moreToConvert_;
}

void BodyPipeline::Take(std::string_view wire, bool last) {
    if (!decoder_) return;
    bool ok = decoder_->Add(wire, decoded_);
    if (ok && last && bodyEnded_ && !finished_) {
        finished_ = true;
        ok = decoder_->Finish(decoded_);
    }
    if (!ok) {
        // A bomb stops the reading; damaged data is still read to its end, to be kept as it came.
        if (decoder_->Error() == ContentDecodeError::TooLarge) stopAsked_ = true;
    }
}

void BodyPipeline::ConvertSome(std::string_view source, bool last) {
    moreToConvert_ = false;
    if (!textDecoder_ || !textDecoder_->Converts()) return;
    std::string_view rest = source.substr(converted_);
    // A set settled late leaves much to convert: a step at a time, so that a growing buffer of the
    // reader's does not wait for all of it.
    if (rest.size() > MaxStepBytes) {
        rest = rest.substr(0, MaxStepBytes);
        last = false;
        moreToConvert_ = true;
    }
    converted_ += textDecoder_->Convert(rest, last, text_);
}

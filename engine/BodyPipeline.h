// The work on a response body as it arrives, done beside the thread that reads it: its content
// codings undone on one thread, its character set settled and its text converted to local text
// on another. A body of many MiB is then ready moments after its last byte, instead of being
// unpacked and converted only once all of it has come while the second core sat idle.
//
// The reader keeps the body's bytes in a buffer of its own and says how far it has filled it; the
// pipeline reads them from there, and keeps the decoded bytes and the text in buffers of its own
// (SharedBytes guards the moments a buffer moves as it grows).
#pragma once

#include "engine/BodyCharset.h"
#include "engine/ContentDecoder.h"
#include "engine/SharedBytes.h"
#include "text/LineBreaks.h"
#include "text/TextDecoder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct BodyPlan {
    std::vector<ContentCoding> codings; // to undo, as Content-Encoding lists them
    std::optional<Charset> charset;     // the set to read the body in, when known before it
    bool detect = false;                // without one: settle it from the body's own marks
    uint64_t announced = 0;             // Content-Length, 0 when not given
};

struct BodyOutcome {
    std::string decoded;             // the body after its codings were undone (the wire bytes without any)
    std::optional<std::string> text; // its local text, when the set is converted
    bool textFromWellFormedUtf8 = false; // `decoded` is well-formed UTF-8 and `text` its exact image
    Charset charset;                     // the set the body was read in
    ContentDecodeError error = ContentDecodeError::None;
    ContentCoding failedCoding = ContentCoding::Gzip;
    bool outOfMemory = false; // the work ran out of memory: the body is handed back as it came
    // The line breaks of the body's text (`text`, or `decoded` when there is none), counted as it
    // came; none when nothing settled the text on the way.
    std::optional<LineBreakCounter> lineBreaks;
};

class BodyPipeline {
  public:
    explicit BodyPipeline(BodyPlan plan);
    // Stops the work (a reader that ends early, by an exception, never calls Finish).
    ~BodyPipeline();
    BodyPipeline(const BodyPipeline&) = delete;
    BodyPipeline& operator=(const BodyPipeline&) = delete;

    // The reader's side. The body's first `size` bytes are at `data` (which stays put until Move).
    void Arrived(const char* data, size_t size);
    // The reader's buffer is about to move: `move` runs while the pipeline reads none of it and
    // returns where the bytes are now.
    void Move(const std::function<const char*()>& move) { wire_.Move(move); }
    // Decoding has gone past its limits, or memory ran out: reading more is of no use.
    bool StopAsked() const { return stopAsked_.load(std::memory_order_relaxed); }

    // The reading has ended with the body's first `size` bytes at `wire.data()` (`ended` false
    // when the body was cut short or not read to its end, so that a coded stream is not whole).
    // Ends the work and hands over the results; `wire` is cut to `size` and taken when no coding
    // was undone.
    BodyOutcome Finish(std::string& wire, size_t size, bool ended);

  private:
    void SetCharset(const Charset& charset);
    void Start();
    // The two kinds of work, each on a thread of its own, or on the reader's at the end.
    void Decode();
    void Convert();
    bool DecodeStep(size_t& taken);
    bool ConvertStep(size_t& taken);
    void AppendDecoded(std::string_view bytes);
    void ConvertSome(std::string_view source, bool last);
    void CountLineBreaks(std::string_view source);
    void OutOfMemory();
    SharedBytes& Source() { return decoder_ ? decoded_ : wire_; }

    BodyPlan plan_;
    bool converts_ = false; // there is text to settle or convert
    // Room set aside for the decoded bytes, known before any thread starts: the converting thread
    // sizes the text by it without looking at the decoding thread's buffer.
    uint64_t expectedDecoded_ = 0;
    bool bodyEnded_ = true; // the body came to its end: a coded stream must be whole
    SharedBytes wire_;      // the reader's bytes
    SharedBytes decoded_;   // decodedBytes_, as the decoding thread fills it
    std::atomic<bool> stopAsked_{false};
    std::atomic<bool> outOfMemory_{false};
    bool started_ = false; // the threads were asked for
    std::thread decodeThread_, convertThread_;

    // The decoding thread's.
    std::unique_ptr<ContentDecoder> decoder_;
    std::string decodedBytes_;
    bool finished_ = false; // the decoder was told the body ended

    // The converting thread's.
    BodyCharsetSniffer sniffer_;
    std::optional<Charset> charset_;
    std::unique_ptr<TextDecoder> textDecoder_;
    std::string text_;
    size_t converted_ = 0;       // source bytes turned into text so far
    bool moreToConvert_ = false; // the last step converted only part of what it could
    LineBreakCounter lineBreaks_;
    size_t counted_ = 0;        // bytes of the text (or of the source) counted in lineBreaks_
    bool countingText_ = false; // lineBreaks_ counts the converted text, not the source
};

// The body: read in chunks into one buffer, its content codings undone and its character set
// settled as it arrives (BodyPipeline, on a second thread), and returned as local text.
#include "engine/Session.h"

#include "engine/BodyPipeline.h"
#include "engine/ResponseHead.h"
#include "text/HugePages.h"

#include <algorithm>
#include <new>

// What the response head says of the body: the codings to undo, and the set to read it in or
// that it is to be detected. A coding that cannot be undone leaves the body as it came, text
// conversion included, since the bytes are no text then.
BodyPlan THTTP::PlanBody(TCodePage codePage) {
    BodyPlan plan;
    plan.announced = AnnouncedLength(FResponseHeaders).value_or(0);
    FContentDecoding.encoding = JoinedHeaderValues(FResponseHeaders, "Content-Encoding");
    ContentCodingList codings = ParseContentEncoding(FContentDecoding.encoding);
    if (!codings.unknown.empty()) {
        FContentDecoding.unknown = codings.unknown;
        Note("Content-Encoding not undone: " + codings.unknown);
        plan.charset = Charset{};
        return plan;
    }
    plan.codings = std::move(codings.codings);
    FContentDecoding.undone = !plan.codings.empty(); // unless decoding fails
    if (FReadAs)
        plan.charset = FReadAs;
    else if (codePage != cpAuto)
        plan.charset = Charset{codePage, ""};
    else if (std::optional<Charset> declared = HeaderCharset(FResponseHeaders))
        plan.charset = declared;
    else
        plan.detect = true;
    return plan;
}

std::string THTTP::ReadBody(TCodePage codePage, uint64_t limit) {
    // The pipeline reads the body's buffer until it ends: declared after it, it ends first whatever happens.
    std::string body;
    ReserveForBody(body);
    BodyPipeline pipeline(PlanBody(codePage));
    size_t used = 0;
    bool ended = false;
    {
        ReservedRoomFiller filler(body);
        ended = ReadBodyBytes(body, used, limit, pipeline, filler);
    }
    // A body cut at the limit asked for is complete for the caller, but its coded stream is not.
    BodyOutcome outcome = pipeline.Finish(body, used, ended);
    return TakeBody(std::move(body), std::move(outcome));
}

// Reads until the body ends, the limit is reached or the pipeline asks to stop; true when the
// transport reported the body's end.
bool THTTP::ReadBodyBytes(std::string& body, size_t& used, uint64_t limit, BodyPipeline& pipeline,
                          ReservedRoomFiller& filler) {
    FBodyComplete = false;
    bool ended = false;
    try {
        while (FBytesRead < limit && !pipeline.StopAsked()) {
            // Read straight into the text: a body can be very large, and each copy costs.
            if (used + ReadChunk > body.capacity()) {
                filler.Stop(); // the room is about to move
                pipeline.Move([&] {
                    ReserveLarge(body, std::max(2 * body.capacity(), used + ReadChunk));
                    return body.data();
                });
            }
            body.resize(used + ReadChunk);
            uint32_t count = 0;
            if (!WinHttpReadData(FRequest, body.data() + used, ReadChunk, &count)) {
                // Cut short: what came is still returned, and the trace says why.
                Trace("ReadData Fail!");
                break;
            }
            if (FAborted) break;
            if (count == 0) {
                FBodyComplete = ended = true;
                break;
            }
            count = static_cast<uint32_t>(std::min<uint64_t>(count, limit - FBytesRead));
            FBytesRead += count;
            used += count; // every byte, zero bytes included
            filler.Reached(used);
            pipeline.Arrived(body.data(), used);
        }
    } catch (const std::bad_alloc&) {
        // A body larger than memory can hold is refused with a reason rather than cut silently.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        Trace("ReadData Fail!");
    }
    if (FBytesRead >= limit && !pipeline.StopAsked()) FBodyComplete = true; // all that was asked for
    return ended;
}

// Room for the announced body, so it never has to be copied while it grows. Only room is taken
// from the announcement: the body is still read until the transport reports its end.
void THTTP::ReserveForBody(std::string& body) const {
    try {
        ReserveLarge(body, static_cast<size_t>(
                               std::min(AnnouncedLength(FResponseHeaders).value_or(0), MaxBodyReservation)) +
                               ReadChunk);
    } catch (const std::bad_alloc&) {
        // The body then grows as it comes.
    }
}

// The body as the pipeline left it. Content that cannot be decoded is a failure that keeps the
// bytes as they came, unconverted: they are no text, and the user may want to unpack them by hand.
std::string THTTP::TakeBody(std::string wire, BodyOutcome outcome) {
    FContentDecoding.wireBytes = wire.size();
    FContentDecoding.bodyBytes = wire.size();
    FWireBody.reset();
    if (outcome.error != ContentDecodeError::None || outcome.outOfMemory) {
        if (outcome.outOfMemory) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        } else {
            FContentDecoding.error = outcome.error;
            if (outcome.error == ContentDecodeError::Damaged)
                FContentDecoding.failedCoding = ContentCodingName(outcome.failedCoding);
            SetLastError(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        }
        Trace("ReadData Fail!");
        FBodyComplete = false;
        FContentDecoding.undone = false;
        return SettleText(std::move(wire), Charset{}, std::nullopt);
    }
    if (FContentDecoding.undone) {
        FContentDecoding.bodyBytes = outcome.decoded.size();
        FWireBody = std::move(wire);
    }
    const bool utf8Text = outcome.textFromWellFormedUtf8;
    std::string text = SettleText(std::move(outcome.decoded), outcome.charset, std::move(outcome.text));
    FReceivedIsUtf8Text = utf8Text && FReceivedBody;
    FBodyLineBreaks = outcome.lineBreaks;
    return text;
}

// Records the set `bytes` were read in; returns their `text` when they were converted, keeping
// the bytes beside it, or the bytes themselves.
std::string THTTP::SettleText(std::string bytes, const Charset& charset, std::optional<std::string> text) {
    FCodePage = charset.codePage;
    FCharsetName = charset.name;
    FReceivedBody.reset();
    FReceivedIsUtf8Text = false;
    FBodyLineBreaks.reset();
    if (!text) return bytes;
    FReceivedBody = std::move(bytes);
    return std::move(*text);
}

std::string THTTP::DetectAndDecode(std::string body, TCodePage codePage) {
    const Charset charset = FReadAs              ? *FReadAs
                            : codePage != cpAuto ? Charset{codePage, ""}
                                                 : DetectCharset(FResponseHeaders, body);
    TextDecoder decoder(charset);
    if (!decoder.Converts()) return SettleText(std::move(body), charset, std::nullopt);
    std::string text;
    decoder.Convert(body, true, text);
    return SettleText(std::move(body), charset, std::move(text));
}

// The body: read in chunks into one text, its character set settled, decoded to local text.
#include "engine/Session.h"

#include "text/Ascii.h"
#include "text/HugePages.h"
#include "text/MarkSplit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Position of the first "charset=" in `text`, in any letter case, without copying the text. It is
// found by its "=", which has no letter case, so that memchr runs over the body rather than a loop
// over every byte: bodies can be very large and most hold no "charset=" at all.
size_t FindCharsetMark(std::string_view text) {
    constexpr std::string_view Name = "charset";
    for (size_t from = Name.size(); from < text.size();) {
        const void* hit = std::memchr(text.data() + from, '=', text.size() - from);
        if (!hit) break;
        const size_t equals = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        if (EqualsNoCase(text.substr(equals - Name.size(), Name.size()), Name)) return equals - Name.size();
        from = equals + 1;
    }
    return std::string_view::npos;
}

// The code page a charset label starts with, "utf8" and "x-gbk" among them; longer names with a
// matching start count ("big5-hkscs", "gb2312-80"), blanks are not skipped.
TCodePage CodePageOfCharset(std::string_view value) {
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) value.remove_prefix(1);
    for (std::string_view gbk : {"gbk", "gb2312", "gb18030", "x-gbk"})
        if (StartsWithNoCase(value, gbk)) return cpGBK;
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (StartsWithNoCase(value, utf8)) return cpUTF8;
    if (StartsWithNoCase(value, "big5")) return cpBig5;
    return cpNone;
}

// A body that needs no conversion is handed on without a copy: bodies can be very large. One
// that is converted is kept in `received` as it came.
std::string Decoded(std::string body, TCodePage codePage, std::optional<std::string>& received) {
    received.reset();
    if (codePage != cpUTF8 && codePage != cpBig5) return body;
    std::string text = ::DecodeText(body, codePage);
    received = std::move(body);
    return text;
}

} // namespace

std::string THTTP::ReadBody(TCodePage codePage, uint64_t limit) {
    std::string body;
    ReserveForBody(body);
    ReservedRoomFiller filler(body);
    size_t used = 0;
    FBodyComplete = false;
    try {
        while (FBytesRead < limit) {
            // Read straight into the text: a body can be very large, and each copy costs.
            if (used + ReadChunk > body.capacity()) filler.Stop(); // the room is about to move
            body.resize(used + ReadChunk);
            uint32_t count = 0;
            if (!WinHttpReadData(FRequest, body.data() + used, ReadChunk, &count)) {
                // Cut short: what came is still returned, and the trace says why.
                Trace("ReadData Fail!");
                break;
            }
            if (FAborted) break;
            if (count == 0) {
                FBodyComplete = true;
                break;
            }
            count = static_cast<uint32_t>(std::min<uint64_t>(count, limit - FBytesRead));
            FBytesRead += count;
            used += count; // every byte, zero bytes included
            filler.Reached(used);
        }
    } catch (const std::bad_alloc&) {
        // A body larger than memory can hold is refused with a reason rather than cut silently.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        Trace("ReadData Fail!");
    }
    if (FBytesRead >= limit) FBodyComplete = true; // all that was asked for
    filler.Stop();
    body.resize(used);
    return DetectAndDecode(std::move(body), codePage);
}

// Room for the announced body, so it never has to be copied while it grows. Only room is taken
// from the announcement: the body is still read until the transport reports its end.
void THTTP::ReserveForBody(std::string& body) const {
    const std::string length = ::Between(AsciiLower(FResponseHeaders), "\ncontent-length:", "\r");
    const unsigned long long announced = std::strtoull(length.c_str(), nullptr, 10);
    try {
        ReserveLarge(body, static_cast<size_t>(std::min<unsigned long long>(announced, MaxBodyReservation)) +
                               ReadChunk);
    } catch (const std::bad_alloc&) {
        // The body then grows as it comes.
    }
}

std::string THTTP::DetectAndDecode(std::string body, TCodePage codePage) {
    if (codePage != cpAuto) {
        FCodePage = codePage;
        return Decoded(std::move(body), codePage, FReceivedBody);
    }
    FCodePage = cpNone;
    std::string_view charset;
    bool found = false;
    // The first Content-Type header decides whenever it names a charset at all.
    const std::string contentType = ::Between(AsciiLower(FResponseHeaders), "\ncontent-type:", "\r");
    if (size_t at = contentType.find("charset="); at != std::string::npos) {
        charset = std::string_view(contentType).substr(at + 8);
        found = true;
    }
    if (!found) {
        // Otherwise the body's first "charset=", and only when it stands inside a meta tag (or
        // before any tag at all).
        size_t at = FindCharsetMark(body);
        if (at != std::string::npos && at > 0) {
            size_t tag = body.rfind('<', at - 1);
            if (tag != std::string::npos && !StartsWithNoCase(std::string_view(body).substr(tag + 1), "meta"))
                at = std::string::npos;
        }
        if (at != std::string::npos) {
            charset = std::string_view(body).substr(at + 8);
            found = true;
        }
    }
    if (found) FCodePage = CodePageOfCharset(charset);
    return Decoded(std::move(body), FCodePage, FReceivedBody);
}

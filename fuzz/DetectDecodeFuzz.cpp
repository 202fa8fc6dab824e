// Automatic decoding with any response header block (the input before its first FF byte) and any
// body (after it): the code page it settles on is one of the four, or a set named beside cpNone,
// and the body is decoded from exactly that one. Settled from a start of the body, as the body
// arrives, the set is the one the whole body gives; converted in two pieces, the text is the text
// converted whole.
#include "FuzzCheck.h"
#include "engine/BodyCharset.h"
#include "engine/Session.h"
#include "text/TextDecoder.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static THTTP* const http = new THTTP; // opens no connection; kept for the whole run
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\xFF');
    http->FResponseHeaders = std::string(input.substr(0, split));
    const std::string body(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    const std::string decoded = http->DetectAndDecode(body, cpAuto);
    const TCodePage settled = http->FCodePage;
    FUZZ_CHECK(settled == cpNone || settled == cpGBK || settled == cpUTF8 || settled == cpBig5);
    FUZZ_CHECK(settled == cpNone || http->FCharsetName.empty());
    const Charset charset{settled, http->FCharsetName};
    FUZZ_CHECK(decoded == (charset.name.empty() ? DecodeText(body, settled) : CharsetToLocal(body, charset)));

    const size_t cut = body.empty() ? 0 : static_cast<unsigned char>(body[0]) * body.size() / 256;
    BodyCharsetSniffer early, whole;
    if (std::optional<Charset> settledEarly = early.Look(std::string_view(body).substr(0, cut), false))
        FUZZ_CHECK(*settledEarly == *whole.Look(body, true));
    TextDecoder decoder(charset);
    std::string pieces;
    const size_t taken = decoder.Convert(std::string_view(body).substr(0, cut), false, pieces);
    decoder.Convert(std::string_view(body).substr(taken), true, pieces);
    FUZZ_CHECK(pieces == decoded);

    FUZZ_CHECK(http->DetectAndDecode(body, cpBig5) == DecodeText(body, cpBig5));
    FUZZ_CHECK(http->FCodePage == cpBig5);
    return 0;
}

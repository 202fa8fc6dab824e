// Automatic decoding with any response header block (the input before its first FF byte) and any
// body (after it): the code page it settles on is one of the four, and the body is decoded from
// exactly that one.
#include "FuzzCheck.h"
#include "engine/Session.h"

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
    FUZZ_CHECK(decoded == DecodeText(body, settled));

    FUZZ_CHECK(http->DetectAndDecode(body, cpBig5) == DecodeText(body, cpBig5));
    FUZZ_CHECK(http->FCodePage == cpBig5);
    return 0;
}

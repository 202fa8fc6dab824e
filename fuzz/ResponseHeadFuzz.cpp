// Any bytes fed line by line, as libcurl hands a response's header lines over, give a well-formed
// final block or none: it starts with a status line of a final status, every line ends in CR LF
// and only the last line is empty; its Set-Cookie values come back in block order, and the jar
// takes them all.
#include "FuzzCheck.h"
#include "engine/CookieJar.h"
#include "engine/ResponseHead.h"
#include "text/Ascii.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// The Set-Cookie values of a block, read from its lines afresh.
std::vector<std::string> SetCookieValues(std::string_view block) {
    std::vector<std::string> values;
    block.remove_prefix(block.find("\r\n") + 2); // the status line
    while (!block.empty()) {
        const std::string_view line = block.substr(0, block.find("\r\n"));
        block.remove_prefix(line.size() + 2);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), "set-cookie"))
            values.emplace_back(TrimBlanks(line.substr(colon + 1)));
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ResponseHead head;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        const size_t length = end == std::string_view::npos ? input.size() : end + 1;
        head.AddLine(input.substr(0, length));
        input.remove_prefix(length);
    }
    const std::string& block = head.Block();
    if (!head.Complete()) {
        FUZZ_CHECK(block.empty() && head.Status() == 0);
        return 0;
    }
    FUZZ_CHECK(block.starts_with("HTTP/"));
    FUZZ_CHECK(head.Status() >= 200 && head.Status() <= 999);
    FUZZ_CHECK(block.ends_with("\r\n\r\n") && block.find("\r\n\r\n") == block.size() - 4);
    for (size_t i = 0; i < block.size(); ++i)
        if (block[i] == '\n') FUZZ_CHECK(i > 0 && block[i - 1] == '\r');

    const std::vector<std::string> expected = SetCookieValues(block);
    TCookieMgr jar;
    uint32_t index = 0;
    for (std::string value; head.Find("Set-Cookie", index, value); ++index) {
        FUZZ_CHECK(index < expected.size() && value == expected[index]);
        jar.AddCookieText(value);
    }
    FUZZ_CHECK(index == expected.size());
    // Whatever the server sent, what the jar would send back never breaks a header line.
    FUZZ_CHECK(jar.CookieHeader().find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    return 0;
}

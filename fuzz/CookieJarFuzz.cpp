// Any sequence of cookie texts leaves a well-formed jar: every line is "name=value" with a name
// and a value, and no two names are equal in any ASCII letter case.
#include "CookieMgr_u.h"
#include "FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <string>

namespace {

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TCookieMgr jar;
    while (input.remaining_bytes() > 0) {
        jar.AddCookieText(input.ConsumeRandomLengthString(512));
        std::set<std::string> names;
        std::string joined;
        for (const std::string& line : jar.Lines()) {
            const size_t eq = line.find('=');
            FUZZ_CHECK(eq != std::string::npos && eq >= 1);
            FUZZ_CHECK(eq + 1 < line.size()); // an empty value removes a cookie, never stores one
            FUZZ_CHECK(names.insert(AsciiLower(line.substr(0, eq))).second);
            joined += (joined.empty() ? "" : "; ") + line;
        }
        FUZZ_CHECK(jar.CookieHeader() == joined);
    }
    return 0;
}

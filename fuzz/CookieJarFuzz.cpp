// Any sequence of cookie texts, each set by one of a few hosts, leaves a well-formed jar: every
// line is "name=value" with a name and a value and no byte that would break a header line, no two
// names are equal in any ASCII letter case, and each request's Cookie header is a part of the
// jar's lines in their order, the plain-http one a part of the https one.
#include "FuzzCheck.h"
#include "engine/CookieJar.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Hosts that domain-match one another, and addresses that merely look as if they did.
constexpr std::array<const char*, 6> Hosts = {"example.com", "www.example.com", "WWW.Example.COM",
                                              "127.0.0.1",   "1.0.0.1",         ""};

std::vector<std::string> SplitHeader(const std::string& header) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < header.size()) {
        size_t end = header.find("; ", from);
        if (end == std::string::npos) end = header.size();
        lines.push_back(header.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// Whether every line of part occurs in whole, in the same order.
bool IsOrderedPart(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& line : part) {
        while (at < whole.size() && whole[at] != line)
            ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TCookieMgr jar;
    while (input.remaining_bytes() > 0) {
        const char* setter = Hosts[input.ConsumeIntegralInRange<size_t>(0, Hosts.size() - 1)];
        jar.AddCookieText(input.ConsumeRandomLengthString(512), setter);
        if (input.ConsumeBool()) jar.SetFirstRequestHost(Hosts[0]);
        std::set<std::string> names;
        std::string joined;
        const std::vector<std::string> lines = jar.Lines();
        for (const std::string& line : lines) {
            const size_t eq = line.find('=');
            FUZZ_CHECK(eq != std::string::npos && eq >= 1);
            FUZZ_CHECK(eq + 1 < line.size()); // an empty value removes a cookie, never stores one
            FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
            FUZZ_CHECK(names.insert(AsciiLower(line.substr(0, eq))).second);
            joined += (joined.empty() ? "" : "; ") + line;
        }
        FUZZ_CHECK(jar.CookieHeader() == joined);
        for (const char* host : Hosts) {
            const std::vector<std::string> secure = SplitHeader(jar.CookieHeaderFor(host, true));
            FUZZ_CHECK(IsOrderedPart(secure, lines));
            FUZZ_CHECK(IsOrderedPart(SplitHeader(jar.CookieHeaderFor(host, false)), secure));
        }
    }
    return 0;
}

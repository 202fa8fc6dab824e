// Byte-string helpers for tests: write and compare bytes as hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_bytes {

// "D6 D0" or "d6d0" -> the bytes D6 D0.
inline std::string FromHex(std::string_view hex) {
    std::string out;
    int high = -1;
    for (char c : hex) {
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// The bytes as upper-case hex pairs separated by blanks.
inline std::string ToHex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (!out.empty()) out.push_back(' ');
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 0xF]);
    }
    return out;
}

// Empty when the two are equal, else where they first differ, with a few bytes of each from there:
// for bodies of many MiB, whose full comparison output would take long to make and to read.
inline std::string FirstDifference(std::string_view a, std::string_view b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size()) return "";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at " + std::to_string(at) + ": " + ToHex(a.substr(at, 16)) + " | " +
           ToHex(b.substr(at, 16));
}

} // namespace testing_bytes

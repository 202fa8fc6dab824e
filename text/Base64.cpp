/*
 * Turns bytes into padded base64 text and back, working through 24-bit groups of three bytes or
 * four digits. Encoding indexes the alphabet directly, while decoding looks digits up in an
 * inverse table built from that same alphabet at compile time, so the two cannot disagree.
 * Decoding drops blanks first, then returns nothing at the first sign of bad input, never a
 * partial result.
 */
#include "text/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks a byte that is no base64 digit in the decoding table.
constexpr uint8_t NoDigit = 0xFF;

constexpr std::array<uint8_t, 256> DigitValues() {
    std::array<uint8_t, 256> values{};
    // '=' keeps this mark too, so padding that is out of place fails the digit lookup.
    for (auto& value : values)
        value = NoDigit;
    for (uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(Alphabet[i])] = i;
    return values;
}

constexpr auto Digits = DigitValues();

bool IsSkipped(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

} // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        out += Alphabet[v >> 18];
        out += Alphabet[(v >> 12) & 63];
        out += Alphabet[(v >> 6) & 63];
        out += Alphabet[v & 63];
    }
    const size_t left = bytes.size() - i;
    if (left > 0) {
        // The missing low bytes count as zero: "M" (0x4D) gives 0x4D0000, digits 19 and 16, hence
        // "TQ==".
        const uint32_t v = uint32_t(p[i]) << 16 | (left == 2 ? uint32_t(p[i + 1]) << 8 : 0);
        out += Alphabet[v >> 18];
        out += Alphabet[(v >> 12) & 63];
        out += left == 2 ? Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (!IsSkipped(c)) digits += c;
    if (digits.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // Stops at two, so a third '=' stays among the digits and is refused below.
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=')
        ++padding;
    std::string out;
    out.reserve(digits.size() / 4 * 3);
    uint32_t group = 0;
    for (size_t i = 0; i < digits.size() - padding; ++i) {
        const uint8_t value = Digits[static_cast<unsigned char>(digits[i])];
        if (value == NoDigit) return std::nullopt;
        group = group << 6 | value;
        if (i % 4 == 3) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
        }
    }
    // The last group before its padding: two digits give one byte, three digits two.
    if (padding == 2) {
        // Two digits hold 12 bits, the low four being filler: "TQ==" gives 19 << 6 | 16 = 1232,
        // and 1232 >> 4 = 77, "M".
        out += static_cast<char>(group >> 4);
    } else if (padding == 1) {
        out += static_cast<char>(group >> 10);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

// The address the URL field shows at start. It is kept scrambled so that it does not stand in
// the program as plain text: each character XOR a key byte, the key's 8 bytes used in turn,
// written as two hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::array<uint8_t, 8> DefaultUrlKey = {0x57, 0x65, 0x6E, 0x64, 0x72, 0x6F, 0x70, 0x21};

// "http://www.example.com/" scrambled with DefaultUrlKey.
inline constexpr const char* ScrambledDefaultUrl = "3F111A1448405F56201240010A0E1D513B0040071D025F";

// Unscrambles `text`: one character per pair of hex digits (a last lone digit is ignored); it
// stops without complaint at the first pair that is not hexadecimal and returns what it built.
std::string DecodeDefaultUrl(std::string_view text);

// The Simplified/Traditional character pairs, generated at build time from OpenCC's
// STCharacters and TSCharacters dictionaries (first candidate of each entry).
#pragma once

#include <cstddef>
#include <cstdint>

// A character as its local (GB18030) bytes packed big-endian into one number: two-byte
// characters are below 0x10000, four-byte characters at or above 0x01000000.
struct ScriptPair {
    uint32_t from;
    uint32_t to;
};

// Sorted by `from`.
extern const ScriptPair SimplifiedToTraditional[];
extern const size_t SimplifiedToTraditionalCount;
extern const ScriptPair TraditionalToSimplified[];
extern const size_t TraditionalToSimplifiedCount;

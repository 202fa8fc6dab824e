/*
 * Converts local text between the two Chinese scripts by looking up each character's code in a
 * table for the chosen direction. MapScript steps through the bytes one character at a time and
 * writes the counterpart, or the original bytes, into room from OutputBuffer. That room must be
 * checked before each write and cut to size at the end. ChsToCht and ChtToChs first shorten the
 * input at its zero byte, while MapScript itself reads all it is given.
 */
#include "text/ScriptMap.h"

#include "text/Ascii.h"
#include "text/Gb18030.h"
#include "text/OutputBuffer.h"
#include "text/ScriptTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A dense table for the two-byte characters (nearly all Chinese text) and a sorted list for the
// four-byte ones, built once per direction on first use.
class ScriptTable {
  public:
    // Codes are the character's bytes read as one big-endian number, so those below 0x10000 have
    // two bytes: 0xB0A1 is lead B0, trail A1. Slots left at 0 mean no counterpart.
    ScriptTable(const ScriptPair* pairs, size_t count) : twoByte_(Gb18030TwoByteCount, 0) {
        for (size_t i = 0; i < count; ++i) {
            if (pairs[i].from < 0x10000)
                twoByte_[Gb18030TwoByteIndex(static_cast<uint8_t>(pairs[i].from >> 8),
                                             static_cast<uint8_t>(pairs[i].from))] = pairs[i].to;
            else
                fourByte_.push_back(pairs[i]);
        }
    }
    uint32_t LookUpTwoByte(uint8_t lead, uint8_t trail) const {
        return twoByte_[Gb18030TwoByteIndex(lead, trail)];
    }
    uint32_t LookUpFourByte(uint32_t code) const {
        // The binary search needs the list in ascending order of `from`. The constructor keeps the
        // order of the source pairs and does not sort, so those must be sorted already.
        auto it = std::lower_bound(fourByte_.begin(), fourByte_.end(), code,
                                   [](const ScriptPair& p, uint32_t c) { return p.from < c; });
        return it != fourByte_.end() && it->from == code ? it->to : 0;
    }

  private:
    std::vector<uint32_t> twoByte_;
    std::vector<ScriptPair> fourByte_;
};

const ScriptTable& TableFor(ScriptDirection direction) {
    if (direction == ScriptDirection::ToTraditional) {
        // A static local is built by the first call that gets here, and other threads wait for it;
        // a direction never asked for costs nothing.
        static const ScriptTable table(SimplifiedToTraditional, SimplifiedToTraditionalCount);
        return table;
    }
    static const ScriptTable table(TraditionalToSimplified, TraditionalToSimplifiedCount);
    return table;
}

} // namespace

std::string MapScript(std::string_view local, ScriptDirection direction) {
    const ScriptTable& table = TableFor(direction);
    const auto* p = reinterpret_cast<const uint8_t*>(local.data());
    const auto* end = p + local.size();
    // A mapped character keeps its width nearly always; one of two bytes may become four.
    std::string mappedText;
    OutputRoom out = StartOutput(mappedText, local.size(), 2 * local.size());
    while (p < end) {
        // Below the limit at least OutputStepBytes (16) can be written, and a mapped character
        // takes 4 at most, so one check per character is enough. Growing may move the string,
        // hence `out` is replaced as a whole.
        if (out.at >= out.limit) out = GrowOutput(mappedText, out.at);
        const size_t length = Gb18030Step(p, static_cast<size_t>(end - p));
        uint32_t mapped = 0;
        if (length == 2)
            mapped = table.LookUpTwoByte(p[0], p[1]);
        else if (length == 4)
            mapped = table.LookUpFourByte(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                                          p[3]);
        if (!mapped) {
            // Unmapped characters, ASCII and bytes that are no character are copied as they are.
            std::memcpy(out.at, p, length);
            out.at += length;
        } else if (mapped >= 0x01000000) {
            // A counterpart of four bytes has a nonzero top byte, which is how its width is told
            // from the value alone. It is written highest byte first.
            out.at[0] = static_cast<char>(mapped >> 24);
            out.at[1] = static_cast<char>(mapped >> 16);
            out.at[2] = static_cast<char>(mapped >> 8);
            out.at[3] = static_cast<char>(mapped);
            out.at += 4;
        } else {
            out.at[0] = static_cast<char>(mapped >> 8);
            out.at[1] = static_cast<char>(mapped);
            out.at += 2;
        }
        // The input advances by the source character's length, which may differ from the number of
        // bytes written.
        p += length;
    }
    // The string is still longer than its text here, and this drops the unused room.
    FinishOutput(mappedText, out.at);
    return mappedText;
}

std::string ChsToCht(std::string_view text) {
    return MapScript(UpToFirstZero(text), ScriptDirection::ToTraditional);
}

std::string ChtToChs(std::string_view text) {
    return MapScript(UpToFirstZero(text), ScriptDirection::ToSimplified);
}

#include "ScriptMap.h"

#include "HugePages.h"
#include "ScriptTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// GB18030 byte ranges: lead 81-FE; a two-byte trail 40-7E or 80-FE; a four-byte character is
// lead, digit 30-39, lead, digit.
constexpr unsigned TrailCount = 0xFE - 0x40 + 1;
constexpr unsigned TwoByteSlots = (0xFE - 0x81 + 1) * TrailCount;

bool IsLead(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
bool IsDigit(uint8_t b) {
    return b >= 0x30 && b <= 0x39;
}
bool IsTrail(uint8_t b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// A dense table for the two-byte characters (nearly all Chinese text) and a sorted list for the
// four-byte ones, built once per direction on first use.
class ScriptTable {
  public:
    ScriptTable(const ScriptPair* pairs, size_t count) : twoByte_(TwoByteSlots, 0) {
        for (size_t i = 0; i < count; ++i) {
            if (pairs[i].from < 0x10000)
                twoByte_[Slot(pairs[i].from >> 8, pairs[i].from & 0xFF)] = pairs[i].to;
            else
                fourByte_.push_back(pairs[i]);
        }
    }
    uint32_t LookUpTwoByte(uint8_t lead, uint8_t trail) const { return twoByte_[Slot(lead, trail)]; }
    uint32_t LookUpFourByte(uint32_t code) const {
        auto it = std::lower_bound(fourByte_.begin(), fourByte_.end(), code,
                                   [](const ScriptPair& p, uint32_t c) { return p.from < c; });
        return it != fourByte_.end() && it->from == code ? it->to : 0;
    }

  private:
    static unsigned Slot(unsigned lead, unsigned trail) {
        return (lead - 0x81) * TrailCount + (trail - 0x40);
    }
    std::vector<uint32_t> twoByte_;
    std::vector<ScriptPair> fourByte_;
};

const ScriptTable& TableFor(ScriptDirection direction) {
    if (direction == ScriptDirection::ToTraditional) {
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
    // A mapped character keeps its width nearly always; room is made when one grows.
    std::string out;
    ReserveLarge(out, local.size() + 16);
    out.resize(local.size() + 16);
    char* o = out.data();
    char* limit = out.data() + out.size() - 8;
    while (p < end) {
        if (o >= limit) {
            const size_t used = static_cast<size_t>(o - out.data());
            out.resize(out.size() + out.size() / 2 + 16);
            o = out.data() + used;
            limit = out.data() + out.size() - 8;
        }
        const uint8_t b = *p;
        const size_t left = static_cast<size_t>(end - p);
        uint32_t mapped = 0;
        size_t length = 1;
        if (IsLead(b) && left >= 2 && IsTrail(p[1])) {
            mapped = table.LookUpTwoByte(b, p[1]);
            length = 2;
        } else if (IsLead(b) && left >= 4 && IsDigit(p[1]) && IsLead(p[2]) && IsDigit(p[3])) {
            mapped =
                table.LookUpFourByte(uint32_t(b) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
            length = 4;
        }
        if (!mapped) {
            // Unmapped characters, ASCII and bytes that are no character are copied as they are.
            std::memcpy(o, p, length);
            o += length;
        } else if (mapped >= 0x01000000) {
            o[0] = static_cast<char>(mapped >> 24);
            o[1] = static_cast<char>(mapped >> 16);
            o[2] = static_cast<char>(mapped >> 8);
            o[3] = static_cast<char>(mapped);
            o += 4;
        } else {
            o[0] = static_cast<char>(mapped >> 8);
            o[1] = static_cast<char>(mapped);
            o += 2;
        }
        p += length;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

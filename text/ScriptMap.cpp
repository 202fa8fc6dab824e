#include "ScriptMap.h"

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

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool IsTrail(uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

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
    static unsigned Slot(unsigned lead, unsigned trail) { return (lead - 0x81) * TrailCount + (trail - 0x40); }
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
    // A mapped character keeps its width nearly always; room is made when one grows.
    std::string out(local.size() + 16, '\0');
    size_t o = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(local.data());
    const size_t n = local.size();
    auto room = [&](size_t needed) {
        if (o + needed > out.size()) out.resize(out.size() + out.size() / 2 + needed);
    };
    auto copy = [&](size_t at, size_t count) {
        room(count);
        std::memcpy(out.data() + o, local.data() + at, count);
        o += count;
    };
    auto put = [&](uint32_t code) {
        room(4);
        if (code >= 0x01000000) {
            out[o++] = static_cast<char>(code >> 24);
            out[o++] = static_cast<char>(code >> 16);
        }
        out[o++] = static_cast<char>(code >> 8);
        out[o++] = static_cast<char>(code);
    };
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80 || !IsLead(b) || i + 1 >= n) {
            size_t run = i + 1;
            while (run < n && p[run] < 0x80) ++run;
            copy(i, run - i);
            i = run;
        } else if (IsTrail(p[i + 1])) {
            if (uint32_t mapped = table.LookUpTwoByte(b, p[i + 1]))
                put(mapped);
            else
                copy(i, 2);
            i += 2;
        } else if (IsDigit(p[i + 1]) && i + 3 < n && IsLead(p[i + 2]) && IsDigit(p[i + 3])) {
            uint32_t code = uint32_t(b) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
            if (uint32_t mapped = table.LookUpFourByte(code))
                put(mapped);
            else
                copy(i, 4);
            i += 4;
        } else {
            copy(i, 1);
            ++i;
        }
    }
    out.resize(o);
    return out;
}

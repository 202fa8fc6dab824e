#include "ScriptMap.h"

#include "ScriptTable.h"

#include <algorithm>
#include <cstdint>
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

void AppendPacked(std::string& out, uint32_t code) {
    if (code >= 0x01000000) out.push_back(static_cast<char>(code >> 24));
    if (code >= 0x01000000) out.push_back(static_cast<char>(code >> 16));
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code));
}

} // namespace

std::string MapScript(std::string_view local, ScriptDirection direction) {
    const ScriptTable& table = TableFor(direction);
    std::string out;
    out.reserve(local.size() + local.size() / 8);
    const auto* p = reinterpret_cast<const uint8_t*>(local.data());
    size_t n = local.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80 || !IsLead(b) || i + 1 >= n) {
            out.push_back(static_cast<char>(b));
            ++i;
        } else if (IsTrail(p[i + 1])) {
            uint32_t mapped = table.LookUpTwoByte(b, p[i + 1]);
            if (mapped)
                AppendPacked(out, mapped);
            else
                out.append(local.data() + i, 2);
            i += 2;
        } else if (IsDigit(p[i + 1]) && i + 3 < n && IsLead(p[i + 2]) && IsDigit(p[i + 3])) {
            uint32_t code = uint32_t(b) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
            uint32_t mapped = table.LookUpFourByte(code);
            if (mapped)
                AppendPacked(out, mapped);
            else
                out.append(local.data() + i, 4);
            i += 4;
        } else {
            out.push_back(static_cast<char>(b));
            ++i;
        }
    }
    return out;
}

#include "core/TimingChart.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::vector<PhaseSpan> RequestPhases(const ExchangeTimings& t, bool secure) {
    std::vector<std::pair<TimingPhase, int64_t>> ends = {{TimingPhase::Dns, t.dnsUs},
                                                         {TimingPhase::Connect, t.connectUs}};
    if (secure) ends.emplace_back(TimingPhase::Tls, t.tlsUs);
    ends.emplace_back(TimingPhase::Wait, t.firstByteUs);
    ends.emplace_back(TimingPhase::Receive, t.totalUs);
    std::vector<PhaseSpan> spans;
    int64_t reached = 0;
    for (const auto& [phase, end] : ends) {
        if (end < 0) {
            // The request ended while this phase was under way.
            if (t.totalUs > reached) spans.push_back({phase, reached, t.totalUs});
            break;
        }
        // libcurl's moments never go back; a stored record that does is drawn without gaps.
        const int64_t to = std::max(reached, end);
        spans.push_back({phase, reached, to});
        reached = to;
    }
    return spans;
}

namespace {

// Which phases get the minimum width: those the common scale would draw narrower. Each round
// takes the narrow ones out of the proportional share; their extra pixels shrink the scale for the
// rest, which may make more of them narrow;
// at most one round per phase. The pixels per microsecond for the others in `scale`.
std::vector<bool> NarrowPhases(const std::vector<int64_t>& durations, int widthPx, int minWidth,
                               double& scale) {
    std::vector<bool> narrow(durations.size(), false);
    size_t narrowCount = 0;
    scale = 0;
    for (size_t round = 0; round <= durations.size(); ++round) {
        double shared = 0; // a double: a damaged stored record may hold any count
        for (size_t i = 0; i < durations.size(); ++i)
            if (!narrow[i]) shared += double(durations[i]);
        if (shared <= 0) {
            std::fill(narrow.begin(), narrow.end(), true); // nothing took any time at all
            return narrow;
        }
        scale = double(widthPx - int64_t(minWidth) * int64_t(narrowCount)) / shared;
        bool changed = false;
        for (size_t i = 0; i < durations.size(); ++i)
            if (!narrow[i] && double(durations[i]) * scale < minWidth) {
                narrow[i] = true;
                ++narrowCount;
                changed = true;
            }
        if (!changed) break;
    }
    return narrow;
}

} // namespace

std::vector<std::vector<PhaseBar>> LayOutTimingChart(const std::vector<std::vector<PhaseSpan>>& requests,
                                                     int widthPx, int minWidthPx) {
    std::vector<int64_t> durations;
    for (const std::vector<PhaseSpan>& spans : requests)
        for (const PhaseSpan& span : spans)
            durations.push_back(std::max<int64_t>(0, span.toUs - span.fromUs));
    std::vector<std::vector<PhaseBar>> bars(requests.size());
    if (durations.empty() || widthPx <= 0) return bars;
    // However many phases there are, every one keeps at least a pixel and all fit the width.
    const int count = int(std::min<size_t>(durations.size(), size_t(widthPx)));
    const int minWidth = std::max(1, std::min(minWidthPx, widthPx / count));
    double scale = 0;
    const std::vector<bool> narrow = NarrowPhases(durations, widthPx, minWidth, scale);
    // Edges are rounded from the exact running position, so widths add up to the whole.
    double position = 0;
    size_t i = 0;
    for (size_t r = 0; r < requests.size(); ++r)
        for (const PhaseSpan& span : requests[r]) {
            const double width = narrow[i] ? minWidth : double(durations[i]) * scale;
            const int x = int(std::lround(position));
            position += width;
            bars[r].push_back({span, x, int(std::lround(position)) - x});
            ++i;
        }
    return bars;
}

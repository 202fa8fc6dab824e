// Where the time of a submission went, as bars to draw: each request's phases (name lookup,
// connect, TLS, waiting for the first byte, receiving the body) placed on one scale, the requests
// one after another. The exchange record paints these; the geometry lives here, free of any
// window, so that it can be checked by itself.
#pragma once

#include "engine/Exchange.h"

#include <cstdint>
#include <vector>

enum class TimingPhase { Dns, Connect, Tls, Wait, Receive };

// One phase of one request, in microseconds from that request's start.
struct PhaseSpan {
    TimingPhase phase = TimingPhase::Dns;
    int64_t fromUs = 0;
    int64_t toUs = 0;
};

// The phases a request went through, in order. `secure`: an https request, whose TLS handshake
// follows the connect (plain http has none). A phase under way when the request ended (a refused
// connection's connect, a silent server's wait) runs to the request's end; the phases after it
// never happened and are absent.
std::vector<PhaseSpan> RequestPhases(const ExchangeTimings& timings, bool secure);

// A phase as drawn: its place on the chart in pixels from the chart's left edge.
struct PhaseBar {
    PhaseSpan span;
    int x = 0;
    int width = 0;
};

// The requests of one submission as a waterfall over `widthPx` pixels: each request starts where
// the one before it ended, all on one scale, the last ending at the right edge. A phase that would
// be narrower than `minWidthPx` is drawn that wide, so that it can be seen and pointed at; the
// others share the rest of the width in proportion to their time. One list of bars per request.
std::vector<std::vector<PhaseBar>> LayOutTimingChart(const std::vector<std::vector<PhaseSpan>>& requests,
                                                     int widthPx, int minWidthPx);

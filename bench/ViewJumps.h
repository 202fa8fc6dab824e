// The window's bench modes for a large body used as a user would use it (bench_view jump, hex,
// repeat): each measures how long the window keeps input waiting, or how much memory it holds.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace view_bench {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start);
double ResidentMiB();

// Watches the window for `forMs`: the longest gap between ticks of a short timer is the longest
// input waited. `then` gets it.
void WatchInputWait(int forMs, std::function<void(double)> then);

// Shows the view text, pauses as a user would, then does `what` (find: the first Find of a text
// at the body's end; end: Ctrl+End; drag: the scroll bar dragged to the end; resize: the window
// made narrower). Prints shown_ms (the body shown from its view text) and jump_input_wait_ms;
// the program ends with 1 when the jump did not get where it should.
void TimeJump(const std::string& viewText, const std::string& what);

// The text at the body's end that TimeJump's Find looks for.
inline constexpr const char* EndMark = "wendrop-bench-end";

// Shows `bytes` in the hex view and drags its scroll bar to the end, then presses Ctrl+End.
// Prints hex_input_wait_ms.
void TimeHexScroll(const std::string& bytes);

// Submits `url` `count` times in a row; prints rss_mib_after_N after each has been shown.
void MeasureRepeatedSubmissions(const std::string& url, int count);

} // namespace view_bench

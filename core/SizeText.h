// Byte counts as a progress display shows them: decimal units, as the status line's KB (1 KB is
// 1000 bytes), with one decimal, so that the figure moves visibly while a large body arrives.
#pragma once

#include <cstdint>
#include <string>

// "512 B", "1.5 KB", "45.2 MB", "1.2 GB": the largest unit that leaves at least 1.0, rounded half
// up, never "1000.0" of a unit.
std::string SizeText(uint64_t bytes);
// SizeText of the whole bytes per second, with "/s": "20.1 MB/s".
std::string RateText(double bytesPerSecond);

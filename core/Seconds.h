// Time limits as people type them, for wendrop-cli's options and for curl commands read in.
#pragma once

#include <cstdint>
#include <string_view>

// Seconds as curl takes them ("5", "0.25"), in milliseconds rounded to the nearest, and at least 1
// for a time above zero (0 means "no limit"). False for anything else, negative and not finite
// numbers and more than 2,147,483 s (whose milliseconds would not fit 32 bits) included.
bool ParseSeconds(std::string_view text, int64_t& milliseconds);

// Large strings fill much faster in huge pages: one page fault per 2 MiB instead of per 4 KiB.
#pragma once

#include <string>

// Reserves room for `size` bytes and asks the kernel to back a large reservation with huge
// pages. Call before writing the bytes; small strings are only reserved.
void ReserveLarge(std::string& text, size_t size);

// Room in a string that the converters fill through a raw pointer. The loops check for room once
// a step and then write a character (or eight ASCII bytes) without bounds checks of their own;
// a text that grows past its first estimate still fits. The room is a plain value, held in the
// loop's own variables, so the compiler need not fear that a written byte changes it.
#pragma once

#include <cstddef>
#include <string>

// The most one step may write: sixteen ASCII bytes copied at once.
inline constexpr size_t OutputStepBytes = 16;

struct OutputRoom {
    char* at;    // where the next byte goes
    char* limit; // while at < limit, OutputStepBytes can be written at `at`
};

// Overwrites `text` with room for `expected` bytes and more. When the text may grow up to `most`
// bytes, that much is set aside untouched as well (where memory allows), so that growing never has
// to move what was written: for a text of many MiB the move costs more than the conversion.
OutputRoom StartOutput(std::string& text, size_t expected, size_t most = 0);

// Room for `expected` more bytes after what `text` holds, which stays: for text converted piece
// by piece as it arrives. FinishOutput ends it as for StartOutput.
OutputRoom AppendOutput(std::string& text, size_t expected);

// More room, keeping the bytes written before `at`.
OutputRoom GrowOutput(std::string& text, const char* at);

// Cuts `text` to the bytes written before `at`.
void FinishOutput(std::string& text, const char* at);

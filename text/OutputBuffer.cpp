#include "text/OutputBuffer.h"

#include "text/HugePages.h"

#include <algorithm>
#include <new>

namespace {

OutputRoom RoomFrom(std::string& text, size_t used) {
    return {text.data() + used, text.data() + text.size() - OutputStepBytes};
}

} // namespace

OutputRoom StartOutput(std::string& text, size_t expected, size_t most) {
    text.clear();
    if (most > expected) {
        try {
            ReserveLarge(text, most + 2 * OutputStepBytes);
        } catch (const std::bad_alloc&) {
            // Then the text moves if it grows.
        }
    }
    if (text.capacity() < expected + 2 * OutputStepBytes) ReserveLarge(text, expected + 2 * OutputStepBytes);
    text.resize(expected + 2 * OutputStepBytes);
    return RoomFrom(text, 0);
}

OutputRoom AppendOutput(std::string& text, size_t expected) {
    const size_t used = text.size();
    const size_t needed = used + expected + 2 * OutputStepBytes;
    // Grown by half at least, so that many small pieces appended one after another cost linear time.
    if (text.capacity() < needed) ReserveLarge(text, std::max(needed, text.capacity() + text.capacity() / 2));
    text.resize(needed);
    return RoomFrom(text, used);
}

OutputRoom GrowOutput(std::string& text, const char* at) {
    const size_t used = static_cast<size_t>(at - text.data());
    size_t grown = text.size() + text.size() / 2 + 2 * OutputStepBytes;
    // Within the room set aside, the text grows in place.
    if (text.capacity() >= text.size() + 2 * OutputStepBytes) grown = std::min(grown, text.capacity());
    text.resize(grown);
    return RoomFrom(text, used);
}

void FinishOutput(std::string& text, const char* at) {
    text.resize(static_cast<size_t>(at - text.data()));
}

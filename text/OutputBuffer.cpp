#include "text/OutputBuffer.h"

#include "text/HugePages.h"

namespace {

OutputRoom RoomFrom(std::string& text, size_t used) {
    return {text.data() + used, text.data() + text.size() - OutputStepBytes};
}

} // namespace

OutputRoom StartOutput(std::string& text, size_t expected) {
    ReserveLarge(text, expected + 2 * OutputStepBytes);
    text.resize(expected + 2 * OutputStepBytes);
    return RoomFrom(text, 0);
}

OutputRoom GrowOutput(std::string& text, const char* at) {
    const size_t used = static_cast<size_t>(at - text.data());
    text.resize(text.size() + text.size() / 2 + 2 * OutputStepBytes);
    return RoomFrom(text, used);
}

void FinishOutput(std::string& text, const char* at) {
    text.resize(static_cast<size_t>(at - text.data()));
}

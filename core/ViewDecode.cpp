#include "core/ViewDecode.h"

#include "text/CodePage.h"

namespace {

// An empty result is the one failure the two commands report: nothing would be left to show.
std::optional<std::string> Shown(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> Utf8DecodeCommand(std::string_view viewText) {
    std::string local;
    if (!Utf8ToLocalStrict(viewText, local)) return std::nullopt;
    return Shown(std::move(local));
}

std::optional<std::string> Big5DecodeCommand(std::string_view viewText) {
    return Shown(BIG5ToGBK(viewText));
}

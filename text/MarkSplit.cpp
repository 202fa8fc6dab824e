/*
 * Cuts text at the first start mark and the first end mark after it. Between only reads, while
 * SplitBetween also hands back the remainder, so a caller can feed `rest` in again to walk through
 * a list.
 */
#include "text/MarkSplit.h"

std::string Between(std::string_view text, std::string_view startMark, std::string_view endMark) {
    size_t start = 0;
    if (!startMark.empty()) {
        start = text.find(startMark);
        if (start == std::string_view::npos) return {};
    }
    // An empty start mark leaves `start` at 0 and adds no length, so the whole text is searched.
    std::string_view rest = text.substr(start + startMark.size());
    if (endMark.empty()) return std::string(rest);
    size_t end = rest.find(endMark);
    if (end == std::string_view::npos) return {};
    return std::string(rest.substr(0, end));
}

std::string SplitBetween(const std::string& text, std::string_view startMark, std::string_view endMark,
                         std::string& rest) {
    size_t start = 0;
    if (!startMark.empty()) {
        start = text.find(startMark);
        if (start == std::string::npos) {
            rest = text;
            return {};
        }
    }
    // This copy is what allows `rest` and `text` to be one string.
    std::string after = text.substr(start + startMark.size());
    std::string token;
    if (endMark.empty()) {
        token = std::move(after);
        after.clear();
    } else if (size_t end = after.find(endMark); end != std::string::npos) {
        token = after.substr(0, end);
        // The end mark goes too: "a=b" split at "=" gives "a" and leaves "b".
        after.erase(0, end + endMark.size());
    } else if (endMark.size() > 1) {
        token = std::move(after);
        after.clear();
    }
    rest = std::move(after);
    return token;
}

#include "core/ViewText.h"

#include "text/HugePages.h"
#include "text/ViewBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// Local text turned into the view's text at a time.
constexpr size_t ViewTextPieceBytes = 1024 * 1024;

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

std::string ViewReadBack(std::string_view text) {
    std::string out;
    ReserveLarge(out, ViewReadBackLength(text));
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Copy up to the next line break in one go; bodies can be tens of megabytes. The search
        // for CR stops at the next LF, so every byte is looked at a bounded number of times.
        const void* lf = std::memchr(p + i, '\n', n - i);
        size_t next = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
        if (const void* cr = std::memchr(p + i, '\r', next - i))
            next = static_cast<size_t>(static_cast<const char*>(cr) - p);
        out.append(p + i, next - i);
        if (next >= n) break;
        i = next + ((p[next] == '\r' && next + 1 < n && p[next + 1] == '\n') ? 2 : 1);
        if (i < n) out += "\r\n"; // a break at the very end starts no further line
    }
    return out;
}

namespace {

// Above this, the second half of a text is counted on a second thread: a body's size in the view
// is counted after its last byte, and a body can be hundreds of megabytes.
constexpr size_t CountedOnTwoThreads = 16 * 1024 * 1024;

LineBreakCounter CountLineBreaks(std::string_view text) {
    LineBreakCounter first, second;
    if (text.size() < CountedOnTwoThreads) {
        first.Add(text);
        return first;
    }
    const size_t half = text.size() / 2;
    std::thread counter;
    try {
        counter = std::thread([&] { second.Add(text.substr(half)); });
    } catch (const std::system_error&) {
        second.Add(text.substr(half));
    }
    first.Add(text.substr(0, half));
    if (counter.joinable()) counter.join();
    first.Append(second);
    return first;
}

} // namespace

size_t ViewReadBackLength(std::string_view text, const std::optional<LineBreakCounter>& counted) {
    const LineBreakCounter breaks =
        counted && counted->Bytes() == text.size() ? *counted : CountLineBreaks(text);
    // Every break becomes CR LF: a lone CR or LF grows by one byte, a CR LF pair stays, and a
    // break at the very end goes.
    const size_t length =
        text.size() + (breaks.CarriageReturns() - breaks.Pairs()) + (breaks.LineFeeds() - breaks.Pairs());
    return EndsWithLineBreak(text) ? length - 2 : length;
}

size_t LongestLineBytes(std::string_view text) {
    size_t longest = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        longest = std::max(longest, end);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return longest;
}

std::string ViewTextOf(std::string_view local) {
    // A piece at a time, each ending after a line feed: no character spans one, and a piece's
    // lines read back as they do in the whole text. Only a piece is ever held twice.
    std::string out;
    ReserveLarge(out, local.size() + local.size() / 2);
    std::string lines;
    while (!local.empty()) {
        const size_t newline = local.find('\n', std::min(local.size(), ViewTextPieceBytes));
        const bool last = newline == std::string_view::npos;
        const std::string_view piece = local.substr(0, last ? local.size() : newline + 1);
        if (last && piece.find('\r') == std::string_view::npos) {
            AppendViewUtf8(piece, out); // one line, as it stands: a long line is not copied first
            break;
        }
        lines = ViewReadBack(piece);
        if (!last) lines += "\r\n"; // the piece's final break, which ViewReadBack leaves off
        AppendViewUtf8(lines, out);
        local.remove_prefix(piece.size());
    }
    return out;
}

#include "core/LineDiff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <unordered_map>

namespace {

// The diff's work grows with the lines of both sides times the lines only one side has. Beyond
// this many steps (a second or two) two texts differ almost everywhere, and a line-by-line answer
// would take minutes for a few megabytes: the differing middle is then shown as changed whole.
constexpr uint64_t DiffStepBudget = 400'000'000;

// A lower bound of the lines the diff must delete from the shorter side: lines of it that the
// other side lacks, counted with their repeats.
uint64_t LeastDeletions(const std::vector<int>& a, const std::vector<int>& b, size_t distinct) {
    std::vector<int64_t> balance(distinct, 0);
    for (int n : a)
        ++balance[static_cast<size_t>(n)];
    for (int n : b)
        --balance[static_cast<size_t>(n)];
    uint64_t onlyA = 0, onlyB = 0;
    for (int64_t d : balance)
        (d > 0 ? onlyA : onlyB) += static_cast<uint64_t>(d > 0 ? d : -d);
    return std::min(onlyA, onlyB);
}

// Each distinct line becomes a number, so that the diff compares integers instead of strings.
// Equal numbers are equal lines, exactly.
std::vector<int> Numbered(const std::vector<std::string_view>& lines, size_t from, size_t to,
                          std::unordered_map<std::string_view, int>& numbers) {
    std::vector<int> out;
    out.reserve(to - from);
    for (size_t i = from; i < to; ++i)
        out.push_back(numbers.try_emplace(lines[i], static_cast<int>(numbers.size())).first->second);
    return out;
}

// Appends one run of differing lines: pairs of a removed and an added line as changed rows, the
// rest as removed, then added rows.
void AddRun(LineDiff& diff, std::vector<int64_t>& removed, std::vector<int64_t>& added) {
    if (removed.empty() && added.empty()) return;
    diff.changes.push_back(diff.rows.size());
    const size_t pairs = std::min(removed.size(), added.size());
    for (size_t i = 0; i < pairs; ++i)
        diff.rows.push_back({DiffRow::Kind::Changed, removed[i], added[i]});
    for (size_t i = pairs; i < removed.size(); ++i)
        diff.rows.push_back({DiffRow::Kind::Removed, removed[i], -1});
    for (size_t i = pairs; i < added.size(); ++i)
        diff.rows.push_back({DiffRow::Kind::Added, -1, added[i]});
    diff.changed += pairs;
    diff.removed += removed.size() - pairs;
    diff.added += added.size() - pairs;
    removed.clear();
    added.clear();
}

// Rows for the lines that differ between the common start and the common end.
void DiffMiddle(LineDiff& diff, size_t start, size_t leftEnd, size_t rightEnd) {
    std::vector<int64_t> removed, added;
    if (start == leftEnd || start == rightEnd) {
        // One side has nothing here: every line of the other is the difference.
        for (size_t i = start; i < leftEnd; ++i)
            removed.push_back(static_cast<int64_t>(i));
        for (size_t i = start; i < rightEnd; ++i)
            added.push_back(static_cast<int64_t>(i));
        return AddRun(diff, removed, added);
    }
    std::unordered_map<std::string_view, int> numbers;
    const std::vector<int> a = Numbered(diff.left, start, leftEnd, numbers);
    const std::vector<int> b = Numbered(diff.right, start, rightEnd, numbers);
    if ((a.size() + b.size()) * LeastDeletions(a, b, numbers.size()) > DiffStepBudget) {
        for (size_t i = start; i < leftEnd; ++i)
            removed.push_back(static_cast<int64_t>(i));
        for (size_t i = start; i < rightEnd; ++i)
            added.push_back(static_cast<int64_t>(i));
        return AddRun(diff, removed, added);
    }
    dtl::Diff<int> script(a, b);
    script.compose();
    auto l = static_cast<int64_t>(start), r = static_cast<int64_t>(start);
    for (const auto& [line, info] : script.getSes().getSequence()) {
        if (info.type == dtl::SES_DELETE) {
            removed.push_back(l++);
        } else if (info.type == dtl::SES_ADD) {
            added.push_back(r++);
        } else {
            AddRun(diff, removed, added);
            diff.rows.push_back({DiffRow::Kind::Same, l++, r++});
        }
    }
    AddRun(diff, removed, added);
}

} // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

LineDiff DiffLines(std::string_view left, std::string_view right) {
    LineDiff diff;
    diff.left = SplitLines(left);
    diff.right = SplitLines(right);
    // The lines both start and end with need no search, and most compared pages share most lines.
    const size_t shorter = std::min(diff.left.size(), diff.right.size());
    size_t head = 0;
    while (head < shorter && diff.left[head] == diff.right[head])
        ++head;
    size_t tail = 0;
    while (tail < shorter - head &&
           diff.left[diff.left.size() - 1 - tail] == diff.right[diff.right.size() - 1 - tail])
        ++tail;
    for (size_t i = 0; i < head; ++i)
        diff.rows.push_back({DiffRow::Kind::Same, static_cast<int64_t>(i), static_cast<int64_t>(i)});
    DiffMiddle(diff, head, diff.left.size() - tail, diff.right.size() - tail);
    for (size_t i = tail; i > 0; --i)
        diff.rows.push_back({DiffRow::Kind::Same, static_cast<int64_t>(diff.left.size() - i),
                             static_cast<int64_t>(diff.right.size() - i)});
    return diff;
}

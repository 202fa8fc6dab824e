// Two texts compared line by line for the history's compare window: the lines of both side by
// side, aligned, each row marked the same, changed (a line of the left replaced by one of the
// right), removed (left only) or added (right only). The comparison itself is dtl's (Wu, Manber
// and Myers' O(NP) algorithm); nothing here decides what matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct DiffRow {
    enum class Kind { Same, Changed, Removed, Added };
    Kind kind = Kind::Same;
    int64_t left = -1;  // the left line shown in this row, -1 for none
    int64_t right = -1; // the right line, -1 for none
};

struct LineDiff {
    // The lines (views into the texts compared, which must outlive this).
    std::vector<std::string_view> left, right;
    std::vector<DiffRow> rows;
    // Where each run of rows that differ begins, in order: the places "next change" steps to.
    std::vector<size_t> changes;
    size_t changed = 0, removed = 0, added = 0; // rows of each kind

    bool Identical() const { return changes.empty(); }
};

// The lines as the response view splits them: at CR LF, a lone CR and a lone LF, with no empty
// line after a final break.
std::vector<std::string_view> SplitLines(std::string_view text);

// Two texts that differ almost everywhere (so that the diff would take more than a second or two,
// as two unrelated pages of megabytes would) are not searched line by line: between their common
// first and last lines, every line is shown as changed, paired in order.
LineDiff DiffLines(std::string_view left, std::string_view right);

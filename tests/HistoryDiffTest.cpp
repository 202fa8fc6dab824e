// The compare window's two comparisons: responses line by line (rows aligned side by side and
// marked), and requests field by field.
#include "core/LineDiff.h"
#include "core/RequestDiff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The rows as marks: "=" same, "~" changed, "-" removed, "+" added.
std::string Marks(const LineDiff& diff) {
    std::string marks;
    // The kind's number picks the character, so this string must follow the order of the
    // enumerators in DiffRow::Kind: reordering them or adding one needs a matching change here.
    for (const DiffRow& row : diff.rows)
        marks += "=~-+"[static_cast<int>(row.kind)];
    return marks;
}

// Each case gives two texts, the expected mark of every row, and in changes the row index where
// each run of differing rows starts. A run may mix kinds: in "=~~+=" the lines b and c pair with X
// and Y, Z is left over as an added row, and the three rows form one run starting at row 1.
TEST(LineDiffTest, MarksEachRowAndFindsEachRunOfChanges) {
    const struct {
        std::string left, right, marks;
        std::vector<size_t> changes;
    } cases[] = {
        {"a\nb\nc", "a\nb\nc", "===", {}},
        {"a\nb\nc", "a\nB\nc", "=~=", {1}},
        {"a\nb\nc", "a\nc", "=-=", {1}},
        {"a\nb", "a\nb\nc", "==+", {2}},
        {"a\nb\nc\nd", "a\nX\nY\nZ\nd", "=~~+=", {1}},
        {"", "x\ny", "++", {0}},
        {"x\ny", "", "--", {0}},
        {"a\nb\nc\nd\ne", "a\nB\nc\nd\nE", "=~==~", {1, 4}},
        // Line breaks of any kind split the same way, and the last one adds no line.
        {"a\r\nb\rc\n", "a\nb\nc", "===", {}},
        // Bytes are compared exactly: zero and invalid bytes included.
        {std::string("k\0a\n\xFF", 5), std::string("k\0b\n\xFF", 5), "~=", {0}},
    };
    for (const auto& c : cases) {
        const LineDiff diff = DiffLines(c.left, c.right);
        EXPECT_EQ(Marks(diff), c.marks) << c.left << " | " << c.right;
        EXPECT_EQ(diff.changes, c.changes) << c.left << " | " << c.right;
        EXPECT_EQ(diff.Identical(), c.changes.empty());
    }
    // The totals count rows by kind, not runs: two lines replaced by three give two changed rows
    // and one added, and nothing removed.
    const LineDiff counted = DiffLines("a\nb\nc\nd", "a\nX\nY\nZ\nd");
    EXPECT_EQ(counted.changed, 2u);
    EXPECT_EQ(counted.added, 1u);
    EXPECT_EQ(counted.removed, 0u);
}

// The longest common subsequence's length by the textbook table, for small inputs.
size_t LcsLength(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // Cell t[i][j] holds the answer for the first i lines of a and the first j of b. The extra row
    // and column stand for an empty side and stay zero, so the loops can start at 1 and look back
    // without a bounds check.
    std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

TEST(LineDiffTest, RowsShowEveryLineOfBothSidesInOrderAndKeepAllCommonLines) {
    // The fixed seed repeats the same 300 rounds on every run. Texts of 0 to 11 lines drawn from
    // four letters give many repeated lines, where several alignments compete, and sometimes an
    // empty side.
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        std::string texts[2];
        for (std::string& text : texts)
            for (int n = static_cast<int>(random() % 12); n > 0; --n)
                text += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
        const LineDiff diff = DiffLines(texts[0], texts[1]);
        // These are the line numbers expected next on each side. A negative index in a row means
        // that side has no line there and its counter stays put, so a skipped, repeated or swapped
        // line shows up as a mismatch.
        int64_t nextLeft = 0, nextRight = 0;
        size_t same = 0;
        for (const DiffRow& row : diff.rows) {
            if (row.left >= 0) {
                EXPECT_EQ(row.left, nextLeft++);
            }
            if (row.right >= 0) {
                EXPECT_EQ(row.right, nextRight++);
            }
            // The index checks come first because a side without a line has no valid index to look
            // up. The comparison below works both ways: a Same row must pair equal lines, and a
            // row that pairs equal lines must be Same.
            const bool equal =
                row.left >= 0 && row.right >= 0 && diff.left[row.left] == diff.right[row.right];
            EXPECT_EQ(row.kind == DiffRow::Kind::Same, equal);
            same += row.kind == DiffRow::Kind::Same;
        }
        // The loop alone would not notice lines missing from the end, so both counters must have
        // reached the full line counts.
        EXPECT_EQ(nextLeft, static_cast<int64_t>(diff.left.size()));
        EXPECT_EQ(nextRight, static_cast<int64_t>(diff.right.size()));
        EXPECT_EQ(same, LcsLength(diff.left, diff.right)) << texts[0] << "|" << texts[1];
    }
}

TEST(LineDiffTest, TwoTextsThatDifferEverywhereAreShownChangedWholeAtOnce) {
    // Forty thousand lines a side, none shared but the first and the last: a line-by-line search
    // would take minutes.
    std::string left = "start\n", right = "start\n";
    for (int i = 0; i < 40000; ++i) {
        left += "left " + std::to_string(i) + "\n";
        right += "right " + std::to_string(i) + "\n";
    }
    left += "end\n";
    right += "extra\nend\n";
    const LineDiff diff = DiffLines(left, right);
    // One row for start, 40000 changed pairs, one added row for the extra line and one for end
    // make 40003. The check stops the test on failure, as front() and back() below need rows to
    // exist.
    ASSERT_EQ(diff.rows.size(), 40003u);
    EXPECT_EQ(diff.changes, (std::vector<size_t>{1}));
    EXPECT_EQ(diff.changed, 40000u);
    EXPECT_EQ(diff.added, 1u);
    EXPECT_EQ(diff.rows.front().kind, DiffRow::Kind::Same);
    EXPECT_EQ(diff.rows.back().kind, DiffRow::Kind::Same);
}

TEST(RequestDiffTest, ListsTheFieldsAndHeaderLinesThatDiffer) {
    SubmissionSettings a, b;
    a.url = b.url = "example.com/";
    a.method = "GET";
    b.method = "POST";
    // The explicit length keeps the trailing zero byte, which a plain literal would lose.
    b.postData = std::string("x=\0", 3);
    a.autoRedirect = false;
    a.customHeader = true;
    a.cookieText = "not sent";
    // Header lines pair up by name, ignoring case and position, but the paired lines are then
    // compared exactly: Accept is listed although only the case of its name differs. The line
    // without an equals sign is the same on both sides and yields nothing.
    a.headerLines = {"UserAgent=A", "Accept=text/html", "X-Gone=1", "loose line"};
    b.headerLines = {"accept=text/html", "useragent=B", "X-New=2", "loose line"};
    using F = RequestDifference::Field;
    const std::vector<RequestDifference> found = RequestDifferences(a, b);
    struct Expected {
        F field;
        std::string key, left, right;
        // The flags tell a missing line from an empty value: the post data on the left is empty
        // yet present, while X-New has no left line at all.
        bool leftPresent, rightPresent;
    };
    // The order matters, since results are compared by index: header lines follow the left
    // request's order, then come those found only on the right. A paired line's key takes the left
    // spelling.
    const std::vector<Expected> expected = {
        {F::Method, "", "GET", "POST", true, true},
        {F::PostData, "", "", std::string("x=\0", 3), true, true},
        {F::CustomHeader, "", "1", "0", true, true},
        {F::AutoRedirect, "", "0", "1", true, true},
        {F::HeaderLine, "UserAgent", "UserAgent=A", "useragent=B", true, true},
        {F::HeaderLine, "Accept", "Accept=text/html", "accept=text/html", true, true},
        {F::HeaderLine, "X-Gone", "X-Gone=1", "", true, false},
        {F::HeaderLine, "X-New", "", "X-New=2", false, true},
    };
    // A wrong count ends the test here, before the loop could index past the end of found.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].field, expected[i].field) << i;
        EXPECT_EQ(found[i].key, expected[i].key) << i;
        EXPECT_EQ(found[i].left, expected[i].left) << i;
        EXPECT_EQ(found[i].right, expected[i].right) << i;
        EXPECT_EQ(found[i].leftPresent, expected[i].leftPresent) << i;
        EXPECT_EQ(found[i].rightPresent, expected[i].rightPresent) << i;
    }
    EXPECT_TRUE(RequestDifferences(a, a).empty());
    // What neither request sent is no difference.
    SubmissionSettings c, d;
    // Both requests keep the default method and the default customHeader, so text left in these
    // fields must not count as a difference.
    c.postData = "x";
    c.cookieText = "shown, not sent";
    c.headerLines = {"A=1"};
    EXPECT_TRUE(RequestDifferences(c, d).empty());
}

} // namespace

// Where local text may be cut so that its pieces convert exactly as the whole (text/LocalCut.h).
#include "text/LocalCut.h"
#include "support/Bytes.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

#include <random>

using testing_bytes::FromHex;
using testing_bytes::ToHex;

namespace {

TEST(LocalCut, PiecesConvertExactlyAsTheWholeText) {
    // Bytes at the edges of GB18030's ranges: single bytes, lead bytes, both kinds of trail bytes,
    // four-byte digits and the bytes that are never part of a character.
    const std::string alphabet = FromHex("00 0A 2F 30 35 39 3A 40 41 7E 7F 80 81 84 8F 90 A1 D6 E3 FE FF");
    std::mt19937 random(20261215);
    for (int round = 0; round < 4000; ++round) {
        std::string local(random() % 40, '\0');
        for (char& c : local)
            c = alphabet[random() % alphabet.size()];
        for (size_t limit : {0, 1, 2, 3, 5}) {
            std::string joined;
            for (std::string_view rest = local; !rest.empty();) {
                const size_t cut = LocalCut(rest, limit);
                ASSERT_GT(cut, 0u) << ToHex(rest) << " / " << limit;
                ASSERT_LE(cut, rest.size()) << ToHex(rest) << " / " << limit;
                joined += LocalToUtf8(rest.substr(0, cut));
                rest.remove_prefix(cut);
            }
            ASSERT_EQ(joined, LocalToUtf8(local)) << ToHex(local) << " / " << limit;
        }
    }
}

TEST(LocalCut, ALimitAtOrPastTheEndTakesTheWholeText) {
    const std::string local = FromHex("D6 D0 81 30 81 30 41");
    for (size_t limit : {local.size(), local.size() + 1, size_t(-1)})
        EXPECT_EQ(LocalCut(local, limit), local.size()) << limit;
    EXPECT_EQ(LocalCut("", 0), 0u);
}

TEST(LocalCut, LongRunsOfMultiByteCharactersAreCutBetweenCharacters) {
    // No ASCII anywhere: the cut is found by reading character by character.
    const std::string chinese = FromHex("D6 D0 CE C4");
    std::string local;
    for (int i = 0; i < 30000; ++i)
        local += i % 7 == 0 ? FromHex("81 30 81 30") : i % 3 == 0 ? FromHex("95 32 82 36") : chinese;
    const size_t cut = LocalCut(local, 70001);
    EXPECT_LE(cut, 70001u);
    EXPECT_GT(cut, 70001u - 4);
    EXPECT_EQ(LocalToUtf8(local.substr(0, cut)) + LocalToUtf8(local.substr(cut)), LocalToUtf8(local));
}

} // namespace

// Saving a body as received: the name offered, and the file written whole or not at all.
#include "core/BodyFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TEST(BodyFile, NameIsTheLastSegmentOfTheUrlPath) {
    // The query is cut off before the last slash is sought, so "?q=/x.html" yields no name. An
    // empty segment or ".." falls back to "response.bin", and percent escapes stay undecoded.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/a/b/page.html?x=1#top", "page.html"},
        {"example.com/download/data.bin", "data.bin"},
        {"HTTPS://example.com/list/", "response.bin"},
        {"http://example.com", "response.bin"},
        {"http://example.com?q=/x.html", "response.bin"},
        {"http://example.com/a/..", "response.bin"},
        {"http://example.com/%E4%B8%AD.txt", "%E4%B8%AD.txt"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(BodyFileName(url), name) << url;
}

TEST(BodyFile, SaveWritesEveryByteAndReplacesAFileWhole) {
    std::string pattern = (fs::temp_directory_path() / "BodyFileTest.XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the path is taken from the pattern
    // only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "body.bin";
    // The temporary stream closes at the end of this statement, so the old contents are on file
    // before SaveBody runs.
    std::ofstream(file, std::ios::binary) << "an older and longer file";
    std::string bytes;
    // Every byte value occurs once, so stopping at a zero byte or translating line ends would
    // show.
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    EXPECT_EQ(SaveBody(file, bytes), "");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              1); // nothing left beside it

    const std::string error = SaveBody(dir, "x"); // a folder is no file to replace
    // rfind from position 0 matches only a prefix; whatever reason follows it is left unchecked.
    EXPECT_EQ(error.rfind("Cannot create file \"" + dir.string() + "\". ", 0), 0u) << error;
    fs::remove_all(dir);
}

} // namespace

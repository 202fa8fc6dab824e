// What the custom header list had before a history entry replaces it: kept in dated files beside
// CustomHead.ini, the file byte for byte and unsaved edits too; and the replacement itself.
#include "core/HeaderBackup.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int64_t Noon = 1'765'800'000'000; // some moment; names carry its local time

class HeaderBackupTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = testing_process::MakeTempDir("wendrop-header-backup");
        ASSERT_FALSE(dir.empty());
        file = dir / "CustomHead.ini";
    }
    void TearDown() override { fs::remove_all(dir); }

    static HeaderList ListOf(std::vector<std::string> lines) {
        HeaderList list;
        list.Assign(std::move(lines));
        return list;
    }

    fs::path dir, file;
};

TEST_F(HeaderBackupTest, NothingToKeepMakesNoFile) {
    EXPECT_TRUE(BackUpHeaderList(HeaderList(), file, Noon).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST_F(HeaderBackupTest, TheFileIsCopiedByteForByteBesideItself) {
    // LF line ends and bytes after a zero: what Save would not write again.
    const std::string bytes = std::string("A=1\nB=2\n\0tail", 13);
    ASSERT_TRUE(testing_process::WriteFile(file, bytes));
    ::chmod(file.c_str(), 0640);
    HeaderList list;
    list.Load(file);
    const std::vector<fs::path> made = BackUpHeaderList(list, file, Noon);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].parent_path(), dir);
    EXPECT_TRUE(made[0].filename().string().starts_with("CustomHead.ini.bak-"));
    EXPECT_EQ(testing_process::ReadFile(made[0]), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(made[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A second backup in the same second gets a name of its own.
    const std::vector<fs::path> again = BackUpHeaderList(list, file, Noon);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], made[0]);
}

TEST_F(HeaderBackupTest, EditsNotYetSavedAreKeptBesideTheFile) {
    ASSERT_TRUE(testing_process::WriteFile(file, "A=1\r\n"));
    const std::vector<fs::path> made = BackUpHeaderList(ListOf({"A=1", "B=unsaved"}), file, Noon);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(testing_process::ReadFile(made[0]), "A=1\r\n");
    EXPECT_TRUE(made[1].filename().string().ends_with("-unsaved"));
    EXPECT_EQ(testing_process::ReadFile(made[1]), "A=1\r\nB=unsaved\r\n");
    // Without a file, an edited list alone is kept.
    fs::remove(file);
    const std::vector<fs::path> alone = BackUpHeaderList(ListOf({"C=3"}), file, Noon);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(testing_process::ReadFile(alone[0]), "C=3\r\n");
}

TEST_F(HeaderBackupTest, ABackupThatCannotBeWrittenThrowsAndChangesNothing) {
    file = "/proc/wendrop-no-such-folder/CustomHead.ini";
    EXPECT_THROW(BackUpHeaderList(ListOf({"A=1"}), file, Noon), HeaderListError);
}

TEST(HeaderListAssignTest, TakesTheLinesAsTheyAreAndRefusesARepeatedKey) {
    HeaderList list;
    const std::vector<std::string> lines = {"UserAgent=x", std::string("Z=\0\xFF", 4), "", "no key"};
    list.Assign(lines);
    EXPECT_EQ(list.Lines(), lines);
    try {
        list.Assign({"A=1", "a=2"});
        FAIL() << "a repeated key was taken";
    } catch (const HeaderListError& e) {
        EXPECT_STREQ(e.what(), "A key with the name of \"a\" already exists");
    }
    EXPECT_EQ(list.Lines(), lines); // unchanged
    list.Assign({});
    EXPECT_EQ(list.Count(), 0);
}

} // namespace

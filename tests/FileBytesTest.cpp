#include "text/FileBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileBytesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "FileBytesTest.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    fs::path dir_;
};

// Sizes around the read piece (64 KiB), every byte value, and NUL bytes inside.
TEST_F(FileBytesTest, ReadsEveryByteOfFilesOfAnySize) {
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(200000)}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 % 256);
        const fs::path path = Write("file", bytes);
        std::string read = "stale";
        int error = -1;
        ASSERT_TRUE(ReadFileBytes(path, read, error)) << size;
        EXPECT_TRUE(read == bytes) << size;
    }
}

TEST_F(FileBytesTest, AFileThatCannotBeReadGivesTheSystemsReason) {
    const std::pair<fs::path, int> cases[] = {
        {dir_ / "missing", ENOENT},
        {dir_, EISDIR},
        {dir_ / "missing" / "below", ENOENT},
    };
    for (const auto& [path, expected] : cases) {
        std::string read = "stale";
        int error = 0;
        EXPECT_FALSE(ReadFileBytes(path, read, error)) << path;
        EXPECT_EQ(error, expected) << path;
        EXPECT_EQ(read, "") << path;
    }
}

// A FIFO without a writer would block an ordinary open for ever.
TEST_F(FileBytesTest, AFifoWithoutAWriterReadsAsNothing) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read = "stale";
    int error = 0;
    EXPECT_TRUE(ReadFileBytes(fifo, read, error));
    EXPECT_EQ(read, "");
}

// A writer that keeps its end open: what it wrote so far is what the FIFO holds.
TEST_F(FileBytesTest, AFifoWithAWriterReadsAsWhatItHoldsNow) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "X-A=1\r\n", 7), 7);
    std::string read;
    int error = 0;
    EXPECT_TRUE(ReadFileBytes(fifo, read, error)) << error;
    EXPECT_EQ(read, "X-A=1\r\n");
    ::close(writer);
}

// Files whose size the system reports wrongly, such as those under /proc (size 0), are read whole.
TEST_F(FileBytesTest, AFileLargerThanItsReportedSizeIsReadWhole) {
    std::string read;
    int error = 0;
    ASSERT_TRUE(ReadFileBytes("/proc/self/status", read, error));
    EXPECT_NE(read.find("Name:"), std::string::npos);
    EXPECT_NE(read.find("VmPeak:"), std::string::npos);
}

} // namespace

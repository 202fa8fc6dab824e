#include "text/FileBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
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

// Writes `pieces` to `fd` one at a time with a pause between them, then closes it: a writer that
// is slower than the reader, so that the reader finds nothing ready more than once.
std::thread SlowWriter(int fd, std::vector<std::string> pieces) {
    return std::thread([fd, pieces = std::move(pieces)] {
        for (const std::string& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        }
        ::close(fd);
    });
}

const std::vector<std::string> Pieces = {"first ", std::string(200000, 'x'), " last"};
const std::string Joined = Pieces[0] + Pieces[1] + Pieces[2];

// wendrop-cli reads a FIFO to its end: the open waits for the writer, the reads for its pieces.
TEST_F(FileBytesTest, AFifoReadToItsEndHasEverythingItsWriterWrote) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // Opened once the reader has opened its end (ENXIO before), for at most ten seconds.
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
        SlowWriter(fd, Pieces).join();
    });
    std::string read;
    int error = 0;
    EXPECT_TRUE(ReadFileBytes(fifo, read, error, ReadUntil::End)) << error;
    writer.join();
    EXPECT_TRUE(read == Joined) << read.size();
    EXPECT_FALSE(ReadFileBytes(dir_, read, error, ReadUntil::End));
    EXPECT_EQ(error, EISDIR);
}

// Standard input may come without blocking: a descriptor with nothing ready is waited for.
TEST_F(FileBytesTest, ADescriptorIsReadToItsEndEvenWithoutBlocking) {
    for (bool blocking : {true, false}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        if (!blocking) {
            ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        }
        std::thread writer = SlowWriter(ends[1], Pieces);
        std::string read;
        int error = 0;
        EXPECT_TRUE(ReadDescriptorBytes(ends[0], read, error)) << error;
        writer.join();
        ::close(ends[0]);
        EXPECT_TRUE(read == Joined) << blocking << " " << read.size();
    }
    std::string read = "stale";
    int error = 0;
    EXPECT_FALSE(ReadDescriptorBytes(-1, read, error));
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(read, "");
}

} // namespace

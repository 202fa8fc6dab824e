#include "text/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t ReadPiece = 64 * 1024;

// Reads `fd` into `bytes` until its end, or with ReadUntil::Now until it has nothing ready. A
// regular file's size is known, so it is read into room made once; the byte to spare sees the
// end without growing. Anything else grows as it comes.
bool ReadAll(int fd, std::string& bytes, int& error, ReadUntil until) {
    bytes.clear();
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    bytes.resize(sized ? static_cast<size_t>(info.st_size) + 1 : ReadPiece);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() + std::max(ReadPiece, bytes.size() / 2));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n > 0) {
            used += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (until == ReadUntil::Now) break; // all that a FIFO's writer has put in so far
            // A descriptor handed over without blocking (standard input may be one): wait for more.
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, -1);
        } else if (errno != EINTR) {
            error = errno;
            bytes.clear();
            return false;
        }
    }
    bytes.resize(used);
    return true;
}

} // namespace

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error, ReadUntil until) {
    bytes.clear();
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (until == ReadUntil::Now ? O_NONBLOCK : 0);
    int fd;
    do
        fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool read = ReadAll(fd, bytes, error, until);
    ::close(fd);
    return read;
}

bool ReadDescriptorBytes(int fd, std::string& bytes, int& error) {
    return ReadAll(fd, bytes, error, ReadUntil::End);
}

#include "text/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t ReadPiece = 64 * 1024;

} // namespace

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return false;
    }
    // A regular file's size is known, so it is read into room made once; the byte to spare sees
    // the end without growing. Anything else grows as it comes.
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    bytes.resize(sized ? static_cast<size_t>(info.st_size) + 1 : ReadPiece);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() + std::max(ReadPiece, bytes.size() / 2));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n > 0) {
            used += static_cast<size_t>(n);
        } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            break; // the end, or all that a FIFO's writer has put in so far
        } else if (errno != EINTR) {
            error = errno;
            ::close(fd);
            bytes.clear();
            return false;
        }
    }
    ::close(fd);
    bytes.resize(used);
    return true;
}

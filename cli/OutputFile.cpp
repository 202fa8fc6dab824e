#include "cli/OutputFile.h"

#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int MaxLinks = 40;
// Where an incomplete body goes when FILE exists: beside it, so the user finds it.
constexpr const char* IncompleteSuffix = ".incomplete";

// The path the bytes finally go to: FILE with every symbolic link in its last part followed.
fs::path FinalPath(const fs::path& path) {
    fs::path target = path;
    for (int i = 0; i < MaxLinks; ++i) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(target, failed))) break;
        const fs::path link = fs::read_symlink(target, failed);
        if (failed) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

std::string Failure(const std::string& path, int error) {
    return "cannot write file: " + path + " (" + std::strerror(error) + ")";
}

// Hands `write` a sink that writes to `fd`; false with the reason in `cause` when a write failed.
bool WriteTo(int fd, const OutputWriter& write, int& cause) {
    return write([fd, &cause](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                cause = n < 0 ? errno : EIO;
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    });
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A descriptor of our own (`own`), or the file at `path` opened without replacing it.
bool WriteInPlace(const std::string& path, int own, const OutputWriter& write, std::string& error) {
    const int fd = own >= 0 ? own : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    int cause = errno;
    bool written = fd >= 0 && WriteTo(fd, write, cause);
    if (fd >= 0 && own < 0 && ::close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (!written) error = Failure(path, cause);
    return written;
}

// A new file beside `target`, renamed to `destination` once all is written, with `mode`.
bool WriteAndRename(const fs::path& target, const fs::path& destination, mode_t mode,
                    const OutputWriter& write, const std::string& shown, std::string& error) {
    std::string temporary = (FolderOf(target) / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = Failure(shown, errno);
        return false;
    }
    int cause = 0;
    bool written = WriteTo(fd, write, cause);
    if (written && ::fchmod(fd, mode) != 0) {
        written = false;
        cause = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (written && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        written = false;
        cause = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        error = Failure(shown, cause);
    }
    return written;
}

// Before sending: a descriptor of our own must be open for writing.
int DescriptorProblem(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

} // namespace

bool CheckOutputFile(const std::string& path, std::string& error) {
    int cause = 0;
    struct stat info {};
    if (const int own = OwnDescriptorOf(path); own >= 0) {
        cause = DescriptorProblem(own);
    } else if (::stat(path.c_str(), &info) == 0) {
        // The kernel follows every link, the ones under /proc/self/fd among them.
        const fs::path target = FinalPath(path);
        if (S_ISDIR(info.st_mode))
            cause = EISDIR;
        else if (::access(path.c_str(), W_OK) != 0 ||
                 (S_ISREG(info.st_mode) && ::access(FolderOf(target).c_str(), W_OK | X_OK) != 0))
            cause = errno;
    } else if (errno != ENOENT || ::access(FolderOf(FinalPath(path)).c_str(), W_OK | X_OK) != 0) {
        cause = errno;
    }
    if (cause != 0) error = Failure(path, cause);
    return cause == 0;
}

bool WriteOutputFile(const std::string& path, bool whole, const OutputWriter& write, std::string& error,
                     std::string& keptAt) {
    keptAt.clear();
    if (const int own = OwnDescriptorOf(path); own >= 0) return WriteInPlace(path, own, write, error);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return WriteInPlace(path, -1, write, error);

    const fs::path target = FinalPath(path);
    const bool exists = ::stat(target.c_str(), &info) == 0;
    const mode_t mode = exists ? info.st_mode & 07777 : NewFileMode();
    if (exists && !whole) {
        keptAt = target.string() + IncompleteSuffix;
        return WriteAndRename(target, keptAt, mode, write, keptAt, error);
    }
    return WriteAndRename(target, target, mode, write, path, error);
}

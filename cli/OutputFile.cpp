#include "cli/OutputFile.h"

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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteInPlace(const fs::path& target, const std::string& path, std::string_view head,
                  std::string_view body, std::string& error) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    bool written = fd >= 0 && WriteAll(fd, head) && WriteAll(fd, body);
    const int cause = errno;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) error = Failure(path, cause);
    return written;
}

} // namespace

bool CheckOutputFile(const std::string& path, std::string& error) {
    const fs::path target = FinalPath(path);
    struct stat info {};
    int cause = 0;
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            cause = EISDIR;
        else if (::access(target.c_str(), W_OK) != 0 ||
                 (S_ISREG(info.st_mode) && ::access(FolderOf(target).c_str(), W_OK | X_OK) != 0))
            cause = errno;
    } else if (errno != ENOENT || ::access(FolderOf(target).c_str(), W_OK | X_OK) != 0) {
        cause = errno;
    }
    if (cause != 0) error = Failure(path, cause);
    return cause == 0;
}

bool WriteOutputFile(const std::string& path, std::string_view head, std::string_view body,
                     std::string& error) {
    const fs::path target = FinalPath(path);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return WriteInPlace(target, path, head, body, error);

    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string temporary = (FolderOf(target) / hidden).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = Failure(path, errno);
        return false;
    }
    bool written = WriteAll(fd, head) && WriteAll(fd, body) &&
                   ::fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode()) == 0;
    int cause = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        cause = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        error = Failure(path, cause);
    }
    return written;
}

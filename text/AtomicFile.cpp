#include "text/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tries at new temporary names before giving up; a clash needs another writer racing us.
constexpr int TempNameAttempts = 100;
constexpr int TempNameLength = 6;
// Links followed from the file's name before giving up, as the system's own limit (SYMLOOP_MAX).
constexpr int MaxLinksFollowed = 40;

FileSync& SyncHook() {
    static FileSync sync;
    return sync;
}

// A new, empty file named `target` + "." + random letters and digits. Created with O_EXCL
// rather than mkstemp so that a first save gets `mode` less the umask (0666 for any new file)
// instead of mkstemp's 0600. Returns -1 with errno set on failure.
int CreateTempFile(const std::string& target, std::string& name, mode_t mode) {
    static constexpr char Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof Chars - 2);
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        name = target + ".";
        for (int i = 0; i < TempNameLength; ++i)
            name += Chars[pick(random)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The file a write in place would change: `path`, with each symbolic link at its end followed (a
// relative link from the link's own folder). A name where nothing is yet is its own target, as a
// write would create the file there. False, with errno set, for a loop of links.
bool FollowLinks(const fs::path& path, fs::path& target) {
    target = path;
    for (int followed = 0; followed <= MaxLinksFollowed; ++followed) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::error_code error;
        const fs::path link = fs::read_symlink(target, error);
        if (error) {
            errno = error.value();
            return false;
        }
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Fills the new file `fd` and puts it in place of `target`; `old` is the file it replaces, if any.
int FillAndRename(int fd, const std::string& tempName, const fs::path& target, const struct stat* old,
                  std::string_view bytes) {
    auto fail = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(tempName.c_str());
        return error;
    };
    if (old) {
        // Only a privileged user can give a file away; anyone else keeps the file as their own.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
            (void)::fchown(fd, old->st_uid, old->st_gid);
        if (::fchmod(fd, old->st_mode & 07777) != 0) return fail(errno);
    }
    // On the disk before the rename: a crash after it must find the new bytes, not an empty file.
    const FileSync& sync = SyncHook();
    if (!WriteAll(fd, bytes) || (sync ? sync(fd) : ::fsync(fd)) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(tempName.c_str(), target.c_str()) != 0) return fail(errno);
    return 0;
}

} // namespace

void SetFileSyncForTesting(FileSync sync) {
    SyncHook() = std::move(sync);
}

int WriteFileAtomically(const fs::path& path, std::string_view bytes, mode_t newFileMode) {
    fs::path target;
    if (!FollowLinks(path, target)) return errno;
    // The replacement stands in for a write in place: a file that such a write could not change
    // is not replaced either (its folder may well allow the rename), and the new file keeps the
    // old one's owner and permissions.
    struct stat old {};
    const bool replacesFile = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacesFile) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) return errno;
        ::close(probe);
    }
    std::string tempName;
    const int fd = CreateTempFile(target.string(), tempName, newFileMode);
    if (fd < 0) return errno;
    return FillAndRename(fd, tempName, target, replacesFile ? &old : nullptr, bytes);
}

#include "core/HeaderList.h"

#include "text/Ascii.h"
#include "text/FileBytes.h"
#include "text/Gb18030.h"
#include "text/MarkSplit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// Tries at new temporary names before giving up; a clash needs another writer racing us.
constexpr int TempNameAttempts = 100;
constexpr int TempNameLength = 6;
// Links followed from the file's name before giving up, as the system's own limit (SYMLOOP_MAX).
constexpr int MaxLinksFollowed = 40;

// The text before the first "=", or "" when the line has none.
std::string_view KeyOf(std::string_view line) {
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

// Appends `text` with each ASCII letter that stands as a character of its own folded to lower
// case. A letter inside a multi-byte local character (81 41 is one character) is kept as it is;
// a byte that starts no character is one byte, and what follows it is read afresh.
void AppendFoldedCase(std::string& out, std::string_view text) {
    const size_t start = out.size();
    out += text;
    for (size_t i = start; i < out.size();) {
        const size_t length = Gb18030Step(out, i);
        if (length == 1) out[i] = AsciiLower(out[i]);
        i += length;
    }
}

std::string FoldedCase(std::string_view text) {
    std::string folded;
    AppendFoldedCase(folded, text);
    return folded;
}

[[noreturn]] void ThrowOutOfBounds(int index) {
    throw HeaderListError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void ThrowDuplicate(const std::string& key) {
    throw HeaderListError("A key with the name of \"" + key + "\" already exists");
}

std::string FullPath(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return (error ? path : full).string();
}

[[noreturn]] void ThrowFileError(const char* what, const fs::path& path, int error) {
    throw HeaderListError(std::string(what) + " \"" + FullPath(path) + "\". " + std::strerror(error));
}

// The file's bytes. Read without blocking, so that a FIFO at the path cannot hang the window.
std::string ReadFile(const fs::path& path) {
    std::string text;
    int error = 0;
    if (!ReadFileBytes(path, text, error)) ThrowFileError("Cannot open file", path, error);
    return text;
}

// Calls `take` with each line of `text`, in order. Breaks at CR LF, lone CR and lone LF; a break
// at the very end ends the last line and adds none.
template <class Take> void ForEachLine(std::string_view text, Take&& take) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        take(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) take(text.substr(start));
}

// A new, empty file named `target` + "." + random letters and digits. Created with O_EXCL
// rather than mkstemp so that a first save gets the permissions of any new file (0666 less the
// umask) instead of mkstemp's 0600. Returns -1 with errno set on failure.
int CreateTempFile(const std::string& target, std::string& name) {
    static constexpr char Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof Chars - 2);
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        name = target + ".";
        for (int i = 0; i < TempNameLength; ++i)
            name += Chars[pick(random)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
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

bool WriteAll(int fd, const std::string& bytes) {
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

} // namespace

HeaderList::HeaderList() : lines_{BuiltInLine} {}

void HeaderList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) ThrowOutOfBounds(index);
}

std::string HeaderList::Key(int index) const {
    CheckIndex(index);
    return std::string(KeyOf(lines_[static_cast<size_t>(index)]));
}

std::string HeaderList::Value(int index) const {
    CheckIndex(index);
    std::string value;
    SplitBetween(lines_[static_cast<size_t>(index)], "", "=", value);
    return value;
}

bool HeaderList::KeysMatch(std::string_view a, std::string_view b) {
    return !a.empty() && a.size() == b.size() && FoldedCase(a) == FoldedCase(b);
}

int HeaderList::FindKey(std::string_view key, int except) const {
    for (int i = 0; i < Count(); ++i) {
        if (i != except && KeysMatch(KeyOf(lines_[static_cast<size_t>(i)]), key)) return i;
    }
    return -1;
}

void HeaderList::SetLine(int index, const std::string& key, const std::string& value) {
    // The grid of an empty list still shows one row; typing into it makes the first line.
    bool creates = lines_.empty() && index == 0;
    if (!creates) CheckIndex(index);
    if (key.find('=') != std::string::npos) throw HeaderListError("Invalid key \"" + key + "\"");
    if (FindKey(key, index) >= 0) ThrowDuplicate(key);
    if (creates) {
        lines_.push_back(key + "=" + value);
    } else {
        lines_[static_cast<size_t>(index)] = key + "=" + value;
    }
}

void HeaderList::SetKey(int index, const std::string& key) {
    SetLine(index, key, lines_.empty() ? std::string() : Value(index));
}

void HeaderList::SetValue(int index, const std::string& value) {
    SetLine(index, lines_.empty() ? std::string() : Key(index), value);
}

int HeaderList::Insert(const std::string& key, const std::string& value, int currentIndex) {
    // The add box takes a whole "key=value" entry too; only a bare key needs the separator.
    std::string line = key.find('=') == std::string::npos ? key + "=" + value : key + value;
    const std::string lineKey(KeyOf(line));
    if (FindKey(lineKey, -1) >= 0) ThrowDuplicate(lineKey);
    if (currentIndex >= 0 && currentIndex < Count() && Key(currentIndex).empty() &&
        Value(currentIndex).empty()) {
        lines_[static_cast<size_t>(currentIndex)] = std::move(line);
        return currentIndex;
    }
    lines_.push_back(std::move(line));
    return Count() - 1;
}

int HeaderList::DeleteRow(int gridRow, int currentGridRow) {
    int index = gridRow - 1;
    CheckIndex(index);
    int lastGridRow = Count(); // at least 1 here: the list holds the line being deleted
    if (currentGridRow == lastGridRow && Count() > 1) --currentGridRow;
    lines_.erase(lines_.begin() + index);
    return currentGridRow;
}

bool HeaderList::LeaveRow(int index) {
    if (index < 0 || index >= Count() || !Key(index).empty() || !Value(index).empty()) return false;
    lines_.erase(lines_.begin() + index);
    return true;
}

void HeaderList::Load(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    LoadText(ReadFile(path));
}

void HeaderList::LoadText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    // The keys seen so far are kept folded in a set, so that a file of any size loads in linear
    // time. The set holds views of one buffer of folded keys, made large enough at the start
    // that it never moves.
    std::string foldedKeys;
    foldedKeys.reserve(text.size());
    // Room for every line at once; growing the set rehashes all keys.
    const size_t mostLines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n') +
                                                     std::count(text.begin(), text.end(), '\r'));
    std::unordered_set<std::string_view> seen(mostLines);
    lines_.clear();
    lines_.reserve(mostLines);
    ForEachLine(text, [&](std::string_view line) {
        const std::string_view key = KeyOf(line);
        if (!key.empty()) {
            const size_t at = foldedKeys.size();
            AppendFoldedCase(foldedKeys, key);
            if (!seen.insert(std::string_view(foldedKeys).substr(at)).second)
                ThrowDuplicate(std::string(key));
        }
        lines_.emplace_back(line);
    });
}

namespace {

FileSync& SaveFileSync() {
    static FileSync sync;
    return sync;
}

} // namespace

void SetFileSyncForTesting(FileSync sync) {
    SaveFileSync() = std::move(sync);
}

void HeaderList::Save(const fs::path& path) const {
    std::string bytes;
    for (const std::string& line : lines_)
        bytes += line + "\r\n";

    fs::path target;
    if (!FollowLinks(path, target)) ThrowFileError("Cannot create file", path, errno);
    // The replacement stands in for a write in place: a file that such a write could not change
    // is not replaced either (its folder may well allow the rename), and the new file keeps the
    // old one's owner and permissions.
    struct stat old {};
    const bool replacesFile = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacesFile) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) ThrowFileError("Cannot create file", path, errno);
        ::close(probe);
    }
    std::string tempName;
    int fd = CreateTempFile(target.string(), tempName);
    if (fd < 0) ThrowFileError("Cannot create file", path, errno);
    auto fail = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(tempName.c_str());
        ThrowFileError("Cannot create file", path, error);
    };
    if (replacesFile) {
        // Only a privileged user can give a file away; anyone else keeps the file as their own.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    // On the disk before the rename: a crash after it must find the new lines, not an empty file.
    const FileSync& sync = SaveFileSync();
    if (!WriteAll(fd, bytes) || (sync ? sync(fd) : ::fsync(fd)) != 0) fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(tempName.c_str(), target.c_str()) != 0) fail(errno);
}

void HeaderList::Assign(std::vector<std::string> lines) {
    std::unordered_set<std::string> seen;
    for (const std::string& line : lines) {
        const std::string_view key = KeyOf(line);
        if (!key.empty() && !seen.insert(FoldedCase(key)).second) ThrowDuplicate(std::string(key));
    }
    lines_ = std::move(lines);
}

std::string HeaderList::FoldedKey(std::string_view key) {
    return FoldedCase(key);
}

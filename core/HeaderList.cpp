#include "HeaderList.h"

#include "FuncLib.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tries at new temporary names before giving up; a clash needs another writer racing us.
constexpr int TempNameAttempts = 100;
constexpr int TempNameLength = 6;

std::string KeyOf(const std::string& line) {
    std::string rest;
    return SplitBetween(line, "", "=", rest);
}

[[noreturn]] void ThrowOutOfBounds(int index) {
    throw HeaderListError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void ThrowDuplicate(const std::string& key) {
    throw HeaderListError("A key with the name of \"" + key + "\" already exists");
}

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes in the local character starting at `at`. Only the lead of a multi-byte character is
// looked at, so a trail byte that happens to be an ASCII letter is never folded.
size_t CharLength(const std::string& s, size_t at) {
    auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0x81 || lead > 0xFE || at + 1 >= s.size()) return 1;
    auto second = static_cast<unsigned char>(s[at + 1]);
    if (second >= '0' && second <= '9') return at + 3 < s.size() ? 4 : 1;
    return 2;
}

// Keys match with ASCII letters folded; every other character must be the same bytes.
bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        size_t length = CharLength(a, i);
        if (length == 1) {
            auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x != y && !(IsAsciiLetter(x) && IsAsciiLetter(y) && (x | 0x20) == (y | 0x20))) return false;
        } else if (a.compare(i, length, b, i, length) != 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string FullPath(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return (error ? path : full).string();
}

[[noreturn]] void ThrowFileError(const char* what, const fs::path& path, int error) {
    throw HeaderListError(std::string(what) + " \"" + FullPath(path) + "\". " + std::strerror(error));
}

// The file's bytes. Opened without blocking so that a FIFO at the path cannot hang the window.
std::string ReadFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) ThrowFileError("Cannot open file", path, errno);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            int error = errno;
            ::close(fd);
            ThrowFileError("Cannot open file", path, error);
        }
    }
    ::close(fd);
    return text;
}

// Breaks at CR LF, lone CR and lone LF; a break at the very end ends the last line and adds none.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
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
    return KeyOf(lines_[static_cast<size_t>(index)]);
}

std::string HeaderList::Value(int index) const {
    CheckIndex(index);
    std::string value;
    SplitBetween(lines_[static_cast<size_t>(index)], "", "=", value);
    return value;
}

int HeaderList::FindKey(const std::string& key, int except) const {
    if (key.empty()) return -1;
    for (int i = 0; i < Count(); ++i) {
        if (i != except && SameKey(KeyOf(lines_[static_cast<size_t>(i)]), key)) return i;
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
    std::string lineKey = KeyOf(line);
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
    std::string text = ReadFile(path);
    text.resize(std::min(text.size(), text.find('\0')));
    lines_.clear();
    for (std::string& line : SplitLines(text)) {
        std::string key = KeyOf(line);
        if (FindKey(key, -1) >= 0) ThrowDuplicate(key);
        lines_.push_back(std::move(line));
    }
}

void HeaderList::Save(const fs::path& path) const {
    std::string bytes;
    for (const std::string& line : lines_)
        bytes += line + "\r\n";

    std::string tempName;
    int fd = CreateTempFile(path.string(), tempName);
    if (fd < 0) ThrowFileError("Cannot create file", path, errno);
    auto fail = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(tempName.c_str());
        ThrowFileError("Cannot create file", path, error);
    };
    // A replaced file keeps its permissions, as it would if it were rewritten in place.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
        fail(errno);
    }
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(tempName.c_str(), path.c_str()) != 0) fail(errno);
}

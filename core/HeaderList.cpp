#include "core/HeaderList.h"

#include "text/Ascii.h"
#include "text/AtomicFile.h"
#include "text/FileBytes.h"
#include "text/Gb18030.h"
#include "text/MarkSplit.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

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

std::string DuplicateMessage(const std::string& key) {
    return "A key with the name of \"" + key + "\" already exists";
}

[[noreturn]] void ThrowDuplicate(const std::string& key) {
    throw HeaderListError(DuplicateMessage(key));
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
    try {
        LoadText(ReadFile(path));
    } catch (DuplicateKeyInFile& stopped) {
        stopped.file = FullPath(path);
        throw;
    }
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
            if (!seen.insert(std::string_view(foldedKeys).substr(at)).second) {
                const std::string repeated(key);
                throw DuplicateKeyInFile(DuplicateMessage(repeated), repeated, Count() + 1, "");
            }
        }
        lines_.emplace_back(line);
    });
}

void HeaderList::Save(const fs::path& path) const {
    std::string bytes;
    for (const std::string& line : lines_)
        bytes += line + "\r\n";
    if (const int error = WriteFileAtomically(path, bytes)) ThrowFileError("Cannot create file", path, error);
}

fs::path HeaderList::BackupPath(const fs::path& path) {
    fs::path backup = path;
    backup += ".bak";
    return backup;
}

fs::path HeaderList::KeepBackup(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    const fs::path backup = BackupPath(path);
    if (const int error = WriteFileAtomically(backup, ReadFile(path)))
        ThrowFileError("Cannot create file", backup, error);
    return backup;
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

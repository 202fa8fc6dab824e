// The custom header list: ordered "key=value" lines with unique keys, the editing rules of the
// header editor's grid, and the CustomHead.ini file. The window's grid is a thin view over this
// class, so every rule lives here. Text is local-code-page bytes; nothing is converted or trimmed.
#pragma once

#include "text/AtomicFile.h" // SetFileSyncForTesting: how Save makes its bytes durable

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Every refusal and file failure of the list; what() is the text shown to the user.
class HeaderListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The load of a file stopped at a repeated key. what() is the duplicate-key message as for any
// repeated key; the rest says where, so that the user can mend the file.
class DuplicateKeyInFile : public HeaderListError {
  public:
    DuplicateKeyInFile(const std::string& message, std::string key, int line, std::string file)
        : HeaderListError(message), key(std::move(key)), line(line), file(std::move(file)) {}

    std::string key;  // as the file has it
    int line;         // of the file, from 1, as Load splits it into lines
    std::string file; // the file's full path; "" for a text read already (LoadText)
};

class HeaderList {
  public:
    // The line the list holds until a file replaces it.
    static constexpr const char* BuiltInLine = "UserAgent=Baiduspider";

    HeaderList();

    const std::vector<std::string>& Lines() const { return lines_; }
    // Removes every line, the built-in one included.
    void Clear() { lines_.clear(); }
    int Count() const { return static_cast<int>(lines_.size()); }

    // The text before the first "=" of line `index`, and everything after it; a line without
    // "=" has an empty key and is all value. Throws "List index out of bounds (N)".
    std::string Key(int index) const;
    std::string Value(int index) const;

    // Rewrite line `index` as key "=" value, changing one side. A key holding "=" is refused
    // with: Invalid key "KEY"; a key that matches another line's (see KeysMatch) with the
    // duplicate-key error (see Insert). On an empty list, index 0 is the grid's empty
    // row and the edit creates the line. The list is unchanged when an edit is refused.
    void SetKey(int index, const std::string& key);
    void SetValue(int index, const std::string& value);

    // The add command: the line key + "=" + value, whose key is its text before the first "=".
    // A typed key that already holds "=" brings its own separator, so "X=1" with an empty value
    // yields key "X", value "1" (not "1="), and "Y=a" with value "b" the line "Y=ab". It fills line
    // `currentIndex` when that line exists and has an empty key and value, otherwise goes after the last
    // line. Returns the line's index. A key already present is refused, list unchanged, with: A key with the
    // name of "KEY" already exists
    int Insert(const std::string& key, const std::string& value, int currentIndex);

    // Removes the line shown in grid row `gridRow` (rows count from 1 below the title row) and
    // returns the grid row to select next: when `currentGridRow` is the grid's last row and
    // more than one line is left before the deletion, it moves up by one first. A row holding
    // no line (an empty list shows one empty row) throws "List index out of bounds (N)" with N
    // the line index, and nothing is removed.
    int DeleteRow(int gridRow, int currentGridRow);

    // Called when the selection moves from line `index` to another row: a line with an empty
    // key and value is dropped. Returns whether it was.
    bool LeaveRow(int index);

    // Replaces the list with the lines of the file at `path` when one exists there (a directory
    // or nothing leaves the list as it is). The text ends at its first zero byte and breaks at
    // CR LF, lone CR and lone LF; a break at the very end adds no line. Lines are added in file
    // order, so a repeated key throws the duplicate-key error (a DuplicateKeyInFile, naming the
    // file and the line) with the lines before it loaded.
    // A file that cannot be read throws: Cannot open file "FULLPATH". REASON
    void Load(const std::filesystem::path& path);
    // The same for a file's text read already (wendrop-cli reads FIFOs and standard input itself).
    void LoadText(std::string_view text);

    // Replaces the list with `lines` (a request reopened from the history). A key that matches
    // an earlier line's throws the duplicate-key error and leaves the list as it was. Lines are
    // taken as they are: zero bytes and line breaks inside a line stay.
    void Assign(std::vector<std::string> lines);

    // Writes every line followed by CR LF (an empty list gives an empty file) to a new file
    // beside `path` and renames it over `path`, so a failure never leaves a partial file and
    // keeps the old one. Otherwise it does what a write in place would: a symbolic link at
    // `path` is followed and its target replaced (the link stays); an existing file keeps its
    // permissions (and owner, where the user may give it); a file the user may not write is
    // refused. Failure throws: Cannot create file "FULLPATH". REASON (the path as given).
    void Save(const std::filesystem::path& path) const;

    // Keeps the file at `path` as it is under BackupPath(path), replacing an older backup, before
    // a save replaces the file; the name it was kept under, or an empty path when there is no
    // file to keep. Failure throws: Cannot open file "FULLPATH". REASON, or Cannot create file
    // "FULLBACKUPPATH". REASON.
    static std::filesystem::path KeepBackup(const std::filesystem::path& path);
    // "CustomHead.ini.bak" beside "CustomHead.ini".
    static std::filesystem::path BackupPath(const std::filesystem::path& path);

    // The unique-key rule: two non-empty keys match when they are the same local text but for
    // the case of ASCII letters. A letter byte inside a multi-byte character is no letter (81 41
    // and 81 61 are two characters); a byte that starts no character stands alone, and the
    // bytes after it are read as characters of their own. Empty keys never match: they need not
    // be unique.
    static bool KeysMatch(std::string_view a, std::string_view b);
    // The form under which keys match: KeysMatch(a, b) is FoldedKey(a) == FoldedKey(b) for
    // non-empty keys.
    static std::string FoldedKey(std::string_view key);

  private:
    // Index of a line other than `except` whose key matches `key`, or -1.
    int FindKey(std::string_view key, int except) const;
    void CheckIndex(int index) const;
    void SetLine(int index, const std::string& key, const std::string& value);

    std::vector<std::string> lines_;
};

/*
 * Makes up to two backups: a copy of the file on disk, then the list in memory when that copy
 * would not hold it. Whether the file exists also picks the test for the second: a comparison with
 * the file, or else with a fresh list's built-in line. Both names share one timestamp.
 */
#include "core/HeaderBackup.h"

#include "engine/DateTime.h"

#include <sys/stat.h>

#include <string>

namespace fs = std::filesystem;

namespace {

// A name beside `file` that nothing has yet: two backups in one second get "-2", "-3", ...
fs::path FreeName(const fs::path& file, const std::string& stamp, const char* suffix) {
    const std::string stem = file.string() + ".bak-" + stamp;
    std::error_code error;
    fs::path name = stem + suffix;
    // symlink_status looks at the name itself, so a dangling link counts as taken too.
    for (int n = 2; fs::exists(fs::symlink_status(name, error)); ++n)
        name = stem + "-" + std::to_string(n) + suffix;
    return name;
}

bool IsRegularFile(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the file's lines are the list's: then the copy of the file keeps everything.
bool FileHolds(const fs::path& file, const HeaderList& list) {
    try {
        HeaderList onDisk;
        // A repeated key makes Load throw partway; the answer is then false, and the list is saved
        // beside the copy.
        onDisk.Load(file);
        return onDisk.Lines() == list.Lines();
    } catch (const HeaderListError&) {
        return false;
    }
}

} // namespace

std::vector<fs::path> BackUpHeaderList(const HeaderList& current, const fs::path& file, int64_t nowMs) {
    const std::string stamp = FileTimeStamp(nowMs);
    std::vector<fs::path> made;
    const bool exists = IsRegularFile(file);
    if (exists) {
        const fs::path copy = FreeName(file, stamp, "");
        std::error_code error;
        if (!fs::copy_file(file, copy, error))
            throw HeaderListError("Cannot create file \"" + fs::absolute(copy).string() + "\". " +
                                  error.message());
        made.push_back(copy);
    }
    const bool builtIn = current.Lines() == HeaderList().Lines();
    if (exists ? !FileHolds(file, current) : !builtIn) {
        const fs::path unsaved = FreeName(file, stamp, "-unsaved");
        current.Save(unsaved);
        made.push_back(unsaved);
    }
    return made;
}

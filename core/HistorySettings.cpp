/*
 * Finds the history folder, keeps it private, and reads and writes the small key=value file in it.
 * Loading starts from the defaults and replaces only what a line validly sets, so it has no
 * failure to report. Saving makes the folder first, then writes a complete new file and renames it
 * over the old one.
 */
#include "core/HistorySettings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr mode_t PrivateFolderMode = S_IRWXU;
constexpr mode_t PrivateFileMode = S_IRUSR | S_IWUSR;

const char* HomeFromPasswd() {
    // The entry lies in storage the C library owns and may reuse; HistoryFolder builds its path
    // from it straight away.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_dir : nullptr;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

fs::path HistoryFolderPath(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) return fs::path(xdgDataHome) / "wendrop";
    if (!home || !*home) return {};
    return fs::path(home) / ".local" / "share" / "wendrop";
}

fs::path HistoryFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, like a missing one.
    if (!home || !*home) home = HomeFromPasswd();
    return HistoryFolderPath(std::getenv("XDG_DATA_HOME"), home);
}

bool MakePrivateFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        // Folders that exist already, from "/" downwards, answer EEXIST and are passed over, so
        // only missing ones get the private mode.
        if (::mkdir(partial.c_str(), PrivateFolderMode) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // EEXIST also comes back for a plain file of that name, so the end result must prove to be a
    // folder.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // A folder made earlier that others may enter is narrowed to its owner: it is ours alone.
    // The owner's own rights stay as they are (a folder made read-only stays read-only).
    if ((info.st_mode & 077) != 0 && info.st_uid == ::getuid()) ::chmod(folder.c_str(), info.st_mode & 0700);
    return true;
}

HistorySettings LoadHistorySettings(const fs::path& folder) {
    HistorySettings settings;
    std::ifstream file(folder / HistorySettingsFileName);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        uint64_t number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The number must fill the whole value: an empty one, "12x", "-1" or one too large for 64
        // bits leaves the setting as it was.
        if (error != std::errc() || end != value.data() + value.size()) continue;
        if (key == "enabled" && number <= 1) settings.enabled = number == 1;
        // The upper bound keeps the multiplication into bytes from overflowing.
        if (key == "size_cap_mib" && number > 0 && number <= UINT64_MAX / MiB)
            settings.sizeCap = number * MiB;
    }
    return settings;
}

bool SaveHistorySettings(const fs::path& folder, const HistorySettings& settings) {
    if (!MakePrivateFolder(folder)) return false;
    const fs::path path = folder / HistorySettingsFileName;
    const fs::path temporary = folder / (std::string(HistorySettingsFileName) + ".new");
    // Rounded up to whole MiB: a cap of 1 byte is written as 1, not as 0, which loading would
    // ignore.
    const std::string text = "enabled=" + std::to_string(settings.enabled ? 1 : 0) +
                             "\nsize_cap_mib=" + std::to_string((settings.sizeCap + MiB - 1) / MiB) + "\n";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, PrivateFileMode);
    if (fd < 0) return false;
    // The data is flushed before the rename, so that the final name is not given to a file whose
    // content is still unwritten.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Closing comes first in the condition, so the descriptor is released whatever else failed;
    // the rename runs only after a full write.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

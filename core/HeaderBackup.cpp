#include "core/HeaderBackup.h"

#include "core/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace {

// Backups made within one second get numbers; this many are plenty.
constexpr int MaxBackupsPerSecond = 100;
// A backup holds what CustomHead.ini holds: its owner's alone.
constexpr mode_t BackupMode = 0600;

std::string Stamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

fs::path BackUpHeaderList(const HeaderList& list, const fs::path& iniPath,
                          std::chrono::system_clock::time_point now) {
    std::string bytes;
    for (const std::string& line : list.Lines())
        bytes += line + "\r\n";
    const std::string base = iniPath.stem().string() + "-" + Stamp(now);
    for (int n = 1; n <= MaxBackupsPerSecond; ++n) {
        const fs::path backup = iniPath.parent_path() / (base + (n > 1 ? "-" + std::to_string(n) : "") +
                                                         iniPath.extension().string());
        std::error_code ignored;
        if (fs::symlink_status(backup, ignored).type() != fs::file_type::not_found) continue;
        if (const int error = ReplaceFileContents(backup, bytes, BackupMode); error != 0)
            throw HeaderListError("Cannot create file \"" + fs::absolute(backup, ignored).string() + "\". " +
                                  std::strerror(error));
        return backup;
    }
    throw HeaderListError("Cannot create file \"" + (iniPath.parent_path() / base).string() + "\". " +
                          std::strerror(EEXIST));
}

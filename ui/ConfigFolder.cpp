/*
 * Works out the config folder, creates it and moves the process into it. EnterConfigFolder reads
 * the environment, ConfigFolderPath turns the values into a path without touching the disk, and
 * MakeFolders creates what is missing before chdir. The first step to fail ends the work and
 * leaves its reason in error.
 */
#include "ui/ConfigFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// The same words as the header list's own file errors: what failed, the path, the reason.
std::string FolderError(const char* what, const fs::path& path, int error) {
    return std::string(what) + " \"" + path.string() + "\". " + std::strerror(error);
}

// Like mkdir -p, but every folder it makes gets `mode`; an existing folder is left as it is.
bool MakeFolders(const fs::path& folder, mode_t mode, std::string& error) {
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), mode) == 0 || errno == EEXIST) continue;
        error = FolderError("Cannot create folder", partial, errno);
        return false;
    }
    // mkdir reports EEXIST for a plain file too, so only this check proves that the path ends in a
    // folder.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = FolderError("Cannot create folder", folder, ENOTDIR);
        return false;
    }
    return true;
}

// The result points into the C library's own storage, which a later passwd lookup may overwrite.
const char* HomeFromPasswd() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_dir : nullptr;
}

} // namespace

fs::path ConfigFolderPath(const char* xdgConfigHome, const char* home) {
    // An empty XDG_CONFIG_HOME is not absolute either, so it also falls through to home.
    if (xdgConfigHome && fs::path(xdgConfigHome).is_absolute()) return fs::path(xdgConfigHome) / "wendrop";
    if (!home || !*home) return {};
    return fs::path(home) / ".config" / "wendrop";
}

bool EnterConfigFolder(std::string& error) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) home = HomeFromPasswd();
    const fs::path folder = ConfigFolderPath(std::getenv("XDG_CONFIG_HOME"), home);
    if (folder.empty()) {
        error = "Cannot find the home folder: neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    if (!MakeFolders(folder, S_IRWXU, error)) return false;
    if (::chdir(folder.c_str()) != 0) {
        error = FolderError("Cannot open folder", folder, errno);
        return false;
    }
    return true;
}

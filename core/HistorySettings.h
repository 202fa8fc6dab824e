// Where the window's history lives and whether it is kept: the folder, and the small settings file
// beside the database that remembers the on/off switch and the size cap.
#pragma once

#include <cstdint>
#include <filesystem>

// The history's folder for these environment values (null when unset): $XDG_DATA_HOME/wendrop, or
// ~/.local/share/wendrop; empty when there is no home folder. A relative XDG_DATA_HOME is
// ignored, as the XDG base directory rules say.
std::filesystem::path HistoryFolderPath(const char* xdgDataHome, const char* home);

// The same for this process's environment (HOME, or the password database when it is unset).
std::filesystem::path HistoryFolder();

// The database's file name in the folder, and the settings file beside it.
inline constexpr const char* HistoryFileName = "history.sqlite";
inline constexpr const char* HistorySettingsFileName = "history.ini";

// The oldest entries go once the entries take more than this: room for some sixty bodies at the
// stored maximum, or many thousands of ordinary pages, without filling a disk unnoticed.
inline constexpr uint64_t DefaultHistorySizeCap = 1024ull * 1024 * 1024;

struct HistorySettings {
    bool enabled = true;
    uint64_t sizeCap = DefaultHistorySizeCap; // bytes

    bool operator==(const HistorySettings&) const = default;
};

// The settings in `folder`'s settings file: "enabled=0|1" and "size_cap_mib=N" lines. A missing
// file, line or unreadable value keeps the default.
HistorySettings LoadHistorySettings(const std::filesystem::path& folder);

// Writes them beside the database (mode 0600, through a temporary file renamed over the old one),
// making the folder (mode 0700) when it is missing. False when that fails.
bool SaveHistorySettings(const std::filesystem::path& folder, const HistorySettings& settings);

// Makes `folder` and its missing parents with mode 0700 (its files hold cookies and whatever else
// was sent); an existing folder of the user's loses every right of others. False when it cannot
// be made.
bool MakePrivateFolder(const std::filesystem::path& folder);

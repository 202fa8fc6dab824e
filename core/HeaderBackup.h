// Before an import replaces the custom header list, the list as it stands (unsaved edits
// included) is written beside CustomHead.ini under a dated name, so that none of it is lost.
#pragma once

#include "core/HeaderList.h"

#include <chrono>
#include <filesystem>

// Writes `list` to a new file next to `iniPath`, named for the local time `now`:
// "CustomHead-20261215-212539.ini" (with "-2", "-3", ... when that name is taken; an earlier
// backup is never replaced). Readable by its owner only: header lists hold cookies and tokens.
// Returns the new file's path; throws HeaderListError ("Cannot create file ...") on failure.
std::filesystem::path BackUpHeaderList(const HeaderList& list, const std::filesystem::path& iniPath,
                                       std::chrono::system_clock::time_point now);

// Before the custom header list is replaced by something the user did not type (a request
// reopened from the history, a pasted one), what the user had is kept in dated files beside
// CustomHead.ini, so that it is never lost: the file as it is on disk, and the list as the editor
// holds it when that differs (edits not yet saved).
#pragma once

#include "core/HeaderList.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// The backups made, in that order: "CustomHead.ini.bak-20261215-203012" (a byte-for-byte copy of
// the file) and "...-unsaved" (the editor's list written as Save writes it); none when there is
// nothing to keep (no file, and the list is the built-in line). Throws HeaderListError ("Cannot
// create file ...") when a backup cannot be written; nothing has changed then.
std::vector<std::filesystem::path> BackUpHeaderList(const HeaderList& current,
                                                    const std::filesystem::path& file, int64_t nowMs);

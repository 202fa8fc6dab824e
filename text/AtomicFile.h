// Replacing a file's content so that a failure never leaves half a file: the new bytes go to a new
// file beside it, which is renamed over it once they are on the disk. Used for the files the
// program writes for the user (CustomHead.ini, its backup, a saved response body).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

// How a write makes the new file's bytes durable before it replaces the old file: fsync(fd), 0 on
// success or -1 with errno set. Tests replace it to watch the moment or make it fail; nullptr
// restores fsync.
using FileSync = std::function<int(int fd)>;
void SetFileSyncForTesting(FileSync sync);

// Makes `bytes` the whole content of the file at `path`. Otherwise it does what a write in place
// would: a symbolic link at `path` is followed and its target replaced (the link stays); an
// existing file keeps its permissions (and owner, where the user may give it); a file the user
// may not write is refused; a missing file is created with `newFileMode` less the umask: 0666 as
// any new file, 0600 for one that holds secrets (an exported HAR file has cookies).
// Returns 0, or the system's error number of the step that failed (the old file is then as it
// was and nothing is left beside it).
int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode = 0666);

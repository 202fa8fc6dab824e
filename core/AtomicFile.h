// Replacing the contents of a file the user names (CustomHead.ini, an exported HAR file) so that a
// failure never leaves half a file: the bytes go to a new file beside it, which is renamed over it
// once they are on the disk. Otherwise it does what a write in place would.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

// How the new file's bytes are made durable before it replaces the old file: fsync(fd), 0 on
// success or -1 with errno set. Tests replace it to watch the moment or make it fail; nullptr
// restores fsync.
using FileSync = std::function<int(int fd)>;
void SetFileSyncForTesting(FileSync sync);

// Writes `bytes` to a new file beside `path` and renames it over `path`; 0 on success, else the
// system's error number, with the old file as it was and no new file left behind. A symbolic link
// at `path` is followed and its target replaced (the link stays); an existing file keeps its
// permissions (and owner, where the user may give it); a file the user may not write is refused
// (EACCES and the like), even where its folder would allow the rename. A file made new gets
// `newFileMode` less the umask: 0666 as any new file, 0600 for one that holds secrets.
int ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode = 0666);

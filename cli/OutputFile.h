// The file of -o FILE. The body is written to a new file beside FILE and renamed over it only once
// a response came, so a failed request, or a failed write, leaves an existing FILE as it was.
#pragma once

#include <string>
#include <string_view>

// Before anything is sent: false with a message when FILE cannot be written (its folder missing or
// closed to us, a directory in its place, a read-only file).
bool CheckOutputFile(const std::string& path, std::string& error);

// Replaces FILE with `head` followed by `body`. A symbolic link is followed (its target is
// replaced, the link stays) and the permission bits of the file it replaces are kept; a new file
// gets those of the umask. A FILE that is no regular file (/dev/null, a pipe) is written in
// place: renaming over it would replace the device itself. False with a message on failure.
bool WriteOutputFile(const std::string& path, std::string_view head, std::string_view body,
                     std::string& error);

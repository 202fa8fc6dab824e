// The file of -o FILE. A regular FILE is written beside itself and renamed over it only once the
// whole body came, so a failed request, an incomplete body or a failed write leaves an existing
// FILE as it was; any other file (a pipe, a terminal, /dev/stdout, /dev/fd/N, a device) is
// written in place.
#pragma once

#include "cli/StreamedText.h"

#include <functional>
#include <string>

// Writes the output to the sink it is given, piece by piece; false when the sink refused a piece.
using OutputWriter = std::function<bool(const PieceSink& sink)>;

// Before anything is sent: false with a message when FILE cannot be written (its folder missing or
// closed to us, a directory in its place, a read-only file, a descriptor that is not open for
// writing).
bool CheckOutputFile(const std::string& path, std::string& error);

// Writes what `write` gives to FILE; `whole` says whether the whole body came. A regular FILE is
// replaced once a whole body is written: a symbolic link is followed (its target is replaced,
// the link stays) and the permission bits of the file it replaces are kept; a new file gets
// those of the umask. An incomplete body never replaces an existing FILE: it goes beside it, to
// FILE.incomplete, named in `keptAt`; a new FILE gets what came. A FILE that is no regular file
// is written in place, since renaming over it would replace the device itself. False with a
// message on failure.
bool WriteOutputFile(const std::string& path, bool whole, const OutputWriter& write, std::string& error,
                     std::string& keptAt);

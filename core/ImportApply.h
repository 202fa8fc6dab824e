// An imported request put into the window's settings, the way a paste fills the fields: the
// method rule (exactly "GET" sends a GET, anything else a POST), the Cookie box with custom
// cookies on, the header list with custom headers on (the user agent as its UserAgent line).
// What the settings cannot hold is listed, never dropped in silence.
#pragma once

#include "core/ImportedRequest.h"
#include "core/Submission.h"

#include <vector>

// Where the settings go: the window (whose boxes hold text) or wendrop-cli.
enum class ImportTarget { Window, CommandLine };

// How the request's texts are written: UTF-8 text (a command line, a HAR file, anything pasted),
// or the bytes to send (a raw request read from a file).
enum class ImportedText { Utf8, Bytes };

struct AppliedImport {
    SubmissionSettings settings;
    std::vector<ImportGap> gaps; // the request's own, and those of the settings
};

// `base` with its request fields replaced by `request`: URL, method, POST data, Referer, the
// cookie switch and text, the header switch and lines; time limits when the request names them;
// automatic redirects switched on by -L and otherwise kept, as every other switch.
AppliedImport ApplyImport(const ImportedRequest& request, const SubmissionSettings& base, ImportedText text,
                          ImportTarget target);

// Bytes for the settings from imported text: UTF-8 as the local code page, anything that is no
// UTF-8 as the bytes they are (a file already written in the local code page).
std::string LocalFromImported(std::string_view text);

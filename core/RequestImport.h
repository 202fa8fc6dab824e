// A request given as text, whatever its form: a curl command line, a raw HTTP request or a HAR
// file, recognised by how it begins and read by the parser for that form.
#pragma once

#include "core/HarRead.h"
#include "core/ImportedRequest.h"

#include <cstddef>
#include <optional>
#include <string_view>

enum class ImportForm { Curl, RawRequest, Har, Unknown };

// More than any request a browser or a proxy writes out, and a HAR file of a long session; small
// enough to hold in memory while it is read.
inline constexpr size_t MaxImportBytes = size_t(512) << 20;

// The form `text` is written in: "curl ..." (after blanks), a request line, or a JSON object.
ImportForm RecogniseForm(std::string_view text);

// The request in `text`. A HAR file gives entry `harEntry` (from 1), or its only entry when none
// is named; a HAR file of several entries needs one named (ImportError::NoSuchEntry says how many
// there are). Text of MaxImportBytes or more is refused.
ImportOutcome ParseRequestText(std::string_view text, std::optional<size_t> harEntry = std::nullopt);

// The entry a HAR file's list shows, one line: "METHOD URL STATUS" (status left out when 0).
std::string HarEntryLine(const HarEntry& entry);

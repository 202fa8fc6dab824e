// Reading a HAR 1.2 file (from a browser's developer tools, a proxy or Wendrop itself): its
// entries, each with what a list shows (method, URL, status), and the request of the one picked as
// a paste of it would fill the fields. The file streams by once and is checked whole; an entry
// keeps only where its request stands in the text, so memory stays small however many entries and
// however large the response bodies a file holds.
#pragma once

#include "core/ImportedRequest.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct HarEntry {
    std::string method; // UTF-8, as the file gives them
    std::string url;
    int status = 0; // of the response; 0 when the file has none
    // Where the entry's request object stands in the text it was read from.
    size_t requestOffset = 0, requestLength = 0;
};

using HarEntries = std::variant<std::vector<HarEntry>, ImportError>;

// The entries of the HAR text `json`, in file order. Not JSON, no log.entries, an entry without
// request.method or request.url, a field of the wrong type or no entries at all give an error
// naming what is wrong; nothing of such a file is returned.
HarEntries ReadHar(std::string_view json);

// The request of `entry`, read again from the same text `json` that ReadHar listed it from.
ImportOutcome HarEntryRequest(std::string_view json, const HarEntry& entry);

// A curl command line read as the request curl would send: as browsers copy it ("Copy as cURL",
// bash or cmd) or as a user writes it. Options that change what goes on the wire are understood;
// options that only change curl's output are passed over; everything else is reported, never
// dropped: a file curl would read (-d @file, -T, -F), another method, a proxy, an unknown option.
#pragma once

#include "core/ImportedRequest.h"

#include <string>
#include <string_view>
#include <vector>

// The command in `text`, in the bash form or, when it looks like one (LooksLikeCmd), the cmd form.
ImportOutcome ParseCurlCommand(std::string_view text);

// A command already split into words, the first being "curl" (or "curl.exe", or a path to it).
ImportOutcome ParseCurlWords(const std::vector<std::string>& words);

// Whether the first word of `text` names curl.
bool StartsWithCurl(std::string_view text);

// What differs between two requests as they were submitted, for the compare window's list above
// the responses: the fields of the window, and the custom header lines matched by key.
#pragma once

#include "core/Submission.h"

#include <string>
#include <vector>

struct RequestDifference {
    enum class Field {
        Url,
        Method,
        Referer,
        PostData,
        CookieText,
        CustomCookie,
        CustomHeader,
        AutoRedirect,
        AutoCodePage,
        HeaderLine, // a custom header line; `key` says which
    };
    Field field = Field::Url;
    std::string key;   // the header line's key (local bytes), for Field::HeaderLine
    std::string left;  // the value on each side, local bytes; "0"/"1" for a switch; for a header
    std::string right; // line its whole text, empty where the side has no such line
    bool leftPresent = true, rightPresent = true; // a header line only one side has
};

// The fields that differ in what was sent, in the window's order, then the header lines in the
// left's order and then those only the right has. Header keys match as the editor matches them
// (ASCII letters in any case); lines with an empty key are matched by their whole text. A field
// neither side sent is passed over: the POST data of two GETs, the Cookie box and the header
// list while their switch is off on both sides.
std::vector<RequestDifference> RequestDifferences(const SubmissionSettings& left,
                                                  const SubmissionSettings& right);

// The response view's "decode as": the body as received read again in another character set,
// without sending the request again.
#pragma once

#include <array>
#include <string>
#include <string_view>

// What the menu offers, in its order: Auto (the detection a submission does), then the sets
// users meet most. GBK, UTF-8 and Big5 are the code pages they always were.
inline constexpr std::string_view DecodeAsAuto = "Auto";
inline constexpr std::array<std::string_view, 14> DecodeAsChoices = {
    DecodeAsAuto, "GB18030",   "GBK",    "Big5",   "Big5-HKSCS",   "UTF-8",      "UTF-16LE",
    "UTF-16BE",   "Shift_JIS", "EUC-JP", "EUC-KR", "windows-1252", "ISO-8859-1", "KOI8-R"};

// What the body of the last response is to the view: its bytes as received, the response head
// whose Content-Type Auto reads, and whether a content coding was left on the bytes (an unknown
// one, or damaged data), in which case Auto takes them as they are.
struct BodyAsReceived {
    std::string bytes;
    std::string headers;
    bool stillCoded = false;
};

struct DecodedView {
    std::string text;    // local text for the view
    std::string caption; // of the response group: "HTML-" + the set's name
};

// `body` read in `choice`: DecodeAsAuto, or any name ICU knows; a name it does not know reads the
// bytes as they are (cpNone).
DecodedView DecodeBodyAs(const BodyAsReceived& body, std::string_view choice);

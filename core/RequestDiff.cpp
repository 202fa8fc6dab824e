#include "core/RequestDiff.h"

#include "core/HeaderList.h"

#include <unordered_map>

namespace {

using Field = RequestDifference::Field;

std::string KeyOf(const std::string& line) {
    return line.substr(0, line.find('='));
}

// The header lines by the key they match under, as the editor matches keys; a line with an
// empty key by its whole text.
std::unordered_map<std::string, size_t> ByMatchKey(const std::vector<std::string>& lines) {
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string key = KeyOf(lines[i]);
        index.emplace(key.empty() ? "=" + lines[i] : HeaderList::FoldedKey(key), i);
    }
    return index;
}

void HeaderDifferences(const std::vector<std::string>& left, const std::vector<std::string>& right,
                       std::vector<RequestDifference>& out) {
    const auto rightIndex = ByMatchKey(right);
    const auto leftIndex = ByMatchKey(left);
    for (const auto& line : left) {
        const std::string key = KeyOf(line);
        const auto match = rightIndex.find(key.empty() ? "=" + line : HeaderList::FoldedKey(key));
        if (match == rightIndex.end())
            out.push_back({Field::HeaderLine, key, line, "", true, false});
        else if (right[match->second] != line)
            out.push_back({Field::HeaderLine, key, line, right[match->second], true, true});
    }
    for (const auto& line : right) {
        const std::string key = KeyOf(line);
        if (!leftIndex.contains(key.empty() ? "=" + line : HeaderList::FoldedKey(key)))
            out.push_back({Field::HeaderLine, key, "", line, false, true});
    }
}

} // namespace

std::vector<RequestDifference> RequestDifferences(const SubmissionSettings& l, const SubmissionSettings& r) {
    std::vector<RequestDifference> out;
    const auto text = [&](Field field, const std::string& a, const std::string& b) {
        if (a != b) out.push_back({field, "", a, b});
    };
    const auto flag = [&](Field field, bool a, bool b) {
        if (a != b) out.push_back({field, "", a ? "1" : "0", b ? "1" : "0"});
    };
    text(Field::Url, l.url, r.url);
    text(Field::Method, l.method, r.method);
    text(Field::Referer, l.referer, r.referer);
    // A field that went out on neither side is no difference between the requests: the POST data
    // of two GETs, the Cookie box with custom cookies off (it then shows what came back), the
    // header list with custom headers off.
    if (l.method != "GET" || r.method != "GET") text(Field::PostData, l.postData, r.postData);
    if (l.customCookie || r.customCookie) text(Field::CookieText, l.cookieText, r.cookieText);
    flag(Field::CustomCookie, l.customCookie, r.customCookie);
    flag(Field::CustomHeader, l.customHeader, r.customHeader);
    flag(Field::AutoRedirect, l.autoRedirect, r.autoRedirect);
    flag(Field::AutoCodePage, l.autoCodePage, r.autoCodePage);
    if (l.customHeader || r.customHeader) HeaderDifferences(l.headerLines, r.headerLines, out);
    return out;
}

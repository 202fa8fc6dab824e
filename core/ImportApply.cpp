#include "core/ImportApply.h"

#include "core/HeaderList.h"
#include "engine/UrlText.h"
#include "text/Ascii.h"
#include "text/CodePage.h"

namespace {

// The window's boxes hold text: bytes that do not come back the same from the local code page
// (or a zero byte, which ends a box's text) cannot be put there.
bool IsLocalText(std::string_view bytes) {
    return bytes.find('\0') == std::string_view::npos && Utf8ToLocal(LocalToUtf8(bytes)) == bytes;
}

// The POST data box sends its line breaks as CR LF, whatever they were.
bool HasBareLineBreak(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return true;
    }
    return false;
}

// Whether a Host header names the host (and port) of `url`, default ports aside.
bool HostOfUrl(std::string_view url, std::string_view host) {
    UrlComponents parts;
    if (!CrackHttpUrl(AddressToFetch(std::string(url)), parts)) return true; // the URL's own problem
    const bool secure = UsesTls(parts);
    const std::string expected = HostAndPort(parts.host, parts.port, secure);
    const std::string_view defaultPort = secure ? ":443" : ":80";
    if (host.ends_with(defaultPort) && !expected.ends_with(defaultPort))
        host.remove_suffix(defaultPort.size());
    return EqualsNoCase(host, expected);
}

bool IsHttps(std::string_view url) {
    UrlComponents parts;
    return CrackHttpUrl(AddressToFetch(std::string(url)), parts) && UsesTls(parts);
}

// The header list's lines: the user agent first, then each header as KEY=VALUE by the list's
// rules (unique keys, no "=" in a key).
std::vector<std::string> HeaderLines(const ImportedRequest& request, ImportedText text,
                                     std::vector<ImportGap>& gaps) {
    auto local = [&](const std::string& t) { return text == ImportedText::Utf8 ? LocalFromImported(t) : t; };
    std::vector<std::string> lines;
    std::vector<std::string> keys;
    auto add = [&](const std::string& key, const std::string& value, const std::string& shown) {
        if (key.empty() || key.find('=') != std::string::npos)
            return gaps.push_back({ImportGap::BadHeader, shown});
        for (const std::string& earlier : keys)
            if (HeaderList::KeysMatch(earlier, key))
                return gaps.push_back({ImportGap::RepeatedHeader, shown});
        keys.push_back(key);
        lines.push_back(key + "=" + value);
    };
    if (request.userAgent) add("UserAgent", local(*request.userAgent), "User-Agent");
    for (const auto& [name, value] : request.headers)
        add(local(name), local(value), name);
    return lines;
}

void ApplyBody(const ImportedRequest& request, ImportedText text, ImportTarget target,
               AppliedImport& applied) {
    SubmissionSettings& s = applied.settings;
    s.postData =
        request.bodyIsBytes || text == ImportedText::Bytes ? request.body : LocalFromImported(request.body);
    if (target != ImportTarget::Window) return;
    if (!IsLocalText(s.postData)) {
        applied.gaps.push_back({ImportGap::BinaryBody, std::to_string(s.postData.size())});
        s.postData.clear();
    } else if (HasBareLineBreak(s.postData)) {
        applied.gaps.push_back({ImportGap::LineBreaks, {}});
    }
}

void ApplyConnection(const ImportedRequest& request, ImportTarget target, AppliedImport& applied) {
    if (request.host && !HostOfUrl(request.url, *request.host))
        applied.gaps.push_back({ImportGap::HostHeader, *request.host});
    SubmissionSettings& s = applied.settings;
    if (target == ImportTarget::Window) {
        // The window always checks certificates (a refused one offers the retry without checks), has
        // no proxy of its own, and no time limits.
        if (request.insecure && IsHttps(request.url)) applied.gaps.push_back({ImportGap::Insecure, {}});
        if (!request.proxy.empty()) applied.gaps.push_back({ImportGap::Proxy, request.proxy});
        if (request.noProxy) applied.gaps.push_back({ImportGap::UnsupportedOption, "--noproxy"});
        if (request.maxTimeMs) applied.gaps.push_back({ImportGap::UnsupportedOption, "-m"});
        if (request.connectTimeoutMs)
            applied.gaps.push_back({ImportGap::UnsupportedOption, "--connect-timeout"});
    } else {
        // wendrop-cli's -k and --noproxy; the proxy goes through -x's own reading (CliImport).
        if (request.insecure) s.verifyTls = false;
        if (request.noProxy) s.noProxy = *request.noProxy;
    }
    if (request.followRedirects) s.autoRedirect = true;
    if (request.maxTimeMs) s.maxTimeMs = *request.maxTimeMs;
    // A connect limit of 0 means the default, as for wendrop-cli's --connect-timeout.
    if (request.connectTimeoutMs && *request.connectTimeoutMs > 0)
        s.connectTimeoutMs = static_cast<int>(*request.connectTimeoutMs);
}

} // namespace

std::string LocalFromImported(std::string_view text) {
    return IsValidUtf8(text) ? Utf8ToLocal(text) : std::string(text);
}

AppliedImport ApplyImport(const ImportedRequest& request, const SubmissionSettings& base, ImportedText text,
                          ImportTarget target) {
    AppliedImport applied{base, request.gaps};
    SubmissionSettings& s = applied.settings;
    auto local = [&](const std::string& t) { return text == ImportedText::Utf8 ? LocalFromImported(t) : t; };
    s.url = local(request.url);
    if (request.method == "GET" || request.method == "POST") {
        s.method = request.method;
    } else {
        applied.gaps.push_back({ImportGap::Method, request.method});
        s.method = request.hasBody ? "POST" : "GET";
    }
    if (s.method == "GET" && !request.body.empty()) applied.gaps.push_back({ImportGap::BodyWithGet, {}});
    ApplyBody(request, text, target, applied);
    s.referer = local(request.referer.value_or(""));
    s.customCookie = request.cookie.has_value();
    s.cookieText = local(request.cookie.value_or(""));
    std::vector<std::string> lines = HeaderLines(request, text, applied.gaps);
    s.customHeader = !lines.empty();
    // Without headers of its own the request leaves the list as it is, switched off.
    if (s.customHeader) s.headerLines = std::move(lines);
    ApplyConnection(request, target, applied);
    return applied;
}

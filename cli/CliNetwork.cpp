/*
 * Resolves the options that decide which way a request is routed and which certificates it
 * accepts, writing them into settings an import may already have filled. An absent option leaves
 * its field alone, so an imported value survives unless it is replaced. A proxy URL is cut into a
 * bare URL and decoded credentials by the same splitter the import uses, so both sources follow
 * one set of rules.
 */
#include "cli/CliNetwork.h"

#include "text/Ascii.h"
#include "text/Hex.h"

#include <algorithm>

namespace {

bool HoldsControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return IsAsciiControl(c); });
}

} // namespace

bool SplitProxyArgument(std::string_view argument, std::string& proxy, std::string& user,
                        std::string& password, std::string& error) {
    if (argument.empty() || HoldsControlBytes(argument)) {
        error = argument.empty() ? "-x needs a proxy URL" : "proxy URL holds control characters";
        return false;
    }
    const size_t schemeEnd = argument.find("://");
    const size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    // User information can only stand before the path, query or fragment, so an '@' further on is
    // not taken for its end.
    const size_t authorityEnd = std::min(argument.find_first_of("/?#", hostStart), argument.size());
    size_t at = argument.substr(0, authorityEnd).rfind('@');
    if (at < hostStart) at = std::string_view::npos;
    // An empty host would leave the session without a named proxy, on the environment's.
    const size_t host = at == std::string_view::npos ? hostStart : at + 1;
    if (host >= authorityEnd) {
        error = "proxy URL has no host";
        return false;
    }
    // Credentials of an earlier proxy, such as an imported one, must not stay behind for this one.
    user.clear();
    password.clear();
    if (at == std::string_view::npos) {
        proxy = argument;
        return true;
    }
    const std::string_view userInfo = argument.substr(hostStart, at - hostStart);
    const size_t colon = userInfo.find(':');
    // Split first, decoded after: an escaped colon (%3A) in the user name does not separate, and
    // later plain colons belong to the password.
    user = DecodePercentEscapes(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) password = DecodePercentEscapes(userInfo.substr(colon + 1));
    proxy = std::string(argument.substr(0, hostStart)) + std::string(argument.substr(at + 1));
    return true;
}

bool ResolveNetworkOptions(const CliArguments& a, SubmissionSettings& s, std::string& error) {
    if (a.proxy && !SplitProxyArgument(*a.proxy, s.proxy, s.proxyUser, s.proxyPassword, error)) return false;
    if (a.noProxy) {
        if (HoldsControlBytes(*a.noProxy)) {
            error = "--noproxy list holds control characters";
            return false;
        }
        s.noProxy = *a.noProxy;
    }
    // Only switched off here: an imported command's -k stays.
    if (a.insecure) s.verifyTls = false;
    if (a.caCert) {
        if (a.caCert->empty() || a.caCert->find('\0') != std::string::npos) {
            error = "--cacert needs a file name";
            return false;
        }
        s.caFile = *a.caCert;
    }
    return true;
}

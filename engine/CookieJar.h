// TCookieMgr, the session's cookie jar: one flat, ordered list of "name=value" lines, names unique in any
// letter case. Each line also remembers where it may go: the host that set it, the domain it was
// widened to and whether it is for https only. The whole list is what the user sees; a request
// carries only the lines that belong to its host.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class TCookieMgr {
  public:
    // True only while AddCookieText parses a text whose cookies are already expired: its pairs
    // are then stored with an empty value, which removes them.
    bool FExpired = false;

    // Parses one Set-Cookie value or a user's cookie string ("a=1; b=2") and stores or removes
    // its pairs. The text ends at its first zero byte. setterHost is the host of the request whose
    // response set the text; without one (the user's own cookies) the cookies belong to the host
    // of the session's first request (SetFirstRequestHost).
    void AddCookieText(const std::string& text);
    void AddCookieText(const std::string& text, const std::string& setterHost);
    // Stores one "name=value" piece unless it is an attribute, has no name, or holds a byte that
    // cannot stand in a Cookie header line (CR, LF, NUL).
    void AddPair(const std::string& pair);

    // The host of the session's first request, which cookies added without a setter host belong
    // to. Only the first call counts, so the session may make it at every send.
    void SetFirstRequestHost(const std::string& host);

    // Every line joined by "; ", in order; empty for an empty jar. What the user sees.
    std::string CookieHeader() const;
    // The Cookie header value for a request to host (as the URL names it, without port): the
    // lines, in order, that were set by that host or whose Domain it domain-matches; lines set
    // with Secure only when the request goes over https.
    std::string CookieHeaderFor(const std::string& host, bool https) const;

    std::vector<std::string> Lines() const;

  private:
    // Where a cookie may go: the pairs of one text share it.
    struct Scope {
        std::string setterHost; // empty: the first request's host
        std::string domain;     // the Domain attribute without its leading dot; empty: the setter only
        bool secure = false;
    };
    struct Cookie {
        std::string line; // "name=value"
        Scope scope;
    };

    void SetValue(const std::string& name, const std::string& value);
    bool GoesTo(const Cookie& cookie, const std::string& host, bool https) const;

    std::vector<Cookie> cookies_;
    std::unordered_map<std::string, size_t> index_; // lower-case name -> its place in cookies_
    Scope parsing_;
    std::string firstRequestHost_; // empty until the first request
};

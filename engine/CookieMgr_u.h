// The session's cookie jar: one flat, ordered list of "name=value" lines with no notion of
// domain, path or lifetime. Every stored pair goes with every request of the session.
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
    // its pairs. The text ends at its first zero byte.
    void AddCookieText(const std::string& text);
    // Stores one "name=value" piece unless it is an attribute or has no name.
    void AddPair(const std::string& pair);
    // All lines joined by "; "; empty for an empty jar.
    std::string CookieHeader() const;

    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    void SetValue(const std::string& name, const std::string& value);
    std::vector<std::string> lines_;
    std::unordered_map<std::string, size_t> index_; // lower-case name -> its line in lines_
};

/*
 * Turns the words of a curl command into one ImportedRequest, in two phases. Words are looked up
 * in a single option table and their effects are mostly only noted in the reader's fields; once
 * the last word is read, Finish builds URL, method, body and headers from those notes, so an
 * option such as -G works wherever it stands. Trouble takes one of two ways: an error ends the
 * reading and leaves no request, while a gap is listed in the request and reading goes on. The
 * reader keeps its state between words and is used for one command only. Command text is first
 * split into words by the cmd or POSIX rules and then takes the same path.
 */
#include "core/ImportCurl.h"

#include "core/Seconds.h"
#include "core/ShellWords.h"
#include "text/Ascii.h"
#include "text/Base64.h"
#include "text/Hex.h"

namespace {

// What curl 7.88 sends for --compressed when it is built with zlib, brotli and zstd.
constexpr std::string_view CompressedEncodings = "deflate, gzip, br, zstd";

// What an option does, apart from how it is spelled; several table entries may share one. Apply,
// ApplyBodyOption and ApplySwitch each handle some of these and hand the rest on through their
// default case. A new value without a case of its own ends in the last default and is passed over
// like Ignore, with no gap listed.
enum class Act {
    Url,
    Method,
    Header,
    Cookie,
    Referer,
    UserAgent,
    Data,
    DataRaw,
    DataBinary,
    DataUrlencode,
    Json,
    Get,
    Head,
    Form,
    Upload,
    User,
    Proxy,
    NoProxy,
    Insecure,
    Location,
    Compressed,
    Globoff,
    MaxTime,
    ConnectTimeout,
    Range,
    Bearer,
    Ignore,      // changes only curl's output, progress or retries, never the request
    Unsupported, // changes the request in a way Wendrop has no field for
};

// One spelling of an option. `name` is without its dashes. `takesValue` decides whether the next
// word is used up, so a wrong entry would make a value be read as a URL, or a URL as a value.
struct CurlOption {
    char letter; // 0 for none
    std::string_view name;
    bool takesValue;
    Act act;
};

// The "url" entry has to stay first: ReadWord applies Options[0] to a word that is no option. The
// order of the others does not matter as long as no name or letter occurs twice, since both
// lookups return the first match.
constexpr CurlOption Options[] = {
    {0, "url", true, Act::Url},
    {'X', "request", true, Act::Method},
    {'H', "header", true, Act::Header},
    {'b', "cookie", true, Act::Cookie},
    {'e', "referer", true, Act::Referer},
    {'A', "user-agent", true, Act::UserAgent},
    {'d', "data", true, Act::Data},
    {0, "data-ascii", true, Act::Data},
    {0, "data-raw", true, Act::DataRaw},
    {0, "data-binary", true, Act::DataBinary},
    {0, "data-urlencode", true, Act::DataUrlencode},
    {0, "json", true, Act::Json},
    {'G', "get", false, Act::Get},
    {'I', "head", false, Act::Head},
    {'F', "form", true, Act::Form},
    {0, "form-string", true, Act::Form},
    {'T', "upload-file", true, Act::Upload},
    {'u', "user", true, Act::User},
    {'x', "proxy", true, Act::Proxy},
    {0, "noproxy", true, Act::NoProxy},
    {'k', "insecure", false, Act::Insecure},
    {'L', "location", false, Act::Location},
    {0, "location-trusted", false, Act::Location},
    {0, "compressed", false, Act::Compressed},
    {'g', "globoff", false, Act::Globoff},
    {'m', "max-time", true, Act::MaxTime},
    {0, "connect-timeout", true, Act::ConnectTimeout},
    {'r', "range", true, Act::Range},
    {0, "oauth2-bearer", true, Act::Bearer},
    {'s', "silent", false, Act::Ignore},
    {'S', "show-error", false, Act::Ignore},
    {'v', "verbose", false, Act::Ignore},
    {'i', "include", false, Act::Ignore},
    {'f', "fail", false, Act::Ignore},
    {0, "fail-with-body", false, Act::Ignore},
    {'O', "remote-name", false, Act::Ignore},
    {'J', "remote-header-name", false, Act::Ignore},
    {'R', "remote-time", false, Act::Ignore},
    {'#', "progress-bar", false, Act::Ignore},
    {'N', "no-buffer", false, Act::Ignore},
    {0, "no-progress-meter", false, Act::Ignore},
    {'q', "disable", false, Act::Ignore},
    {0, "http1.1", false, Act::Ignore},
    {0, "path-as-is", false, Act::Ignore},
    {0, "create-dirs", false, Act::Ignore},
    {0, "ssl-no-revoke", false, Act::Ignore},
    {0, "tcp-nodelay", false, Act::Ignore},
    {0, "no-keepalive", false, Act::Ignore},
    {'4', "ipv4", false, Act::Ignore},
    {'6', "ipv6", false, Act::Ignore},
    {'o', "output", true, Act::Ignore},
    {0, "output-dir", true, Act::Ignore},
    {'w', "write-out", true, Act::Ignore},
    {'D', "dump-header", true, Act::Ignore},
    {'c', "cookie-jar", true, Act::Ignore},
    {0, "trace", true, Act::Ignore},
    {0, "trace-ascii", true, Act::Ignore},
    {0, "stderr", true, Act::Ignore},
    {0, "retry", true, Act::Ignore},
    {0, "retry-delay", true, Act::Ignore},
    {0, "retry-max-time", true, Act::Ignore},
    {0, "max-redirs", true, Act::Ignore},
    {'Y', "speed-limit", true, Act::Ignore},
    {'y', "speed-time", true, Act::Ignore},
    {0, "limit-rate", true, Act::Ignore},
    {0, "max-filesize", true, Act::Ignore},
    {0, "keepalive-time", true, Act::Ignore},
    {'0', "http1.0", false, Act::Unsupported},
    {0, "http2", false, Act::Unsupported},
    {0, "http2-prior-knowledge", false, Act::Unsupported},
    {0, "http3", false, Act::Unsupported},
    {0, "digest", false, Act::Unsupported},
    {0, "ntlm", false, Act::Unsupported},
    {0, "negotiate", false, Act::Unsupported},
    {0, "anyauth", false, Act::Unsupported},
    {'n', "netrc", false, Act::Unsupported},
    {'p', "proxytunnel", false, Act::Unsupported},
    {0, "tr-encoding", false, Act::Unsupported},
    {0, "cacert", true, Act::Unsupported},
    {0, "capath", true, Act::Unsupported},
    {'E', "cert", true, Act::Unsupported},
    {0, "key", true, Act::Unsupported},
    {0, "resolve", true, Act::Unsupported},
    {0, "connect-to", true, Act::Unsupported},
    {'K', "config", true, Act::Unsupported},
    {'U', "proxy-user", true, Act::Unsupported},
    {'z', "time-cond", true, Act::Unsupported},
    {'C', "continue-at", true, Act::Unsupported},
    {0, "interface", true, Act::Unsupported},
    {0, "dns-servers", true, Act::Unsupported},
    {0, "unix-socket", true, Act::Unsupported},
    {0, "request-target", true, Act::Unsupported},
    {0, "aws-sigv4", true, Act::Unsupported},
};

// Compares whole names, so an abbreviated option is not found. The pointer goes into the constant
// table and stays valid.
const CurlOption* FindLong(std::string_view name) {
    for (const CurlOption& option : Options)
        if (option.name == name) return &option;
    return nullptr;
}

// Entries without a letter hold 0, so they are skipped explicitly; otherwise a NUL character in a
// cluster would match the first of them.
const CurlOption* FindShort(char letter) {
    for (const CurlOption& option : Options)
        if (option.letter != 0 && option.letter == letter) return &option;
    return nullptr;
}

// The unreserved characters of RFC 3986, which mean the same in a URL whether escaped or not.
bool IsUnreserved(char c) {
    return IsAsciiLetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// --data-urlencode's encoding in curl 7.88: unreserved bytes as they are, a space as "+", every
// other byte as %XX.
std::string FormEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // A plain char may be signed; without the cast a byte from 0x80 up could shift to a
        // negative index into Hex. Byte 0xE9 gives digits 14 and 9, so "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        }
    }
    return out;
}

// Looks only at what follows the last slash or backslash, so "/usr/bin/curl" and
// "C:\tools\CURL.EXE" both count. Without a slash the whole word is the name.
bool NamesCurl(std::string_view word) {
    const size_t slash = word.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return EqualsNoCase(name, "curl") || EqualsNoCase(name, "curl.exe");
}

// Reads a curl command's words into a request: options as curl takes them (a short option's value
// may follow its letter, letters of flags may be clustered), then what they add up to.
class CurlReader {
  public:
    // Starts at word 1, as word 0 is curl itself. ReadWord may move `i` on past a value, and the
    // loop stops at the first error, so Finish runs only on a command that was read to its end.
    ImportOutcome Read(const std::vector<std::string>& words) {
        if (words.empty() || !NamesCurl(words[0])) return Failed({ImportError::Unrecognised, {}});
        for (size_t i = 1; i < words.size() && !error_; ++i)
            ReadWord(words, i);
        if (error_) return Failed(*error_);
        return Finish();
    }

  private:
    // The outcome holds no request, so whatever was gathered until then, gaps included, is not
    // handed out.
    static ImportOutcome Failed(ImportError error) { return ImportOutcome{std::nullopt, std::move(error)}; }
    // Keeps the first error; later ones are ignored, so the user is told about the earliest cause.
    void Fail(ImportError::Kind kind, std::string detail = {}) {
        if (!error_) error_ = ImportError{kind, std::move(detail)};
    }
    // Notes something the request cannot express and lets reading go on. The list lives in the
    // request itself and travels with it.
    void Gap(ImportGap::Kind kind, std::string detail = {}) { r_.gaps.push_back({kind, std::move(detail)}); }

    // Word `i` and, for an option that takes one, its value (which moves `i` on).
    void ReadWord(const std::vector<std::string>& words, size_t& i) {
        const std::string& word = words[i];
        // Takes the next word whatever it looks like: in "--request -d" the method becomes "-d".
        // `word` still refers to the option after `i` has moved, since it is bound to the element
        // and not to the index.
        auto valueAfter = [&](const std::string& option) -> const std::string* {
            if (i + 1 < words.size()) return &words[++i];
            Fail(ImportError::MissingValue, option);
            return nullptr;
        };
        if (word.size() > 2 && word.starts_with("--")) {
            const std::string_view name = std::string_view(word).substr(2);
            const CurlOption* option = FindLong(name);
            // "--no-NAME" switches a flag off.
            const CurlOption* negated =
                !option && name.starts_with("no-") ? FindLong(name.substr(3)) : nullptr;
            // The whole name was looked up first, so "--no-buffer" and "--no-keepalive" match
            // entries of their own. "--no-compressed" has none and arrives here as "compressed"
            // with `on` false. An option that takes a value has no such form and falls through to
            // the unknown ones.
            if (negated && !negated->takesValue) return Apply(*negated, word, "", false);
            if (!option) return Gap(ImportGap::UnknownOption, word);
            if (!option->takesValue) return Apply(*option, word, "", true);
            if (const std::string* value = valueAfter(word)) Apply(*option, word, *value, true);
        } else if (word.size() > 1 && word[0] == '-') {
            ReadCluster(words, i);
        } else {
            Apply(Options[0], "--url", word, true);
        }
    }

    // Walks the letters after the dash until one takes a value, which ends the word. "-sXPOST"
    // applies -s, then -X with "POST"; "-sX POST" does the same with the next word. Each letter is
    // reported as an option of its own, such as "-X".
    void ReadCluster(const std::vector<std::string>& words, size_t& i) {
        const std::string& word = words[i];
        for (size_t k = 1; k < word.size(); ++k) {
            const std::string option = std::string("-") + word[k];
            const CurlOption* found = FindShort(word[k]);
            // An unknown letter is listed and skipped, and the letters after it are still read as
            // options.
            if (!found) {
                Gap(ImportGap::UnknownOption, option);
                continue;
            }
            if (!found->takesValue) {
                Apply(*found, option, "", true);
                continue;
            }
            // The rest of the word is the value ("-XPOST"), or else the next word.
            if (k + 1 < word.size()) return Apply(*found, option, word.substr(k + 1), true);
            if (i + 1 >= words.size()) return Fail(ImportError::MissingValue, option);
            return Apply(*found, option, words[++i], true);
        }
    }

    // First of three steps that carry out an option; `spelled` is the option as the user wrote it,
    // for messages, and `on` is false only for a negated flag. Values are mostly stored as given,
    // and a repeated option replaces the earlier one unless its case says otherwise.
    void Apply(const CurlOption& option, const std::string& spelled, const std::string& value, bool on) {
        switch (option.act) {
        case Act::Url:
            // One request has one URL, so a second is an error and not a gap: there would be no
            // telling which was meant.
            if (url_) return Fail(ImportError::SecondUrl, value);
            url_ = value;
            return;
        case Act::Method:
            method_ = value;
            return;
        case Act::Header:
            return Header(value);
        case Act::Cookie:
            return Cookie(value);
        case Act::Referer:
            // ";auto" asks curl to set the Referer on redirects, as Wendrop does anyway.
            referer_ = value.ends_with(";auto") ? value.substr(0, value.size() - 5) : value;
            return;
        case Act::UserAgent:
            userAgent_ = value;
            return;
        default:
            return ApplyBodyOption(option, spelled, value, on);
        }
    }

    // Second step: the options that supply a body. What they set also decides the method later, in
    // FinishMethodAndBody.
    void ApplyBodyOption(const CurlOption& option, const std::string& spelled, const std::string& value,
                         bool on) {
        switch (option.act) {
        case Act::Data:
        case Act::DataBinary:
        case Act::Json:
            if (option.act == Act::Json) json_ = true;
            // A leading "@" names a file, which is reported and not read. The data still counts as
            // given, so the method becomes POST as it would with the file's content.
            if (!value.empty() && value[0] == '@') {
                dataGiven_ = true;
                return Gap(ImportGap::FileReference, spelled + " " + value);
            }
            // Repeated -d values are joined with "&", while --json values are put directly one
            // after the other, so that a JSON text may be given in pieces: "{" and "}" make "{}".
            return AddData(value, option.act != Act::Json);
        case Act::DataRaw:
            // No test for "@" here: with --data-raw it is an ordinary character, and "@name" is
            // sent as written.
            return AddData(value, true);
        case Act::DataUrlencode:
            return UrlencodedData(spelled, value);
        case Act::Form:
            form_ = true;
            return Gap(ImportGap::Multipart, spelled + " " + value);
        case Act::Upload:
            upload_ = true;
            return Gap(ImportGap::FileUpload, spelled + " " + value);
        default:
            return ApplySwitch(option, spelled, value, on);
        }
    }

    // Last step: switches, credentials, proxy and time limits. The flags take `on`, so the later
    // of "--compressed" and "--no-compressed" decides.
    void ApplySwitch(const CurlOption& option, const std::string& spelled, const std::string& value,
                     bool on) {
        switch (option.act) {
        case Act::Get:
            get_ = on;
            return;
        case Act::Head:
            head_ = on;
            return;
        case Act::User:
            // Without a colon there is no password, and curl would ask for it at the terminal.
            // "user:" has an empty password and is accepted.
            if (value.find(':') == std::string::npos) return Gap(ImportGap::PasswordPrompt, value);
            authorization_ = "Basic " + Base64Encode(value);
            return;
        case Act::Bearer:
            // Shares its field with -u, so the later of the two options is the one sent.
            authorization_ = "Bearer " + value;
            return;
        case Act::Range:
            range_ = "bytes=" + value;
            return;
        case Act::Proxy:
            r_.proxy = value;
            return;
        case Act::NoProxy:
            r_.noProxy = value;
            return;
        case Act::Insecure:
            r_.insecure = on;
            return;
        case Act::Location:
            r_.followRedirects = on;
            return;
        case Act::Compressed:
            compressed_ = on;
            return;
        case Act::Globoff:
            globoff_ = on;
            return;
        case Act::MaxTime:
        case Act::ConnectTimeout: {
            int64_t ms = 0;
            // A time limit that cannot be read ends the import; it is not replaced by a default.
            if (!ParseSeconds(value, ms)) return Fail(ImportError::BadNumber, spelled + " " + value);
            (option.act == Act::MaxTime ? r_.maxTimeMs : r_.connectTimeoutMs) = ms;
            return;
        }
        case Act::Unsupported:
            // Only the option's spelling is listed, not its value. The value has been used up all
            // the same, so the file name after --cacert is not taken for a URL.
            return Gap(ImportGap::UnsupportedOption, spelled);
        default:
            return; // Act::Ignore
        }
    }

    // Appends to the body gathered so far, in the order of the command line: "-d a=1 -d b=2" gives
    // "a=1&b=2". The "&" depends on whether data was given before, not on whether there is text
    // yet, so it has to be tested before dataGiven_ is set.
    void AddData(std::string_view data, bool separated) {
        if (dataGiven_ && separated) data_ += '&';
        data_ += data;
        dataGiven_ = true;
    }

    // "content", "=content", "name=content", or "@file" / "name@file" (a file: reported).
    void UrlencodedData(const std::string& spelled, const std::string& value) {
        const size_t equals = value.find('=');
        const size_t at = value.find('@');
        // An "@" names a file only when it comes before any "=". "name@file" is reported, whereas
        // "mail=a@b" is content and becomes "mail=a%40b".
        if (at != std::string::npos && (equals == std::string::npos || at < equals)) {
            dataGiven_ = true;
            return Gap(ImportGap::FileReference, spelled + " " + value);
        }
        if (equals == std::string::npos) return AddData(FormEncode(value), true);
        const std::string name = value.substr(0, equals);
        const std::string content = FormEncode(std::string_view(value).substr(equals + 1));
        // Only the content is encoded, the name goes in as written: "q=a b&c" becomes "q=a+b%26c".
        // With an empty name the "=" is left out too, so "=a b" becomes "a+b".
        AddData(name.empty() ? content : name + "=" + content, true);
    }

    // "Name: value" sends the header, "Name;" sends it empty, "Name:" only takes curl's own away.
    void Header(const std::string& value) {
        if (!value.empty() && value[0] == '@') return Gap(ImportGap::FileReference, "-H " + value);
        // Whichever of colon and semicolon comes first decides the form, so "Accept: a;q=1" is a
        // header with a value although it holds a semicolon.
        const size_t colon = value.find(':');
        const size_t semicolon = value.find(';');
        if (colon != std::string::npos && colon > 0 &&
            (semicolon == std::string::npos || colon < semicolon)) {
            std::string_view rest = std::string_view(value).substr(colon + 1);
            // For nothing but blanks the search returns npos, which the minimum cuts down to the
            // length; remove_prefix must not be given more than there is.
            rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
            if (!rest.empty()) headers_.emplace_back(value.substr(0, colon), std::string(rest));
            return;
        }
        // The "Name;" form allows only blanks after the semicolon. "X;a:b" fits neither form and
        // is listed as a bad header.
        if (semicolon != std::string::npos && semicolon > 0 &&
            TrimBlanks(std::string_view(value).substr(semicolon + 1)).empty()) {
            headers_.emplace_back(value.substr(0, semicolon), "");
            return;
        }
        Gap(ImportGap::BadHeader, value);
    }

    void Cookie(const std::string& value) {
        // curl takes a -b value without "=" as the name of a cookie file, so it is listed and not
        // sent. An empty value asks for nothing and leaves no gap.
        if (value.find('=') == std::string::npos) {
            if (!value.empty()) Gap(ImportGap::CookieFile, value);
            return;
        }
        // Several -b options make one Cookie line: "a=1" and "b=2" become "a=1; b=2".
        cookieOption_ = cookieOption_ ? *cookieOption_ + "; " + value : value;
    }

    ImportOutcome Finish();
    std::string FinishUrl(const std::string& url);
    std::string TakeCredentials(const std::string& url);
    void FinishHeaders();
    void FinishMethodAndBody();

    ImportedRequest r_;
    // Once set, it stops the reading of words and the adding of further headers.
    std::optional<ImportError> error_;
    // Optional, so that an option given with an empty value differs from one not given at all.
    std::optional<std::string> url_, method_, referer_, userAgent_, cookieOption_, authorization_, range_;
    // The -H lines in their order, duplicates kept. They stay apart from the headers curl makes
    // itself because FinishHeaders must know which names the user gave.
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string data_;
    // dataGiven_ is kept beside data_ because data may be given and yet empty, as with -d "" or a
    // file that is only reported; both still make a POST.
    bool dataGiven_ = false, json_ = false, form_ = false, upload_ = false, get_ = false, head_ = false;
    bool compressed_ = false, globoff_ = false;
};

// Without -g curl reads [] and {} in a URL as patterns for several URLs and \[ as a bracket.
std::string CurlReader::FinishUrl(const std::string& url) {
    if (globoff_) return url;
    std::string out;
    bool pattern = false;
    for (size_t i = 0; i < url.size(); ++i) {
        // A backslash before a bracket or brace is dropped and the character kept without counting
        // as a pattern: "\[1\]" becomes "[1]". Any other backslash stays in the URL.
        if (url[i] == '\\' && i + 1 < url.size() &&
            std::string_view("[]{}").find(url[i + 1]) != std::string_view::npos) {
            out += url[++i];
            continue;
        }
        pattern = pattern || url[i] == '[' || url[i] == '{';
        out += url[i];
    }
    // The pattern is not expanded. The URL keeps its brackets, and the gap shows it as the user
    // typed it.
    if (pattern) Gap(ImportGap::UrlGlob, url);
    return TakeCredentials(out);
}

// curl sends the user and password of a URL ("http://user:pw@host/") as basic authorisation
// (unless -u says otherwise) and never puts them in the request line.
std::string CurlReader::TakeCredentials(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const size_t at = url.rfind('@', hostEnd);
    if (at == std::string::npos || at < hostStart) return url;
    const std::string credentials =
        DecodePercentEscapes(std::string_view(url).substr(hostStart, at - hostStart));
    // The credentials are decoded first, as Basic wants the plain characters and not their
    // escapes. An Authorization already set by -u or --oauth2-bearer is kept.
    if (credentials.find(':') != std::string::npos && !authorization_)
        authorization_ = "Basic " + Base64Encode(credentials);
    return url.substr(0, hostStart) + url.substr(at + 1);
}

// Headers from -H as curl sends them; curl's own (from -A, -b, -e, -u, --json, --compressed,
// -r) only where no -H gave one of that name.
void CurlReader::FinishHeaders() {
    for (const auto& [name, value] : headers_)
        if (std::optional<ImportError> error = TakeHeader(r_, name, value))
            return Fail(error->kind, error->detail);
    // Asks only the -H lines, ignoring case, so "-H 'user-agent: x'" keeps the -A value from being
    // sent as well.
    auto given = [&](std::string_view name) {
        for (const auto& header : headers_)
            if (EqualsNoCase(header.first, name)) return true;
        return false;
    };
    auto add = [&](std::string_view name, const std::optional<std::string>& value) {
        // A header is left out when its option was not given, when -H has one of that name, or
        // after an error.
        if (!value || given(name) || error_) return;
        if (std::optional<ImportError> error = TakeHeader(r_, name, *value)) Fail(error->kind, error->detail);
    };
    add("User-Agent", userAgent_);
    add("Cookie", cookieOption_);
    add("Referer", referer_);
    add("Authorization", authorization_);
    add("Range", range_);
    if (json_) {
        add("Content-Type", "application/json");
        add("Accept", "application/json");
    }
    if (compressed_) add("Accept-Encoding", std::string(CompressedEncodings));
}

// Without -X the method follows from the other options: -I gives HEAD, then -T gives PUT, then
// data or a form gives POST unless -G is on, and otherwise it is GET. -X replaces the word alone
// and leaves the body as it is. r_.url must already be set, since -G adds to it.
void CurlReader::FinishMethodAndBody() {
    std::string method = head_ ? "HEAD" : upload_ ? "PUT" : (dataGiven_ || form_) && !get_ ? "POST" : "GET";
    if (method_) method = *method_;
    r_.method = method;
    if (get_ && dataGiven_) {
        // -G puts the data in the URL's query instead of a body.
        r_.url += (r_.url.find('?') == std::string::npos ? "?" : "&") + data_;
        return;
    }
    r_.hasBody = dataGiven_;
    r_.body = data_;
}

// The order matters. The URL comes first because it may supply the Authorization that
// FinishHeaders adds, and because -G data is appended to the finished URL, where its brackets are
// no longer looked at as patterns. Errors are checked after the headers, which can still fail.
ImportOutcome CurlReader::Finish() {
    if (!url_) return Failed({ImportError::NoUrl, {}});
    r_.url = FinishUrl(*url_);
    FinishMethodAndBody();
    FinishHeaders();
    if (error_) return Failed(*error_);
    return ImportOutcome{std::move(r_), {}};
}

} // namespace

// A new reader for each call, as its fields are never reset and Finish moves the request out of
// it.
ImportOutcome ParseCurlWords(const std::vector<std::string>& words) {
    return CurlReader().Read(words);
}

// An error from splitting, as the shell rules report it, is passed on unchanged and no words are
// read.
ImportOutcome ParseCurlCommand(std::string_view text) {
    ShellWordsResult words = LooksLikeCmd(text) ? SplitCmdWords(text) : SplitPosixWords(text);
    if (auto* error = std::get_if<ImportError>(&words)) return ImportOutcome{std::nullopt, *error};
    return ParseCurlWords(std::get<std::vector<std::string>>(words));
}

bool StartsWithCurl(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    const size_t end = text.find_first_of(" \t\r\n");
    // Some white space must follow the name, so "curl" alone is not taken for a command, and
    // neither is "curling x".
    return NamesCurl(text.substr(0, end)) && end != std::string_view::npos;
}

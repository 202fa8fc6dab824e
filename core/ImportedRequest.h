// A request read from outside (a curl command line, a raw HTTP request, a HAR entry), described in
// the window's terms before anything is filled, with what those terms cannot hold listed so that
// nothing is dropped in silence. Every parser is a pure function from text to one of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Something of the request that the window's fields cannot carry as it was.
struct ImportGap {
    enum Kind {
        Method,            // a method other than GET and POST; detail: the method
        BodyWithGet,       // a GET with a body, which a GET never sends
        Multipart,         // a multipart form; detail: the option or the content type
        FileUpload,        // a file sent as the body or as a form part; detail: what names it
        FileReference,     // data or headers to be read from a file; detail: the reference ("@file")
        CookieFile,        // cookies to be read from a file; detail: the file
        UnknownOption,     // an option that is not understood; detail: the option
        UnsupportedOption, // understood, but Wendrop has nothing like it; detail: the option
        RepeatedHeader,    // a header given more than once; detail: its name
        HostHeader,        // a Host header naming another host than the URL; detail: its value
        Insecure,          // certificate checks switched off (-k; window only)
        Proxy,             // a proxy (window only); detail: the proxy
        PasswordPrompt,    // -u with a user and no password, which curl asks for; detail: the user
        BadHeader,         // a header argument that is no header line; detail: the argument
        UrlGlob,           // a URL that curl expands into several requests; detail: the URL
        BinaryBody,        // a body that is no text (window only); detail: its size in bytes
        LineBreaks,        // a body with line breaks other than CR LF, which the window's box sends as CR LF
    };
    Kind kind;
    std::string detail; // UTF-8

    bool operator==(const ImportGap&) const = default;
};

// The fields of the request. Texts are what the source says: UTF-8 for a command line or a HAR
// file, the bytes as they stand for a raw request (see ImportedForm).
struct ImportedRequest {
    std::string url;
    std::string method = "GET"; // as the source names it ("PUT" stays "PUT"; see ImportGap::Method)
    bool hasBody = false;       // a body was given, even an empty one
    std::string body;
    bool bodyIsBytes = false; // the body is bytes to send as they are (base64 in a HAR file), not text
    std::optional<std::string> referer;
    std::optional<std::string> cookie;    // the Cookie header's text
    std::optional<std::string> userAgent; // becomes the header list's UserAgent line
    // Every other header, name and value, in the order given; the headers the tool sets itself
    // (Host, Content-Length, Connection) are left out.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> host;    // the Host header, which Wendrop makes from the URL itself
    bool followRedirects = false;       // curl's -L
    bool insecure = false;              // curl's -k
    std::string proxy;                  // curl's -x, user information included
    std::optional<std::string> noProxy; // curl's --noproxy
    // curl's -m and --connect-timeout in milliseconds, when given.
    std::optional<int64_t> maxTimeMs;
    std::optional<int64_t> connectTimeoutMs;
    std::vector<ImportGap> gaps;

    bool operator==(const ImportedRequest&) const = default;
};

// Why a text could not be read as a request at all; nothing is filled then.
struct ImportError {
    enum Kind {
        Unrecognised,      // neither a curl command, nor an HTTP request, nor a HAR file
        TooLarge,          // detail: the size in bytes
        UnbalancedQuote,   // detail: the quote that is not closed
        TrailingBackslash, // a \ or ^ at the very end, escaping nothing
        ShellSyntax,       // text only a shell can fill in or run ($HOME, `...`, > file); detail: it
        NulEscape,         // a $'...' escape of a zero byte, which no shell passes on
        NulByte,           // a zero byte where only text may stand (the command, a request line, a URL)
        NulInHeader,       // detail: the header's name
        LineBreakInHeader, // detail: the header's name
        MissingValue,      // detail: the option
        NoUrl,
        SecondUrl,        // detail: the second URL
        BadNumber,        // detail: the option and its text
        BadRequestLine,   // detail: the line
        BadHeaderLine,    // detail: the line
        NoHost,           // an origin-form target without a Host header
        BadContentLength, // detail: its value
        BodyLength,       // detail: "N ≠ M", the body's bytes and what Content-Length says
        BadChunks,
        NotJson,      // detail: the byte where the parser stopped
        NotHar,       // JSON whose top is no object
        MissingField, // detail: the field's place ("log.entries[3].request.url")
        WrongType,    // detail: the field's place
        BadBase64,    // detail: the field's place
        NoEntries,
        NoSuchEntry, // detail: the number asked for and those there are ("4 (1-3)")
        ChooseEntry, // a HAR file of several entries, none chosen; detail: the count
    };
    Kind kind = Unrecognised;
    std::string detail; // UTF-8

    bool operator==(const ImportError&) const = default;
};

// Files one header of the source into `request`: User-Agent, Cookie (several are joined with
// "; "), Referer and Host into their own fields, Content-Length, Connection and
// Transfer-Encoding left out (the tool frames the body and the connection itself), any other in
// `headers`. A zero byte or a line break in the name or the value is an error.
std::optional<ImportError> TakeHeader(ImportedRequest& request, std::string_view name,
                                      std::string_view value);

// A parser's answer: the request, or why there is none.
struct ImportOutcome {
    std::optional<ImportedRequest> request;
    ImportError error;

    explicit operator bool() const { return request.has_value(); }
};

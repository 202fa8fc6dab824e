#include "core/CommandLine.h"

#include "text/Ascii.h"
#include "text/CodePage.h"
#include "text/MarkSplit.h"

#include <algorithm>
#include <vector>

namespace {

// curl puts these in a request unless it is told otherwise; a request that went out without one
// of them gets it switched off ("Name:"), so that curl adds nothing we did not send.
constexpr std::string_view CurlDefaultHeaders[] = {"Host", "User-Agent", "Accept"};
constexpr std::string_view CurlBodyHeaders[] = {"Content-Type", "Expect"};

bool IsShellSafe(char c) {
    return IsAsciiLetterOrDigit(c) || std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

bool IsPrintableAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80 && !IsAsciiControl(c);
}

bool IsPrintableAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return IsPrintableAscii(c); });
}

// A printf format that prints exactly `bytes`: "\" and "%" doubled, the single quote and every
// byte outside printable ASCII as a three-digit octal escape (POSIX printf reads at most three).
std::string PrintfFormat(std::string_view bytes) {
    std::string format;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            format += "\\\\";
        } else if (c == '%') {
            format += "%%";
        } else if (IsPrintableAscii(c) && c != '\'') {
            format += c;
        } else {
            format += '\\';
            format += static_cast<char>('0' + (byte >> 6));
            format += static_cast<char>('0' + ((byte >> 3) & 7));
            format += static_cast<char>('0' + (byte & 7));
        }
    }
    return format;
}

std::string PrintfCommand(std::string_view bytes) {
    return "printf '" + PrintfFormat(bytes) + "'";
}

// One shell word for `bytes`. Printable ASCII is quoted as it is; anything else comes from
// printf, whose output a command substitution passes on whole apart from trailing line feeds,
// which a header line never ends with.
std::string BytesWord(std::string_view bytes) {
    if (IsPrintableAscii(bytes)) return ShellWord(bytes);
    return "\"$(" + PrintfCommand(bytes) + ")\"";
}

struct RequestHead {
    std::string method;
    std::string target;
    std::vector<std::string> headerLines; // "Name: value", in the order sent
};

RequestHead ParseRequestHead(std::string_view head) {
    RequestHead parsed;
    bool first = true;
    while (!head.empty()) {
        size_t end = head.find("\r\n");
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        if (line.empty()) break;
        if (first) {
            first = false;
            size_t space = line.find(' ');
            size_t last = line.rfind(' ');
            parsed.method = line.substr(0, space);
            if (space != std::string_view::npos && last > space)
                parsed.target = line.substr(space + 1, last - space - 1);
            continue;
        }
        parsed.headerLines.emplace_back(line);
    }
    return parsed;
}

std::string_view NameOf(std::string_view line) {
    return TrimBlanks(line.substr(0, line.find(':')));
}

std::string_view ValueOf(std::string_view line) {
    size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(colon + 1));
}

const std::string* FindHeader(const RequestHead& head, std::string_view name) {
    for (const std::string& line : head.headerLines)
        if (EqualsNoCase(NameOf(line), name)) return &line;
    return nullptr;
}

// curl takes "Name: value" as it is, drops a header with nothing after the colon and sends
// "Name:" for "Name;".
std::string CurlHeaderArgument(const std::string& line) {
    if (ValueOf(line).empty()) return std::string(NameOf(line)) + ";";
    return line;
}

void Append(std::string& command, std::string_view word) {
    command += ' ';
    command += word;
}

} // namespace

std::string ShellWord(std::string_view text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), IsShellSafe)) return std::string(text);
    std::string word = "'";
    for (char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string CurlCommand(const HttpExchange& exchange, std::string_view body) {
    const RequestHead head = ParseRequestHead(exchange.requestHead);
    const bool hasBody = FindHeader(head, "Content-Length") != nullptr;
    const bool bodyOnStdin = hasBody && (!IsPrintableAscii(body) || (!body.empty() && body.front() == '@'));

    std::string command;
    if (bodyOnStdin) command = PrintfCommand(body) + " | ";
    // HTTP/1.1 as sent; the URL taken as it is, without [] {} globbing or "/../" folding.
    command += "curl --http1.1 --globoff --path-as-is";
    const bool curlInfersMethod = head.method == (hasBody ? "POST" : "GET");
    if (!curlInfersMethod) {
        Append(command, "-X");
        Append(command, BytesWord(head.method));
    }
    for (const std::string& line : head.headerLines) {
        // A proxy's credentials are not in the record; curl sends its own to a proxy it uses.
        if (EqualsNoCase(NameOf(line), "Proxy-Authorization") && ValueOf(line).ends_with(HiddenCredentials))
            continue;
        Append(command, "-H");
        Append(command, BytesWord(CurlHeaderArgument(line)));
    }
    auto switchOff = [&](std::string_view name) {
        if (FindHeader(head, name)) return;
        Append(command, "-H");
        Append(command, ShellWord(std::string(name) + ":"));
    };
    for (std::string_view name : CurlDefaultHeaders)
        switchOff(name);
    if (hasBody) {
        for (std::string_view name : CurlBodyHeaders)
            switchOff(name);
        Append(command, "--data-binary");
        Append(command, bodyOnStdin ? "@-" : ShellWord(body));
    }

    std::string url = head.target;
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        // An origin-form target: the address is the Host the request named (or the peer).
        const std::string* host = FindHeader(head, "Host");
        url = (exchange.tls ? "https://" : "http://") +
              (host ? std::string(ValueOf(*host)) : exchange.remote) + url;
    }
    Append(command, BytesWord(url));
    return command;
}

std::string WendropCliCommand(const SubmissionSettings& settings) {
    std::string command = "wendrop-cli";
    auto option = [&](std::string_view name, const std::string& local) {
        Append(command, name);
        Append(command, ShellWord(LocalToUtf8(local)));
    };
    const bool get = settings.method == "GET";
    // -d alone means POST; any other method, or a POST without data, is named.
    if (!get && !(settings.method == "POST" && !settings.postData.empty())) option("-X", settings.method);
    if (!get && !settings.postData.empty()) option("-d", settings.postData);
    if (!settings.referer.empty()) option("-e", settings.referer);
    if (settings.customCookie) option("-b", settings.cookieText);
    if (settings.customHeader)
        for (const std::string& line : settings.headerLines) {
            // A line without a key (blank, or no "=") or one the transport refuses never reaches
            // the wire from the window, and wendrop-cli would refuse it as a usage error.
            std::string value;
            if (!SplitBetween(line, "", "=", value).empty() && RefusedHeaderLines({line}).empty())
                option("-H", line);
        }
    if (!settings.autoRedirect) Append(command, "--no-redirect");
    if (!settings.autoCodePage) Append(command, "--no-decode");
    // The proxy without its user and password: a secret never goes to the clipboard.
    if (!settings.proxy.empty()) option("-x", settings.proxy);
    if (settings.noProxy) option("--noproxy", *settings.noProxy);
    if (!settings.verifyTls) Append(command, "-k");
    if (!settings.caFile.empty()) option("--cacert", settings.caFile);
    // An address that looks like an option would be read as one.
    if (!settings.url.empty() && settings.url.front() == '-') Append(command, "--");
    Append(command, ShellWord(LocalToUtf8(settings.url)));
    return command;
}

// wendrop-cli's command line from any bytes (arguments split at zero bytes): parsing never
// crashes, gives the same answer every time it runs in one process, whatever a parse before it
// left half read, and what resolves holds only well-formed settings (a named proxy among them,
// split from its user and password).
#include "FuzzCheck.h"
#include "cli/CliArguments.h"
#include "cli/CliNetwork.h"
#include "cli/CliOptions.h"
#include "text/CodePage.h"

#include <string>
#include <vector>

namespace {

// Enough arguments for every option at once; more only slow the run.
constexpr size_t MaxArguments = 48;

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= MaxArguments; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    return args;
}

struct Parse {
    bool ok;
    CliArguments parsed;
    std::string error;
    bool operator==(const Parse&) const = default;
};

Parse ParseOnce(const std::vector<std::string>& args) {
    Parse p;
    p.ok = ParseCliArguments(args, p.parsed, p.error);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = Arguments(data, size);
    const Parse first = ParseOnce(args);
    FUZZ_CHECK(first.ok == first.error.empty());
    // A parse that stops inside a cluster ("-hv") must not reach into the next one.
    ParseOnce({"-hvi"});
    FUZZ_CHECK(ParseOnce(args) == first);
    if (!first.ok || first.parsed.dataFile || first.parsed.headerFile) return 0; // no files read here

    CliOptions options;
    std::string error;
    if (!ResolveCliOptions(first.parsed, options, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    if (options.help || options.version) return 0;
    const SubmissionSettings& s = options.settings;
    FUZZ_CHECK(s.customHeader == !first.parsed.headers.empty());
    for (const std::string& line : s.headerLines) {
        const size_t separator = line.find('=');
        FUZZ_CHECK(separator != std::string::npos && separator > 0);
    }
    // Every header line that resolves goes out as it was given: none is left out on the way.
    FUZZ_CHECK(RefusedHeaderLines(s.headerLines).empty());
    FUZZ_CHECK(s.maxTimeMs >= 0 && s.connectTimeoutMs > 0);
    FUZZ_CHECK(!(options.json && options.outputToStdout));
    const CliArguments& a = first.parsed;
    FUZZ_CHECK(s.method == (a.method ? Utf8ToLocal(*a.method) : a.data ? "POST" : "GET"));
    FUZZ_CHECK(s.verifyTls == !a.insecure);
    FUZZ_CHECK(s.caFile == a.caCert.value_or(""));
    FUZZ_CHECK(s.noProxy == a.noProxy);
    if (a.proxy) {
        // The session's named-proxy form: the user information is taken out whole, so splitting
        // the proxy again finds none, and a host is left.
        std::string again, user, password, unused;
        FUZZ_CHECK(SplitProxyArgument(s.proxy, again, user, password, unused));
        FUZZ_CHECK(again == s.proxy && user.empty() && password.empty());
    } else {
        FUZZ_CHECK(s.proxy.empty() && s.proxyUser.empty() && s.proxyPassword.empty());
    }
    return 0;
}

#include "cli/VerboseOutput.h"

#include "cli/TerminalText.h"
#include "core/Outcome.h"
#include "core/OutcomeText.h"
#include "core/TimingText.h"
#include "text/CodePage.h"

#include <string_view>

namespace {

// Each line of a head (CR LF line ends, closed by an empty line), with `prefix` in front.
void AppendHead(std::string& out, std::string_view prefix, std::string_view head) {
    // The empty line that closes the head is shown; nothing is shown after it.
    if (head.size() >= 2 && head.substr(head.size() - 2) == "\r\n") head.remove_suffix(2);
    for (;;) {
        const size_t end = head.find("\r\n");
        out += prefix;
        out += EscapeControls(LocalToUtf8(head.substr(0, end)));
        out += '\n';
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 2);
    }
}

// Milliseconds with a tenth below 10 ms, so that the phases of a near server are told apart.
std::string Phase(int64_t us) {
    return MillisecondsText(us).value_or("-");
}

// The handshake, the certificate the peer presented (also one that was refused), and whether it
// was verified: a refusal says which check refused it, a submission without verification says so.
void AppendTls(std::string& out, const HttpExchange& e) {
    if (e.tls) {
        const TlsFacts& t = *e.tls;
        if (!t.protocol.empty())
            out += "* TLS " + EscapeControls(t.protocol) + ", cipher " + EscapeControls(t.cipher) + "\n";
        out += "* Server certificate: subject " + EscapeControls(t.subject) + "; issuer " +
               EscapeControls(t.issuer);
        if (!t.validFrom.empty()) out += "; valid from " + EscapeControls(t.validFrom) + " UTC";
        out += "; expires " + EscapeControls(t.expiry) + " UTC\n";
        if (!t.verified && e.tlsFailure.check == TlsCheck::None) out += "* Certificate not verified\n";
    }
    if (e.tlsFailure.check != TlsCheck::None)
        out += "* TLS refused: " + std::string(TlsCheckWords(e.tlsFailure.check).english) + " (" +
               EscapeControls(LocalToUtf8(e.tlsFailure.detail)) + ")\n";
}

void AppendExchange(std::string& out, const HttpExchange& e) {
    if (!e.proxy.empty()) out += "* Via proxy " + EscapeControls(e.proxy) + "\n";
    if (!e.remote.empty()) out += "* Connected to " + EscapeControls(e.remote) + "\n";
    AppendTls(out, e);
    if (e.requestHead.empty())
        out += "* No request sent\n";
    else
        AppendHead(out, "> ", e.requestHead);
    if (e.requestBodyBytes > 0)
        out += "* " + std::to_string(e.requestBodyBytes) + " bytes of request body sent\n";
    if (e.responseHead.empty())
        out += "* No response\n";
    else
        AppendHead(out, "< ", e.responseHead);
    if (!e.responseHead.empty()) out += "* " + std::to_string(e.bodyBytes) + " bytes of body received\n";
    if (const std::string coding = ContentCodingText(e); !coding.empty())
        out += "* Content-Encoding " + EscapeControls(coding) + "\n";
    const ExchangeTimings& t = e.timings;
    out += "* Times in ms: name lookup " + Phase(t.dnsUs) + ", connect " + Phase(t.connectUs) + ", TLS " +
           Phase(t.tlsUs) + ", first byte " + Phase(t.firstByteUs) + ", total " + Phase(t.totalUs) + "\n";
}

} // namespace

std::string VerboseText(const std::vector<HttpExchange>& exchanges) {
    std::string out;
    for (const HttpExchange& e : exchanges)
        AppendExchange(out, e);
    return out;
}

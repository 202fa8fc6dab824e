// A submission's outcome in words, for the front ends: the reason of a failure by its code, in
// English (wendrop-cli) and in Chinese (the window). One table, so both say the same thing.
#pragma once

#include "engine/Exchange.h"

#include <cstdint>
#include <string_view>

struct FailureWords {
    std::string_view english; // "cannot connect"
    std::string_view chinese; // "无法连接" (UTF-8)
};

// The words for an error code of the transport or the session; a code without words of its own
// gets a general "request failed".
FailureWords FailureReason(uint32_t code);

// The words for a response whose body was cut short by failure `code`: a cancel and a body larger
// than memory say so; any other cut (the connection lost, silence, broken framing) is an
// incomplete response.
FailureWords CutShortReason(uint32_t code);

// The words for the TLS check that refused a connection ("self-signed certificate"); empty for
// TlsCheck::None.
FailureWords TlsCheckWords(TlsCheck check);

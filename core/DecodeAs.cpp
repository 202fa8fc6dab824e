/*
 * Settles on one character set, detected or named, from which both the text and the caption are
 * made.
 */
#include "core/DecodeAs.h"

#include "engine/BodyCharset.h"
#include "text/Charset.h"

DecodedView DecodeBodyAs(const BodyAsReceived& body, std::string_view choice) {
    Charset charset;
    if (choice == DecodeAsAuto) {
        // Bytes still coded would mislead detection.
        if (!body.stillCoded) charset = DetectCharset(body.headers, body.bytes);
    } else if (std::optional<Charset> named = CharsetNamed(choice)) {
        charset = *named;
    }
    return {CharsetToLocal(body.bytes, charset), "HTML-" + CharsetCaptionName(charset)};
}

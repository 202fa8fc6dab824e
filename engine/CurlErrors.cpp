#include "engine/CurlErrors.h"

#include "engine/Transport.h"

uint32_t MapCurlError(CURLcode code, TransportStep step, std::string_view message) {
    const bool sending = step == TransportStep::Send;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    case CURLE_URL_MALFORMAT:
        return ERROR_WINHTTP_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_UNSUPPORTED_PROTOCOL: // at send: a scheme curl lacks; later: no status line
        return sending ? ERROR_WINHTTP_INVALID_URL : ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: // also a transfer coding curl cannot undo
        return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_RECV_ERROR:
        // A broken chunked framing has no code of its own; curl says so only in its message.
        if (message.find("chunked-encoding") != std::string_view::npos)
            return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        return sending ? ERROR_WINHTTP_CANNOT_CONNECT : ERROR_WINHTTP_CONNECTION_ERROR;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_WINHTTP_INTERNAL_ERROR;
    default:
        return sending ? ERROR_WINHTTP_CANNOT_CONNECT : ERROR_WINHTTP_CONNECTION_ERROR;
    }
}

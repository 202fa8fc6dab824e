/*
 * Maps the numeric failure codes of WinHTTP and Windows, and the TLS check results, to short
 * English and Chinese phrases. FailureReason is the general table; CutShortReason borrows two of
 * its entries and gives one phrase for all other codes. TlsCheckWords has a table of its own,
 * keyed by the check and not by a code. The views returned point at string literals, so callers
 * may keep them.
 */
#include "core/Outcome.h"

#include "engine/Transport.h"

FailureWords FailureReason(uint32_t code) {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return {"timed out", "超时"};
    case ERROR_WINHTTP_INTERNAL_ERROR:
        return {"internal error", "内部错误"};
    case ERROR_WINHTTP_INVALID_URL:
        return {"invalid URL", "网址无效"};
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return {"host name not found", "无法解析主机名"};
    case ERROR_WINHTTP_OPERATION_CANCELLED:
        return {"cancelled", "已取消"};
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return {"cannot connect", "无法连接"};
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return {"connection lost", "连接中断"};
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return {"invalid response", "无效的响应"};
    case ERROR_WINHTTP_SECURE_FAILURE:
        return {"secure connection failed", "安全连接失败"};
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        return {"response headers too large", "响应头过大"};
    case ERROR_INVALID_PARAMETER:
        return {"invalid request text", "请求内容无效"};
    case ERROR_NOT_ENOUGH_MEMORY:
        return {"out of memory", "内存不足"};
    // The codes below come only from calls out of order or from header queries, which no
    // submission reports; a change that lets one through still shows what happened.
    case ERROR_INVALID_HANDLE:
        return {"invalid handle", "句柄无效"};
    case ERROR_WINHTTP_INCORRECT_HANDLE_STATE:
        return {"handle in the wrong state", "句柄状态不正确"};
    case ERROR_INSUFFICIENT_BUFFER:
        return {"buffer too small", "缓冲区太小"};
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
        return {"header not found", "找不到该响应头"};
    // The number itself is not in the words, so a caller that wants it shown has to add it.
    default:
        return {"request failed", "请求失败"};
    }
}

// A timeout shows the difference: FailureReason says "timed out", while here the same code gives
// "incomplete response".
FailureWords CutShortReason(uint32_t code) {
    if (code == ERROR_WINHTTP_OPERATION_CANCELLED || code == ERROR_NOT_ENOUGH_MEMORY)
        return FailureReason(code);
    return {"incomplete response", "响应不完整"};
}

FailureWords TlsCheckWords(TlsCheck check) {
    switch (check) {
    case TlsCheck::SelfSigned:
        return {"self-signed certificate", "自签名证书"};
    case TlsCheck::UnknownIssuer:
        return {"certificate from an unknown issuer", "证书颁发者未知"};
    case TlsCheck::Expired:
        return {"certificate expired", "证书已过期"};
    case TlsCheck::NotYetValid:
        return {"certificate not yet valid", "证书尚未生效"};
    case TlsCheck::HostName:
        return {"certificate is for another host name", "证书与主机名不符"};
    case TlsCheck::CaFile:
        return {"CA file unreadable", "无法读取 CA 文件"};
    case TlsCheck::Handshake:
        return {"TLS handshake failed", "TLS 握手失败"};
    case TlsCheck::Certificate:
        return {"certificate rejected", "证书无效"};
    // None leaves the switch instead of returning words. Without a default label, a check added to
    // the enum but not here would also end in the empty result below, and so look like no failed
    // check.
    case TlsCheck::None:
        break;
    }
    return {};
}

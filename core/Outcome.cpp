#include "Outcome.h"

#include "WinHttp_h.h"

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
    default:
        return {"request failed", "请求失败"};
    }
}

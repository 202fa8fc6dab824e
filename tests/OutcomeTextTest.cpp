// The second status panel's words for hand-made submission results.
#include "core/OutcomeText.h"
#include "core/Outcome.h"
#include "engine/Transport.h"
#include "support/Bytes.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

#include <set>

namespace {

SubmissionResult Result(bool received, bool complete, uint32_t errorCode, std::string headers,
                        size_t exchanges) {
    SubmissionResult result;
    result.received = received;
    result.complete = complete;
    result.errorCode = errorCode;
    result.headersText = std::move(headers);
    result.exchanges.resize(exchanges);
    return result;
}

SubmissionResult LimitReached(SubmissionResult result) {
    result.redirectLimitReached = true;
    return result;
}

TEST(OutcomeText, SaysTheFinalStatusTheHopsOrWhyItFailed) {
    const std::string ok = "HTTP/1.1 200 OK\r\nServer: demo\r\n\r\n";
    struct Case {
        SubmissionResult result;
        std::string shown; // UTF-8
    } cases[] = {
        {Result(true, true, 0, ok, 1), "200 OK"},
        {Result(true, true, 0, ok, 0), "200 OK"}, // no record: no hops to count
        {Result(true, true, 0, ok, 2), "200 OK → 1 跳"},
        {Result(true, true, 0, "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 4), "302 Found → 3 跳"},
        {LimitReached(Result(true, true, 0, "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 9)),
         "302 Found → 8 跳，已达上限"},
        {Result(true, true, 0, "HTTP/1.1 204\r\n\r\n", 1), "204"},
        {Result(true, true, 0, "HTTP/1.0 404 Not Found \r\n\r\n", 1), "404 Not Found"},
        {Result(true, true, 0, "HTTP/1.1 200 " + Utf8ToLocal("好") + "\x1b[2J\r\n\r\n", 1), "200 好?[2J"},
        {Result(false, false, 12029, "", 1), "无法连接 (12029)"},
        {Result(false, false, 12002, "", 1), "超时 (12002)"},
        {Result(false, false, 12017, "", 0), "已取消 (12017)"},
        {Result(true, false, 12030, ok, 1), "响应不完整 (12030)"},
        {Result(true, false, 12002, ok, 1), "响应不完整 (12002)"},
        {Result(true, false, 12017, ok, 1), "已取消 (12017)"},
        {Result(true, false, 8, ok, 1), "内存不足 (8)"}, // a body larger than memory
        {Result(false, false, 12005, "", 0), "网址无效 (12005)"},
        {Result(false, false, 0, "", 0), "请求失败"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutcomeText(c.result), c.shown) << c.result.headersText << " / " << c.result.errorCode;
}

TEST(OutcomeText, SaysWhichTlsCheckRefusedAndWhenNothingWasVerified) {
    SubmissionResult refused = Result(false, false, 12175, "", 1);
    refused.tlsFailure = {TlsCheck::SelfSigned, "SSL certificate problem: self-signed certificate"};
    EXPECT_EQ(OutcomeText(refused), "安全连接失败 (12175)：自签名证书");
    refused.tlsFailure.check = TlsCheck::HostName;
    EXPECT_EQ(OutcomeText(refused), "安全连接失败 (12175)：证书与主机名不符");

    SubmissionResult taken = Result(true, true, 0, "HTTP/1.1 200 OK\r\n\r\n", 1);
    taken.tlsNotVerified = true;
    EXPECT_EQ(OutcomeText(taken), "200 OK（证书未验证）");
    SubmissionResult cut = Result(true, false, 12030, "HTTP/1.1 200 OK\r\n\r\n", 1);
    cut.tlsNotVerified = true;
    EXPECT_EQ(OutcomeText(cut), "响应不完整 (12030)（证书未验证）");
}

TEST(TlsCheckWords, EveryCheckHasWordsOfItsOwn) {
    const TlsCheck checks[] = {TlsCheck::SelfSigned,  TlsCheck::UnknownIssuer, TlsCheck::Expired,
                               TlsCheck::NotYetValid, TlsCheck::HostName,      TlsCheck::CaFile,
                               TlsCheck::Handshake,   TlsCheck::Certificate};
    std::set<std::string_view> english, chinese;
    for (TlsCheck check : checks) {
        const FailureWords words = TlsCheckWords(check);
        EXPECT_FALSE(words.english.empty());
        EXPECT_TRUE(english.insert(words.english).second) << words.english;
        EXPECT_TRUE(chinese.insert(words.chinese).second) << words.chinese;
    }
    EXPECT_TRUE(TlsCheckWords(TlsCheck::None).english.empty());
}

// Header lines the transport refused are named beside the status, whatever the outcome; a long
// line is cut at a character, and the tool tip lists every line whole.
TEST(OutcomeText, NamesTheHeaderLinesLeftOut) {
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
    const std::string longLine = "X-Long: " + std::string(40, 'v');
    struct Case {
        SubmissionResult result;
        std::vector<std::string> refused;
        std::string shown;
    } cases[] = {
        {Result(true, true, 0, ok, 1), {"X D: e"}, "200 OK ⚠ 请求头未发送: X D: e"},
        {Result(true, true, 0, ok, 1),
         {"X-A: 1\nX-B: 2", "X\x01: y"},
         "200 OK ⚠ 请求头未发送: X-A: 1\\x0aX-B: 2 等 2 行"},
        {Result(false, false, 12029, "", 1), {"X D: e"}, "无法连接 (12029) ⚠ 请求头未发送: X D: e"},
        {Result(true, true, 0, ok, 1),
         {longLine},
         "200 OK ⚠ 请求头未发送: X-Long: " + std::string(32, 'v') + "…"},
    };
    for (Case& c : cases) {
        c.result.refusedHeaders = c.refused;
        EXPECT_EQ(OutcomeText(c.result), c.shown);
    }
    SubmissionResult result = Result(true, true, 0, ok, 1);
    // A cut never splits a character.
    result.refusedHeaders = {"X: " + std::string(36, 'v') + Utf8ToLocal("好好")};
    EXPECT_EQ(OutcomeText(result), "200 OK ⚠ 请求头未发送: X: " + std::string(36, 'v') + "…");
    result.refusedHeaders.clear();
    EXPECT_EQ(RefusedHeadersText(result), "");
    result.refusedHeaders = {"X D: e", "X\x01: " + Utf8ToLocal("好")};
    const std::string tip = RefusedHeadersText(result);
    EXPECT_TRUE(tip.ends_with(":\nX D: e\nX\\x01: 好")) << tip;
}

TEST(FailureReason, EveryCodeTheTransportSetsHasWordsOfItsOwn) {
    const uint32_t codes[] = {ERROR_INVALID_HANDLE,
                              ERROR_NOT_ENOUGH_MEMORY,
                              ERROR_INVALID_PARAMETER,
                              ERROR_INSUFFICIENT_BUFFER,
                              ERROR_WINHTTP_TIMEOUT,
                              ERROR_WINHTTP_INTERNAL_ERROR,
                              ERROR_WINHTTP_INVALID_URL,
                              ERROR_WINHTTP_NAME_NOT_RESOLVED,
                              ERROR_WINHTTP_OPERATION_CANCELLED,
                              ERROR_WINHTTP_INCORRECT_HANDLE_STATE,
                              ERROR_WINHTTP_CANNOT_CONNECT,
                              ERROR_WINHTTP_CONNECTION_ERROR,
                              ERROR_WINHTTP_HEADER_NOT_FOUND,
                              ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
                              ERROR_WINHTTP_SECURE_FAILURE,
                              ERROR_WINHTTP_HEADER_SIZE_OVERFLOW};
    const FailureWords general = FailureReason(0);
    std::set<std::string_view> english{general.english}, chinese{general.chinese};
    for (uint32_t code : codes) {
        const FailureWords words = FailureReason(code);
        EXPECT_TRUE(english.insert(words.english).second) << code << " " << words.english;
        EXPECT_TRUE(chinese.insert(words.chinese).second) << code << " " << words.chinese;
    }
    EXPECT_EQ(FailureReason(ERROR_NOT_ENOUGH_MEMORY).english, "out of memory");
    EXPECT_EQ(FailureReason(ERROR_NOT_ENOUGH_MEMORY).chinese, "内存不足");
}

} // namespace

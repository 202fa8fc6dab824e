/*
 * Turns the kind and detail of an import gap or an import error into one sentence in the language
 * asked for. GapText and ErrorText each look up a pair of templates by kind, and Fill picks one of
 * the pair and puts the detail in its place. The lookups know nothing of the detail, and Fill
 * knows nothing of the kinds. No state is kept between calls, so they may come in any order.
 */
#include "core/ImportWords.h"

#include <string_view>

namespace {

// Both views point at string literals, so a Phrase can be returned by value and outlive the
// lookup. The two texts of a pair must agree on whether they hold "%s", or one language would lose
// the detail.
struct Phrase {
    std::string_view english;
    std::string_view chinese;
};

// "%s" stands for the detail.
std::string Fill(const Phrase& phrase, Words words, const std::string& detail) {
    // The template is copied because the views are read-only literals.
    std::string text(words == Words::English ? phrase.english : phrase.chinese);
    // Only the first "%s" is replaced, so a template can take one detail at most, and a "%s"
    // inside the detail itself stays as it is. With "too large (%s bytes)" and the detail "5000",
    // the two characters at 11 give way to "5000". A template without "%s" comes back unchanged
    // and the detail is not shown.
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, detail);
    return text;
}

// The switch has no default label, so a compiler that checks switches over enums can report a kind
// added without words.
Phrase GapPhrase(ImportGap::Kind kind) {
    switch (kind) {
    case ImportGap::Method:
        return {"the method %s: Wendrop sends only GET and POST (POST when there is a body, else GET)",
                "方法 %s：Wendrop 只发送 GET 和 POST（有请求体时 POST，否则 GET）"};
    case ImportGap::BodyWithGet:
        return {"a body with GET: a GET goes out without it", "GET 带有请求体：GET 不发送请求体"};
    case ImportGap::Multipart:
        return {"a multipart form (%s)", "multipart 表单 (%s)"};
    case ImportGap::FileUpload:
        return {"a file upload (%s)", "文件上传 (%s)"};
    case ImportGap::FileReference:
        return {"%s: a file reference, not read", "%s：引用文件，不会读取"};
    case ImportGap::CookieFile:
        return {"cookies from the file %s, not read", "从文件 %s 读取的 Cookie，不会读取"};
    case ImportGap::UnknownOption:
        return {"the option %s, which Wendrop does not know", "Wendrop 不认识的选项 %s"};
    case ImportGap::UnsupportedOption:
        return {"the option %s, which Wendrop has nothing like", "Wendrop 没有对应功能的选项 %s"};
    case ImportGap::RepeatedHeader:
        return {"the header %s more than once: only the first is kept", "请求头 %s 重复：只保留第一个"};
    case ImportGap::HostHeader:
        return {"Host: %s, another host than the URL's: Wendrop sends the URL's",
                "Host: %s 与 URL 的主机不同：Wendrop 发送 URL 的主机"};
    case ImportGap::Insecure:
        return {"certificate checks switched off (-k)", "关闭证书检查 (-k)"};
    case ImportGap::Proxy:
        return {"the proxy %s", "代理 %s"};
    case ImportGap::PasswordPrompt:
        return {"-u %s without a password, which curl would ask for", "-u %s 没有密码（curl 会询问）"};
    case ImportGap::BadHeader:
        return {"the header argument '%s', which is no header line", "'%s' 不是请求头"};
    case ImportGap::UrlGlob:
        return {"the URL %s, which curl expands into several requests", "URL %s 会被 curl 展开为多个请求"};
    // The template supplies the unit, so the detail has to be the bare number.
    case ImportGap::BinaryBody:
        return {"a body of %s bytes that are no text", "请求体 %s 字节不是文本"};
    case ImportGap::LineBreaks:
        return {"line breaks in the body that are not CR LF: the POST data box sends CR LF",
                "请求体的换行不是 CR LF：POST Data 框按 CR LF 发送"};
    }
    // Reached only by a value outside the cases above: the sentence is then the detail alone, or
    // empty if there is none.
    return {"%s", "%s"};
}

Phrase ErrorPhrase(ImportError::Kind kind) {
    switch (kind) {
    // This is also the kind of a default-made ImportError, such as the one left in an
    // ImportOutcome that holds a request. Ask for the text only when the outcome is false.
    case ImportError::Unrecognised:
        return {"not a curl command, an HTTP request or a HAR file", "不是 curl 命令、HTTP 请求或 HAR 文件"};
    case ImportError::TooLarge:
        return {"too large (%s bytes)", "内容太大（%s 字节）"};
    case ImportError::UnbalancedQuote:
        return {"a %s quote is not closed", "引号 %s 没有闭合"};
    case ImportError::TrailingBackslash:
        return {"a \\ or ^ at the very end escapes nothing", "末尾的 \\ 或 ^ 没有可转义的字符"};
    case ImportError::ShellSyntax:
        return {"%s, which only a shell can fill in or run", "%s 只有 shell 才能展开或执行"};
    case ImportError::NulEscape:
        return {"a $'...' escape of a zero byte, which no shell passes to a command",
                "$'...' 中的零字节转义无法传给命令"};
    case ImportError::NulByte:
        return {"a zero byte where only text may stand", "出现了零字节（此处只能是文本）"};
    case ImportError::NulInHeader:
        return {"a zero byte in the header %s", "请求头 %s 中有零字节"};
    case ImportError::LineBreakInHeader:
        return {"a line break inside the header %s", "请求头 %s 中有换行"};
    case ImportError::MissingValue:
        return {"the option %s needs a value", "选项 %s 缺少值"};
    case ImportError::NoUrl:
        return {"no URL", "没有 URL"};
    case ImportError::SecondUrl:
        return {"a second URL: '%s'", "第二个 URL：'%s'"};
    case ImportError::BadNumber:
        return {"not a number of seconds: %s", "不是秒数：%s"};
    case ImportError::BadRequestLine:
        return {"not an HTTP/1.x request line: %s", "不是 HTTP/1.x 请求行：%s"};
    case ImportError::BadHeaderLine:
        return {"not a header line: %s", "不是请求头行：%s"};
    case ImportError::NoHost:
        return {"the request names no host (no absolute URL and no Host header)",
                "请求没有主机（既无完整 URL 也无 Host 头）"};
    case ImportError::BadContentLength:
        return {"Content-Length is no number: %s", "Content-Length 不是数字：%s"};
    // The detail carries both numbers in the order the template names them: "5 ≠ 7" means five
    // bytes came and Content-Length said seven.
    case ImportError::BodyLength:
        return {"the body's length is not its Content-Length (bytes ≠ Content-Length: %s)",
                "请求体长度与 Content-Length 不符（实际字节 ≠ Content-Length：%s）"};
    case ImportError::BadChunks:
        return {"the chunked body is broken", "分块 (chunked) 请求体有误"};
    case ImportError::NotJson:
        return {"not JSON (at byte %s)", "不是 JSON（第 %s 字节处）"};
    case ImportError::NotHar:
        return {"not a HAR file: it holds no JSON object", "不是 HAR 文件：没有 JSON 对象"};
    case ImportError::MissingField:
        return {"not a HAR file: %s is missing", "不是 HAR 文件：缺少 %s"};
    case ImportError::WrongType:
        return {"not a HAR file: %s is of the wrong type", "不是 HAR 文件：%s 的类型不对"};
    case ImportError::BadBase64:
        return {"not a HAR file: %s is no base64", "不是 HAR 文件：%s 不是 base64"};
    case ImportError::NoEntries:
        return {"the HAR file holds no entries", "HAR 文件中没有条目"};
    // The detail may bring its own range, so "4 (1-3)" reads "no entry 4 (1-3)".
    case ImportError::NoSuchEntry:
        return {"no entry %s", "没有条目 %s"};
    case ImportError::ChooseEntry:
        return {"the HAR file holds %s entries: choose one", "HAR 文件有 %s 个条目：请选择一个"};
    }
    // As for gaps, a kind without a case shows its bare detail.
    return {"%s", "%s"};
}

} // namespace

std::string GapText(const ImportGap& gap, Words words) {
    return Fill(GapPhrase(gap.kind), words, gap.detail);
}

std::string ErrorText(const ImportError& error, Words words) {
    return Fill(ErrorPhrase(error.kind), words, error.detail);
}

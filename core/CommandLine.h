// The first request of a submission as a command line to run again from a terminal or a script:
// `curl` sending the request exactly as it went out, or `wendrop-cli` running the same submission
// from the window's settings. Both are quoted for a POSIX shell (sh, dash, bash) and come back as
// UTF-8 text, ready for the clipboard.
#pragma once

#include "core/Submission.h"
#include "engine/Exchange.h"

#include <string>
#include <string_view>

// `text` as one shell word: unquoted when it holds only characters that no shell treats
// specially, otherwise in single quotes (a quote inside becomes '\'').
std::string ShellWord(std::string_view text);

// A curl command that sends the request of `exchange` byte for byte: its request line, its header
// lines in their order (curl's own defaults are replaced or switched off), and `body` when the
// request had one (a Content-Length). Bytes that are not printable ASCII, such as a cookie in the
// local code page or a body with line breaks, are written as printf octal escapes, so the command
// is plain text and the bytes stay exact.
std::string CurlCommand(const HttpExchange& exchange, std::string_view body);

// A wendrop-cli command that runs the submission `settings` describe: method, POST data,
// Referer, custom cookies and headers, redirect and decoding switches, the proxy (without its
// user and password), the TLS switches, URL. Texts are local bytes
// and are written as UTF-8, which wendrop-cli turns back into the same local bytes.
std::string WendropCliCommand(const SubmissionSettings& settings);

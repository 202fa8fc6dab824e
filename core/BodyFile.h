// Saving a response body as received (the window's 保存响应体...), after content decoding: the
// bytes the server's text was made of, not the text the view shows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The file name offered for the body fetched from `urlField` (as typed, local bytes): the last
// segment of the URL's path, or "response.bin" when the path ends in "/" or is empty.
std::string BodyFileName(const std::string& urlField);

// Writes `bytes` as the file at `path`, atomically (text/AtomicFile.h): a failure leaves an
// existing file as it was. Returns "" or why not, as the error box says it:
// Cannot create file "PATH". REASON
std::string SaveBody(const std::filesystem::path& path, std::string_view bytes);

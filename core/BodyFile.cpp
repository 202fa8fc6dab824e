/*
 * Takes a default file name from the last path segment of a URL, and turns a failed file write
 * into a message for the user.
 */
#include "core/BodyFile.h"

#include "core/Submission.h"
#include "text/AtomicFile.h"

#include <cstring>

namespace {

constexpr const char* AnyBodyName = "response.bin";

} // namespace

std::string BodyFileName(const std::string& urlField) {
    const std::string url = AddressToFetch(urlField);
    const size_t scheme = url.find("://");
    std::string_view rest(url);
    rest.remove_prefix(scheme == std::string::npos ? 0 : scheme + 3);
    const size_t pathStart = rest.find_first_of("/?#");
    // In "host?x=/a" the "?" comes first, so the slash in the query does not start a path.
    if (pathStart == std::string_view::npos || rest[pathStart] != '/') return AnyBodyName;
    std::string_view path = rest.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    const std::string_view last = path.substr(path.rfind('/') + 1);
    // "." and ".." name directories, so neither can be a file name.
    return last.empty() || last == "." || last == ".." ? AnyBodyName : std::string(last);
}

std::string SaveBody(const std::filesystem::path& path, std::string_view bytes) {
    const int error = WriteFileAtomically(path, bytes);
    if (error == 0) return {};
    // The error number was returned, so building this text cannot overwrite it as it could errno.
    return "Cannot create file \"" + path.string() + "\". " + std::strerror(error);
}

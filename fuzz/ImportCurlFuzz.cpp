// A curl command line from any bytes, in either shell's form: reading never crashes, gives the
// same request every time, its headers hold no line break or zero byte, and the window's settings
// can be made from it.
#include "FuzzCheck.h"
#include "core/ImportApply.h"
#include "core/ImportCurl.h"
#include "core/ShellWords.h"

#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both shells' readings, whichever the text looks like.
    const ShellWordsResult posix = SplitPosixWords(text);
    const ShellWordsResult cmd = SplitCmdWords(text);
    if (const auto* words = std::get_if<std::vector<std::string>>(&posix))
        for (const std::string& word : *words)
            FUZZ_CHECK(word.size() <= size); // every escape is longer than what it stands for
    (void)cmd;
    const ImportOutcome first = ParseCurlCommand(text);
    const ImportOutcome second = ParseCurlCommand(text);
    FUZZ_CHECK(bool(first) == bool(second));
    if (!first) {
        FUZZ_CHECK(first.error == second.error);
        return 0;
    }
    FUZZ_CHECK(*first.request == *second.request);
    for (const auto& [name, value] : first.request->headers) {
        FUZZ_CHECK(name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }
    for (ImportTarget target : {ImportTarget::Window, ImportTarget::CommandLine})
        ApplyImport(*first.request, {}, ImportedText::Utf8, target);
    return 0;
}

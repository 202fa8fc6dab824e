/*
 * Turns pasted or loaded text into one request by looking at how it begins and handing it to the
 * matching parser. ParseRequestText checks the size first, drops a byte-order mark, then
 * dispatches on RecogniseForm; HAR text goes through PickEntry, which settles on one entry before
 * the request is built. Failures come back as an ImportError in the outcome.
 */
#include "core/RequestImport.h"

#include "core/ImportCurl.h"
#include "core/ImportRawRequest.h"

namespace {

ImportOutcome Failed(ImportError::Kind kind, std::string detail = {}) {
    return ImportOutcome{std::nullopt, ImportError{kind, std::move(detail)}};
}

ImportOutcome PickEntry(std::string_view text, std::optional<size_t> number) {
    HarEntries read = ReadHar(text);
    if (auto* error = std::get_if<ImportError>(&read)) return ImportOutcome{std::nullopt, *error};
    std::vector<HarEntry>& entries = std::get<std::vector<HarEntry>>(read);
    const std::string count = std::to_string(entries.size());
    // An empty list passes this check and fails below: index defaults to 1, giving the detail "1
    // (1-0)".
    if (!number && entries.size() > 1) return Failed(ImportError::ChooseEntry, count);
    const size_t index = number.value_or(1);
    // Numbers count from 1, so 0 must be refused before index - 1 wraps around.
    if (index < 1 || index > entries.size())
        return Failed(ImportError::NoSuchEntry, std::to_string(index) + " (1-" + count + ")");
    return HarEntryRequest(text, entries[index - 1]);
}

} // namespace

ImportForm RecogniseForm(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // a byte-order mark
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return ImportForm::Unknown;
    if (text[start] == '{') return ImportForm::Har;
    if (StartsWithCurl(text)) return ImportForm::Curl;
    if (StartsWithRequestLine(text)) return ImportForm::RawRequest;
    return ImportForm::Unknown;
}

ImportOutcome ParseRequestText(std::string_view text, std::optional<size_t> harEntry) {
    // The limit itself is refused: 536870912 bytes is already too large.
    if (text.size() >= MaxImportBytes) return Failed(ImportError::TooLarge, std::to_string(text.size()));
    // RecogniseForm strips the mark only from its own copy of the view, so the parsers need it
    // removed here.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    switch (RecogniseForm(text)) {
    case ImportForm::Curl:
        return ParseCurlCommand(text);
    case ImportForm::RawRequest:
        return ParseRawRequest(text);
    case ImportForm::Har:
        return PickEntry(text, harEntry);
    case ImportForm::Unknown:
        break;
    }
    return Failed(ImportError::Unrecognised);
}

std::string HarEntryLine(const HarEntry& entry) {
    std::string line = entry.method + " " + entry.url;
    if (entry.status != 0) line += " " + std::to_string(entry.status);
    return line;
}

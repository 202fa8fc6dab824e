#include "cli/CliImport.h"

#include "cli/CliNetwork.h"
#include "core/HarRead.h"
#include "core/HeaderList.h"
#include "core/ImportApply.h"
#include "core/ImportWords.h"
#include "core/RequestImport.h"
#include "text/CodePage.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries of a HAR file listed in the message that asks for one: enough to find the one meant.
constexpr size_t MaxListedEntries = 50;
constexpr size_t ReadChunk = 1 << 16;

// The file's bytes, at most MaxImportBytes; standard input for "-". Only a regular file or a
// stream is read: a directory or a device is no request.
bool ReadImportFile(const std::string& path, std::string& text, std::string& error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
        (S_ISCHR(info.st_mode) && !standardInput)) {
        if (fd >= 0 && !standardInput) ::close(fd);
        error = "cannot read file: " + path;
        return false;
    }
    char chunk[ReadChunk];
    ssize_t n = 0;
    while (text.size() < MaxImportBytes && (n = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    if (!standardInput) ::close(fd);
    if (n < 0) {
        error = "cannot read file: " + path;
        return false;
    }
    return true;
}

bool ParseEntryNumber(const std::string& text, size_t& number) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    return failure == std::errc() && end == text.data() + text.size() && number > 0;
}

// The entries of a HAR text as numbered lines, for a message that asks to choose one.
std::string EntryList(std::string_view text) {
    const HarEntries read = ReadHar(text);
    const auto* entries = std::get_if<std::vector<HarEntry>>(&read);
    std::string list;
    for (size_t i = 0; entries && i < entries->size() && i < MaxListedEntries; ++i)
        list += "\n  " + std::to_string(i + 1) + "  " + HarEntryLine((*entries)[i]);
    if (entries && entries->size() > MaxListedEntries) list += "\n  ...";
    return list;
}

std::string GapsText(const std::vector<ImportGap>& gaps) {
    std::string text;
    for (const ImportGap& gap : gaps)
        text += (text.empty() ? "" : "; ") + GapText(gap, Words::English);
    return text;
}

} // namespace

bool ResolveImport(const CliArguments& a, SubmissionSettings& settings, std::string& error) {
    const std::string& path = *a.importFile;
    std::string text;
    if (!ReadImportFile(path, text, error)) return false;
    const ImportForm form = RecogniseForm(text);
    std::optional<size_t> entry;
    if (a.harEntry) {
        size_t number = 0;
        if (form != ImportForm::Har || !ParseEntryNumber(*a.harEntry, number)) {
            error = "--har-entry needs the number of an entry (from 1) of a HAR file given with --import";
            return false;
        }
        entry = number;
    }
    const ImportOutcome outcome = ParseRequestText(text, entry);
    if (!outcome) {
        error = "cannot import " + path + ": " + ErrorText(outcome.error, Words::English);
        if (outcome.error.kind == ImportError::ChooseEntry) error += " with --har-entry N" + EntryList(text);
        return false;
    }
    // A raw request's bytes are the bytes to send; every other form is text, as typed options are.
    const ImportedText kind = form == ImportForm::RawRequest ? ImportedText::Bytes : ImportedText::Utf8;
    AppliedImport applied = ApplyImport(*outcome.request, settings, kind, ImportTarget::CommandLine);
    if (!applied.gaps.empty()) {
        error = "cannot import " + path + ": wendrop-cli cannot send " + GapsText(applied.gaps);
        return false;
    }
    // The proxy as -x takes it: its user and password apart from the URL that results show.
    if (const std::string& proxy = outcome.request->proxy; !proxy.empty()) {
        SubmissionSettings& s = applied.settings;
        std::string why;
        if (!SplitProxyArgument(proxy, s.proxy, s.proxyUser, s.proxyPassword, why)) {
            error = "cannot import " + path + ": " + why;
            return false;
        }
    }
    settings = std::move(applied.settings);
    return true;
}

std::vector<std::string> ImportedHeadersKept(const std::vector<std::string>& imported,
                                             const std::vector<std::string>& given) {
    auto keyOf = [](const std::string& line) { return line.substr(0, line.find('=')); };
    std::vector<std::string> kept;
    for (const std::string& line : imported) {
        bool overridden = false;
        for (const std::string& option : given)
            overridden = overridden || HeaderList::KeysMatch(keyOf(line), keyOf(option));
        if (!overridden) kept.push_back(line);
    }
    return kept;
}

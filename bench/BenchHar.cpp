// make bench's HAR row: a HAR file read as the window's 打开 HAR... reads it, the whole file and its
// entry list, then the request of the entry picked (the last one). Prints the entries found.
#include "core/HarRead.h"
#include "core/ImportWords.h"
#include "text/FileBytes.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_har FILE.har\n");
        return 2;
    }
    std::string text;
    int error = 0;
    if (!ReadFileBytes(argv[1], text, error)) {
        std::fprintf(stderr, "bench_har: %s: %s\n", argv[1], std::strerror(error));
        return 1;
    }
    const HarEntries read = ReadHar(text);
    if (const auto* failure = std::get_if<ImportError>(&read)) {
        std::fprintf(stderr, "bench_har: %s\n", ErrorText(*failure, Words::English).c_str());
        return 1;
    }
    const auto& entries = std::get<std::vector<HarEntry>>(read);
    const ImportOutcome picked = HarEntryRequest(text, entries.back());
    if (!picked) return 1;
    std::printf("entries=%zu headers=%zu\n", entries.size(), picked.request->headers.size());
    return 0;
}

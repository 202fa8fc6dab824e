// Runs one of Wendrop's text conversions over a whole file, as a command the benchmark can time
// next to iconv, uconv, opencc and python. Prints the in-process throughput to standard error.
//   bench_convert OP IN OUT
// OP: utf8-to-local, local-to-big5, chs-to-cht, url-encode, url-decode
#include "text/CodePage.h"
#include "text/ScriptMap.h"
#include "text/UrlCodec.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_convert OP IN OUT\n");
        return 2;
    }
    const std::string op = argv[1];
    // The input is mapped rather than read, as the command-line tools it is compared with stream
    // their input instead of copying it whole.
    int fd = open(argv[2], O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
    if (size && mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const std::string_view input(static_cast<const char*>(mapped), size);
    auto start = std::chrono::steady_clock::now();
    std::string output;
    if (op == "utf8-to-local")
        output = DecodeText(input, cpUTF8);
    else if (op == "local-to-big5")
        output = GBKToBIG5(input);
    else if (op == "chs-to-cht")
        output = ChsToCht(input);
    else if (op == "url-encode")
        output = UrlEncode(input, cpNone);
    else if (op == "url-decode")
        output = UrlDecode(input, cpNone);
    else {
        std::fprintf(stderr, "bench_convert: unknown operation %s\n", op.c_str());
        return 2;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s: %.0f MB/s\n", op.c_str(), input.size() / 1e6 / (seconds > 0 ? seconds : 1e-9));
    std::ofstream out(argv[3], std::ios::binary);
    out.write(output.data(), static_cast<std::streamsize>(output.size()));
    return out ? 0 : 1;
}

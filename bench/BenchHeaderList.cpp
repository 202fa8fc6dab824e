// Loads a CustomHead.ini as the header editor does at start, as a command the benchmark can time
// next to a plain read of the same file.
//   bench_header_list FILE
#include "core/HeaderList.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_header_list FILE\n");
        return 2;
    }
    HeaderList list;
    try {
        list.Load(argv[1]);
    } catch (const HeaderListError& error) {
        std::fprintf(stderr, "bench_header_list: %s\n", error.what());
        return 1;
    }
    std::printf("%d lines\n", list.Count());
    return 0;
}

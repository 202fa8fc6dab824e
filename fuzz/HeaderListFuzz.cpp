// CustomHead.ini from any bytes: whenever a file loads, saving the list and loading it again gives
// the same lines.
#include "FuzzCheck.h"
#include "HeaderList.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A directory of this run's own, in memory where the system has such a place: every save syncs
// its file to disk, which would slow the run a hundredfold. Its name is kept in a plain array,
// which outlives every destructor, so the exit handler can still remove it.
char Directory[64];

std::filesystem::path IniPath() {
    if (!Directory[0]) {
        std::snprintf(Directory, sizeof Directory, "%s/wendrop-fuzz-ini.XXXXXX",
                      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
        if (!mkdtemp(Directory)) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Directory, ignored);
        });
    }
    return std::filesystem::path(Directory) / "CustomHead.ini";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = IniPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.flush());
    }
    HeaderList first;
    try {
        first.Load(path);
    } catch (const HeaderListError&) {
        return 0; // a repeated key: refused, and nothing to compare
    }
    first.Save(path);
    HeaderList second;
    second.Load(path);
    FUZZ_CHECK(second.Lines() == first.Lines());
    return 0;
}

// CustomHead.ini from any bytes: the load refuses exactly the files in which a key matches an
// earlier one (the list keeps the lines before it), and whenever a file loads, saving the list
// and loading it again gives the same lines.
#include "FuzzCheck.h"
#include "core/HeaderList.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::optional<std::string> refusedKey;
    try {
        first.Load(path);
    } catch (const HeaderListError& e) {
        constexpr std::string_view Before = "A key with the name of \"", After = "\" already exists";
        const std::string_view message = e.what();
        FUZZ_CHECK(message.size() >= Before.size() + After.size() && message.starts_with(Before) &&
                   message.ends_with(After));
        refusedKey =
            std::string(message.substr(Before.size(), message.size() - Before.size() - After.size()));
    }
    // The load keeps a set of keys seen; checked here against the rule itself, pair by pair.
    const std::vector<std::string>& lines = first.Lines();
    auto keyOf = [](const std::string& line) {
        const size_t equals = line.find('=');
        return equals == std::string::npos ? std::string() : line.substr(0, equals);
    };
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            FUZZ_CHECK(!HeaderList::KeysMatch(keyOf(lines[i]), keyOf(lines[j])));
    if (refusedKey) {
        // Refused for a reason: the key really matches one of the lines kept before it.
        bool matches = false;
        for (const std::string& line : lines)
            matches = matches || HeaderList::KeysMatch(keyOf(line), *refusedKey);
        FUZZ_CHECK(!refusedKey->empty() && matches);
        return 0; // nothing to save
    }
    first.Save(path);
    HeaderList second;
    second.Load(path);
    FUZZ_CHECK(second.Lines() == first.Lines());
    return 0;
}

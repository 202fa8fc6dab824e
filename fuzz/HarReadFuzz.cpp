// A HAR file from any bytes: reading never crashes; a file that reads lists at least one entry,
// and each entry's request reads again from where the list says it stands, with the method and
// URL the list shows.
#include "FuzzCheck.h"
#include "core/HarRead.h"

#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const HarEntries read = ReadHar(json);
    const auto* entries = std::get_if<std::vector<HarEntry>>(&read);
    if (!entries) return 0;
    FUZZ_CHECK(!entries->empty());
    for (const HarEntry& entry : *entries) {
        FUZZ_CHECK(entry.requestOffset + entry.requestLength <= size);
        const ImportOutcome request = HarEntryRequest(json, entry);
        FUZZ_CHECK(request);
        FUZZ_CHECK(request.request->method == entry.method);
        FUZZ_CHECK(request.request->url == entry.url);
    }
    return 0;
}

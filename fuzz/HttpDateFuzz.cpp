// The HTTP date reader on any text: a date it reads lies between 1970 and 9999, and that moment
// written back as an RFC 1123 date reads as the same second and the same local date-time.
#include "FuzzCheck.h"
#include "engine/DateTime.h"

#include <ctime>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::time_t> utc = ReadHttpDate(text);
    const TDateTime local = ParseHttpDate(text);
    if (!utc) {
        FUZZ_CHECK(local == 0);
        return 0;
    }
    std::tm calendar{};
    FUZZ_CHECK(*utc >= 0 && gmtime_r(&*utc, &calendar));
    FUZZ_CHECK(calendar.tm_year + 1900 <= 9999);
    char written[64];
    FUZZ_CHECK(std::strftime(written, sizeof written, "%a, %d %b %Y %H:%M:%S GMT", &calendar) > 0);
    FUZZ_CHECK(ReadHttpDate(written) == utc);
    FUZZ_CHECK(ParseHttpDate(written) == local);
    return 0;
}

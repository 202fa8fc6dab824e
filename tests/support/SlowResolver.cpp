// A name lookup that takes its time, for tests and benchmarks of a stop, a time limit and a connect
// limit while a name is being looked up. Loaded with LD_PRELOAD, it stands in for getaddrinfo:
// "slow.test" and every name under it take WENDROP_SLOW_RESOLVER_MS milliseconds (8000 unless
// set) and then resolve to 127.0.0.1; every other name goes to the system's resolver at once.
// When WENDROP_SLOW_RESOLVER_STARTED names a file, it is made as a slow lookup begins, so that a
// test knows when to stop the program.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view SlowDomain = "slow.test";
constexpr long DefaultDelayMs = 8000;

bool IsSlow(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name == SlowDomain) return true;
    return name.size() > SlowDomain.size() && name.ends_with(SlowDomain) &&
           name[name.size() - SlowDomain.size() - 1] == '.';
}

long DelayMs() {
    const char* text = std::getenv("WENDROP_SLOW_RESOLVER_MS");
    return text && *text ? std::strtol(text, nullptr, 10) : DefaultDelayMs;
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!next) return EAI_SYSTEM;
    if (node && IsSlow(node)) {
        if (const char* started = std::getenv("WENDROP_SLOW_RESOLVER_STARTED"); started && *started)
            if (const int fd = open(started, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs()));
        node = "127.0.0.1";
    }
    return next(node, service, hints, result);
}

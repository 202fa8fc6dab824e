/*
 * Keeps descriptors 0 to 2 occupied from the start, and turns a path into a descriptor number by
 * its text alone, without asking the kernel.
 */
#include "cli/StandardStreams.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void PrepareStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is `fd`, since the numbers below it are taken already.
        const int taken = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (taken >= 0 && taken != fd) ::close(taken);
    }
}

// The number may belong to a closed descriptor: "/dev/fd/9" gives 9 regardless, and
// CheckOutputFile finds out by fcntl.
int OwnDescriptorOf(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder)) continue;
        const std::string_view number = path.substr(folder.size());
        if (number.size() > 1 && number.front() == '0') return -1; // the kernel has no "07"
        int fd = -1;
        const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), fd);
        // The whole rest must be one number: "3x" stops early, "-1" parses but is negative, and
        // one too large for int sets `failure`.
        if (!number.empty() && failure == std::errc() && end == number.data() + number.size() && fd >= 0)
            return fd;
    }
    return -1;
}

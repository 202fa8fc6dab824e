// A loopback HTTP server for the limit benchmarks: answers every request with a body announced as
// 2 GiB and sent without a pause, as fast as the client takes it, until the client goes away.
// Prints its port, then for each connection "open T", "sent BYTES" after every 64 MiB and
// "closed T BYTES", T being CLOCK_MONOTONIC in seconds (Python's time.monotonic). Serves until
// killed.
//   bench_stream_server
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t Block = 1 << 20;
constexpr unsigned long long Announced = 2ull << 30;
constexpr size_t ReportEvery = 64u << 20;

std::mutex OutputMutex;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Report(const std::string& line) {
    std::lock_guard lock(OutputMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Serve(int client) {
    std::string head;
    char buffer[8192];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(client);
            return;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    Report("open " + std::to_string(Now()));
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
        std::to_string(Announced) + "\r\n\r\n";
    const std::string block(Block, 'x');
    unsigned long long sent = 0;
    if (send(client, response.data(), response.size(), MSG_NOSIGNAL) > 0) {
        for (;;) {
            const ssize_t n = send(client, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            const unsigned long long before = sent;
            sent += static_cast<unsigned long long>(n);
            if (sent / ReportEvery != before / ReportEvery) Report("sent " + std::to_string(sent));
        }
    }
    Report("closed " + std::to_string(Now()) + " " + std::to_string(sent));
    close(client);
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    const int listener = ListenOnLoopback("bench_stream_server", port);
    if (listener < 0) return 1;
    Report(std::to_string(port));
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0) std::thread(Serve, client).detach();
    }
}

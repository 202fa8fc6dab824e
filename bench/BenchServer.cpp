// A loopback HTTP server for the fetch benchmarks: answers every request with one file, with a
// Content-Length (and the file's Content-Encoding when given), then closes. Prints its port and
// serves until killed.
//   bench_server FILE CONTENT_TYPE [CONTENT_ENCODING]
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs on its own thread and owns `client`, closing it on both ways out. What the request asks for
// is not looked at.
void Serve(int client, const char* path, const std::string& contentType, const std::string& encoding) {
    std::string head;
    char buffer[8192];
    // The whole of `head` is searched each time, since the blank line may arrive split over two
    // reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(client);
            return;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    int file = open(path, O_RDONLY);
    struct stat info {};
    fstat(file, &info);
    std::string response = "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Type: " + contentType +
                           (encoding.empty() ? "" : "\r\nContent-Encoding: " + encoding) +
                           "\r\nContent-Length: " + std::to_string(info.st_size) +
                           "\r\nConnection: close\r\n\r\n";
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
    off_t offset = 0;
    // sendfile may send less than asked and moves `offset` itself: if 4 of 10 MB went, the next
    // call asks for the other 6.
    while (offset < info.st_size)
        if (sendfile(client, file, &offset, static_cast<size_t>(info.st_size - offset)) <= 0) break;
    close(file);
    // Ends the sending side first, then reads until the client closes; closing with unread input
    // could reset the connection and lose the end of the body.
    shutdown(client, SHUT_WR);
    while (recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    close(client);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_server FILE CONTENT_TYPE [CONTENT_ENCODING]\n");
        return 2;
    }
    // sendfile takes no MSG_NOSIGNAL, so a client that leaves mid-body would otherwise kill the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    const int listener = ListenOnLoopback("bench_server", port);
    if (listener < 0) return 1;
    std::printf("%d\n", port);
    // A piped stdout is buffered, and the loop below never ends to flush it.
    std::fflush(stdout);
    const std::string contentType = argv[2];
    const std::string encoding = argc == 4 ? argv[3] : "";
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        // std::thread copies the strings, so Serve's references outlive this iteration.
        std::thread(Serve, client, argv[1], contentType, encoding).detach();
    }
}

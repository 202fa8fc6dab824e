// The debugger output: one line per failure, to a sink that any thread may write to.
#include "engine/Session.h"

#include <cstdio>
#include <mutex>

namespace {

void WriteToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Sessions on several threads write here at once; the lock keeps their lines whole and apart.
std::mutex SinkMutex;
DebugTraceSink Sink = WriteToStandardError;

} // namespace

std::string DebugTraceLine(const std::string& msg, uint32_t code) {
    if (code == 0) return msg;
    return msg + " error:" + std::to_string(static_cast<int32_t>(code));
}

void WriteDebugTraceLine(const std::string& line) {
    std::lock_guard lock(SinkMutex);
    Sink(line);
}

void DebugTrace(const std::string& msg) {
    WriteDebugTraceLine(DebugTraceLine(msg, GetLastError()));
}

void SetDebugTraceSink(DebugTraceSink sink) {
    std::lock_guard lock(SinkMutex);
    Sink = sink ? std::move(sink) : WriteToStandardError;
}

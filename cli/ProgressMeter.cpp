#include "cli/ProgressMeter.h"

#include "cli/StandardStreams.h"
#include "core/SizeText.h"
#include "core/TransferRate.h"
#include "engine/Session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

namespace {

// Back to the line's start, and everything after the cursor erased: the terminal's own way of
// redrawing a line in place (ECMA-48 EL).
constexpr char ToLineStart = '\r';
constexpr const char* EraseToLineEnd = "\033[K";
// Widths of the columns, so that the figures stand still as they grow: "1023.9 MB", "100%",
// "1023.9 MB/s".
constexpr size_t SizeWidth = 9;
constexpr size_t PercentWidth = 5;
constexpr size_t RateWidth = 11;
// Columns kept free at the terminal's right edge: two for an echoed "^C", one for the cursor.
constexpr size_t EchoRoom = 3;

std::string PadLeft(std::string text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string ClockText(std::chrono::milliseconds elapsed) {
    const long long seconds = std::max<long long>(0, elapsed.count() / 1000);
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

// The columns the terminal on `err` has, 0 when it is none or does not say.
size_t TerminalColumns(std::FILE* err) {
    winsize size{};
    return ioctl(fileno(err), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

} // namespace

bool ProgressMeterWanted(const CliOptions& options, const std::function<bool(int fd)>& isTerminal) {
    if (options.progress) return true;
    if (options.silent || !isTerminal(STDERR_FILENO)) return false;
    // -o names standard output, standard error or another descriptor of ours by its own path.
    int body = STDOUT_FILENO;
    if (!options.outputFile.empty()) {
        body = OwnDescriptorOf(options.outputFile);
        if (body < 0) return true; // a file of its own
    }
    return !isTerminal(body);
}

std::string ProgressMeterLine(const TransferProgress::Snapshot& s, std::optional<double> bytesPerSecond,
                              std::chrono::milliseconds elapsed) {
    std::string line = PadLeft(SizeText(s.received), SizeWidth);
    if (s.announced) {
        const uint64_t total = *s.announced;
        const int percent =
            total == 0
                ? 100
                : static_cast<int>(std::floor(100.0 * static_cast<double>(std::min(s.received, total)) /
                                              static_cast<double>(total)));
        line += " / " + PadLeft(SizeText(total), SizeWidth) +
                PadLeft(std::to_string(percent) + "%", PercentWidth);
    }
    const std::string rate = s.bodyEnded ? "processing" : bytesPerSecond ? RateText(*bytesPerSecond) : "--";
    line += "  " + PadLeft(rate, RateWidth);
    line += "  " + ClockText(elapsed);
    if (s.hop > 1) line += "  hop " + std::to_string(s.hop);
    return line;
}

ProgressMeter::ProgressMeter(const TransferProgress& progress, std::FILE* err)
    : progress_(progress), err_(err) {}

ProgressMeter::~ProgressMeter() {
    Stop();
}

void ProgressMeter::Start() {
    std::lock_guard stopping(stopMutex_);
    if (drawer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    SetDebugTraceSink([this](const std::string& line) { WriteLine(line); });
    drawer_ = std::thread([this] { Run(); });
}

void ProgressMeter::Stop() {
    std::lock_guard stopping(stopMutex_);
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        Clear();
    }
    wake_.notify_all();
    if (!drawer_.joinable()) return;
    drawer_.join();
    SetDebugTraceSink(nullptr);
}

void ProgressMeter::Run() {
    const auto start = TransferRate::Clock::now();
    TransferRate rate;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, Interval, [this] { return !running_; })) {
        const TransferProgress::Snapshot s = progress_.Read();
        const auto now = TransferRate::Clock::now();
        if (s.headReceived) rate.Add(s.hop, s.received, now);
        Draw(ProgressMeterLine(s, s.headReceived ? rate.BytesPerSecond() : std::nullopt,
                               std::chrono::duration_cast<std::chrono::milliseconds>(now - start)));
    }
}

// A line short enough that neither it nor the "^C" the terminal echoes after it wraps to the next
// line, which "\r" could not reach to clear.
void ProgressMeter::Draw(const std::string& text) {
    const size_t columns = TerminalColumns(err_);
    const size_t room = columns > EchoRoom ? columns - EchoRoom : 0;
    const std::string shown = columns > 0 && text.size() > room ? text.substr(0, room) : text;
    std::fprintf(err_, "%c%s%s", ToLineStart, shown.c_str(), EraseToLineEnd);
    std::fflush(err_);
    shown_ = true;
}

void ProgressMeter::Clear() {
    if (!shown_) return;
    std::fprintf(err_, "%c%s", ToLineStart, EraseToLineEnd);
    std::fflush(err_);
    shown_ = false;
}

void ProgressMeter::WriteLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    Clear();
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

// wendrop-cli's progress meter: one line on standard error, redrawn in place a few times a second
// while the body arrives (bytes, percent of the announced length, rate, time so far), and cleared
// before anything else is written there, so that the output ends exactly as it would without it.
#pragma once

#include "cli/CliOptions.h"
#include "engine/TransferProgress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Whether the meter is shown, as curl shows its own: --progress always; otherwise, unless -s,
// when standard error is a terminal and the body does not go to one (-o FILE, or standard output
// that is no terminal). `isTerminal` says that of a descriptor.
bool ProgressMeterWanted(const CliOptions& options, const std::function<bool(int fd)>& isTerminal);

// The meter's text for `s`, `elapsed` after the start, with the rate when one is known:
// "  45.2 MB /  524.3 MB   8%    20.1 MB/s  0:02", "   1.2 MB     300.5 KB/s  0:04  hop 2", and
// "processing" in place of the rate once the whole body came.
std::string ProgressMeterLine(const TransferProgress::Snapshot& s, std::optional<double> bytesPerSecond,
                              std::chrono::milliseconds elapsed);

class ProgressMeter {
  public:
    // How often the line is redrawn; the first drawing comes one interval after the start, so a
    // request that ends sooner shows none.
    static constexpr std::chrono::milliseconds Interval{250};

    // Draws `progress` on `err`, which it outlives.
    ProgressMeter(const TransferProgress& progress, std::FILE* err);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Starts drawing, from a thread of its own; debugger lines written meanwhile clear the meter
    // first (it comes back at its next drawing).
    void Start();
    // Stops drawing and clears the line; from any thread, any number of times. Once it returns,
    // nothing more of the meter is written.
    void Stop();

  private:
    void Run();
    void Draw(const std::string& text);
    void Clear();
    void WriteLine(const std::string& line);

    const TransferProgress& progress_;
    std::FILE* err_;
    std::mutex mutex_; // guards what follows and every write to err_
    std::condition_variable wake_;
    bool running_ = false;
    bool shown_ = false; // a meter line stands on the terminal
    std::mutex stopMutex_;
    std::thread drawer_;
};

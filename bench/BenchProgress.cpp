// What showing the progress costs a large fetch, in one process so that the start and end of a
// program (tens of milliseconds that vary from run to run) do not drown it: the same submission
// as wendrop-cli makes it, in turns with the progress reported and drawn by wendrop-cli's meter
// (to /dev/null, four times a second) and without either, the order reversed every other turn.
// Prints each side's median milliseconds, the median of the turns' ratios and the standard error
// of that median (from the ratios' interquartile range): single fetches of a large body on a
// shared machine spread by a sixth and more, so the error says how far the ratio can be trusted.
//   bench_progress URL TURNS
#include "cli/ProgressMeter.h"
#include "core/Submission.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One fetch; with `meter`, its progress is reported and drawn as wendrop-cli --progress does.
double FetchMs(const SubmissionSettings& settings, std::FILE* meterOut, bool meter) {
    const auto start = Clock::now();
    TransferProgress progress;
    ProgressMeter drawn(progress, meterOut);
    if (meter) drawn.Start();
    const SubmissionResult result = RunSubmission(settings, nullptr, nullptr, meter ? &progress : nullptr);
    drawn.Stop();
    if (!result.complete) std::fprintf(stderr, "bench_progress: fetch incomplete (%u)\n", result.errorCode);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// The standard error of a median of `values`, for a spread measured by their interquartile range
// (a normal distribution's: sigma = IQR / 1.349, and the median's error 1.253 sigma / sqrt(n)).
double MedianError(const std::vector<double>& values) {
    const double sigma = (Quantile(values, 0.75) - Quantile(values, 0.25)) / 1.349;
    return 1.253 * sigma / std::sqrt(static_cast<double>(values.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: bench_progress URL TURNS\n");
        return 2;
    }
    SubmissionSettings settings;
    settings.url = argv[1];
    settings.autoCodePage = false; // the transfer, not the decoding
    std::FILE* meterOut = std::fopen("/dev/null", "w");
    const int turns = std::atoi(argv[2]);
    std::vector<double> shown, silent, ratios;
    FetchMs(settings, meterOut, false); // warm-up: caches, the server's first answer
    for (int turn = 0; turn < turns; ++turn) {
        const bool meterFirst = turn % 2 == 0;
        const double first = FetchMs(settings, meterOut, meterFirst);
        const double second = FetchMs(settings, meterOut, !meterFirst);
        shown.push_back(meterFirst ? first : second);
        silent.push_back(meterFirst ? second : first);
        ratios.push_back(shown.back() / silent.back());
    }
    std::printf("shown_ms=%.1f\nsilent_ms=%.1f\nratio=%.4f\nratio_error=%.4f\n", Quantile(shown, 0.5),
                Quantile(silent, 0.5), Quantile(ratios, 0.5), MedianError(ratios));
    return 0;
}

#include "cli/PiecesInOrder.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Pieces the second thread may have made that were not yet handed over: enough to keep it busy
// while the sink writes, few enough that their rooms stay small.
constexpr size_t Slots = 4;
// Below this many pieces a second thread costs more than it saves.
constexpr size_t FewPieces = 8;

// Makes the odd pieces, 1, 3, 5 and so on: the j-th of them is piece 2j + 1, in slot j % Slots.
class OddPieceMaker {
  public:
    OddPieceMaker(size_t count, const PieceMaker& make) : count_(count), make_(make) {
        worker_ = std::thread([this] { Run(); });
    }
    ~OddPieceMaker() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    OddPieceMaker(const OddPieceMaker&) = delete;
    OddPieceMaker& operator=(const OddPieceMaker&) = delete;

    // The j-th odd piece once made, or nothing when the thread gave up before it.
    std::optional<std::string_view> Take(size_t j) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return made_ > j || gone_; });
        if (made_ > j) return pieces_[j % Slots];
        return std::nullopt;
    }
    // The j-th odd piece was handed over: its slot may be made again.
    void Taken(size_t j) {
        {
            const std::lock_guard lock(mutex_);
            taken_ = j + 1;
        }
        changed_.notify_all();
    }

  private:
    void Run() {
        for (size_t j = 0; 2 * j + 1 < count_; ++j) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || j - taken_ < Slots; });
                if (stop_) break;
            }
            std::string_view piece;
            try {
                piece = make_(2 * j + 1, rooms_[j % Slots]);
            } catch (...) {
                break; // out of memory, say: the writing thread makes this piece and the rest
            }
            {
                const std::lock_guard lock(mutex_);
                pieces_[j % Slots] = piece;
                made_ = j + 1;
            }
            changed_.notify_all();
        }
        {
            const std::lock_guard lock(mutex_);
            gone_ = true;
        }
        changed_.notify_all();
    }

    const size_t count_;
    const PieceMaker& make_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t made_ = 0, taken_ = 0; // odd pieces made, and handed over
    bool stop_ = false, gone_ = false;
    std::array<PieceRoom, Slots> rooms_;
    std::array<std::string_view, Slots> pieces_;
    std::thread worker_; // last: it starts once everything it uses is there
};

} // namespace

bool WritePiecesInOrder(size_t count, const PieceMaker& make, const PieceSink& sink) {
    std::unique_ptr<OddPieceMaker> odd;
    if (count >= FewPieces) {
        try {
            odd = std::make_unique<OddPieceMaker>(count, make);
        } catch (const std::system_error&) {
            // No thread to spare: every piece is made here.
        }
    }
    PieceRoom room;
    for (size_t k = 0; k < count; ++k) {
        if (odd && k % 2 == 1) {
            if (const std::optional<std::string_view> piece = odd->Take(k / 2)) {
                const bool written = sink(*piece);
                odd->Taken(k / 2);
                if (!written) return false;
                continue;
            }
        }
        if (!sink(make(k, room))) return false;
    }
    return true;
}

/*
 * Hands a growing buffer from a writing thread to a reading one. Two mutexes split the work:
 * moveMutex_ guards the base pointer and holds the bytes still while Hold's result lives,
 * signalMutex_ serves only the wait. The size is stored with release, so a reader that acquires it
 * also sees the bytes written before.
 */
#include "engine/SharedBytes.h"

void SharedBytes::Publish(const char* base, size_t size) {
    if (base != base_) {
        std::lock_guard lock(moveMutex_);
        base_ = base;
    }
    size_.store(size, std::memory_order_release);
    if (size >= signalAt_) {
        signalAt_ = size + WakeStep;
        Wake();
    }
}

void SharedBytes::Move(const std::function<const char*()>& move) {
    std::lock_guard lock(moveMutex_);
    base_ = move();
}

void SharedBytes::End(const char* base, size_t size) {
    {
        std::lock_guard lock(moveMutex_);
        base_ = base;
    }
    size_.store(size, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
    Wake();
}

bool SharedBytes::WaitFor(size_t taken, size_t wanted) {
    std::unique_lock lock(signalMutex_);
    signal_.wait(lock, [&] {
        return quit_ || ended_.load(std::memory_order_acquire) ||
               size_.load(std::memory_order_acquire) - taken >= wanted;
    });
    return !quit_;
}

void SharedBytes::Quit() {
    quit_ = true;
    Wake();
}

SharedBytes::Held SharedBytes::Hold() {
    std::unique_lock lock(moveMutex_);
    // The end first: once it is seen, the size stored before it is the last.
    const bool ended = ended_.load(std::memory_order_acquire);
    const size_t size = size_.load(std::memory_order_acquire);
    return {std::move(lock), std::string_view(base_, size), ended};
}

// Taking and dropping the mutex means the change is seen by a waiter's check or the waiter already
// sleeps, so the notification can't fall between.
void SharedBytes::Wake() {
    { std::lock_guard lock(signalMutex_); }
    signal_.notify_all();
}

// Owns one transport handle and closes it when it is replaced or goes out of scope, so a handle
// can never be leaked or closed twice. It converts to HINTERNET, so it passes to the transport
// operations as the handle itself.
#pragma once

#include "engine/Transport.h"

class InternetHandleHolder {
  public:
    InternetHandleHolder() = default;
    ~InternetHandleHolder() { Close(); }
    InternetHandleHolder(const InternetHandleHolder&) = delete;
    InternetHandleHolder& operator=(const InternetHandleHolder&) = delete;

    // Takes `handle` (none is allowed), closing the one held before.
    InternetHandleHolder& operator=(HINTERNET handle) {
        if (handle != handle_) {
            Close();
            handle_ = handle;
        }
        return *this;
    }
    operator HINTERNET() const { return handle_; }

    void Close() {
        if (handle_) WinHttpCloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HINTERNET handle_ = nullptr;
};

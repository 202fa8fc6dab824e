// An ICU converter opened by name and closed by its owner; get() is nullptr when ICU lacks it.
#pragma once

#include <unicode/ucnv.h>

class IcuConverter {
  public:
    explicit IcuConverter(const char* name) {
        UErrorCode err = U_ZERO_ERROR;
        handle_ = ucnv_open(name, &err);
        if (U_FAILURE(err)) handle_ = nullptr;
    }
    ~IcuConverter() {
        if (handle_) ucnv_close(handle_);
    }
    IcuConverter(const IcuConverter&) = delete;
    IcuConverter& operator=(const IcuConverter&) = delete;
    UConverter* get() const { return handle_; }

  private:
    UConverter* handle_ = nullptr;
};

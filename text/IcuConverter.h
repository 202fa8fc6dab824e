// ICU converters as the program uses them: opened by name and closed by their owner, with the
// substitution rules every conversion here follows.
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

// How a converter reads its source: any character set, or local text, where the byte 0x80 alone
// is the euro sign as code page 936 has it.
enum class SourceText { Any, Local };

// Sets the rules on `converter`: invalid or unmappable source bytes become one "?" each time ICU
// reports them (never U+FFFD), and a character the target lacks becomes "?" (ICU's own callback
// would silently drop default-ignorable characters such as the soft hyphen or the BOM).
void SetQuestionMarkSubstitution(UConverter* converter, SourceText source = SourceText::Any);

// An ICU converter with those rules.
class SubstitutingConverter {
  public:
    explicit SubstitutingConverter(const char* name, SourceText source = SourceText::Any) : converter_(name) {
        if (converter_.get()) SetQuestionMarkSubstitution(converter_.get(), source);
    }
    UConverter* get() const { return converter_.get(); }

  private:
    IcuConverter converter_;
};

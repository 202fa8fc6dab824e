/*
 * Replaces ICU's handling of characters that cannot be converted with callbacks that write a
 * question mark. SetQuestionMarkSubstitution installs one callback for each direction, and ICU
 * then calls them in the middle of a conversion. For local text the callback into Unicode first
 * picks out the lone euro byte and hands all else to the general one.
 */
#include "text/IcuConverter.h"

#include "text/Gb18030.h"

#include <unicode/ucnv_cb.h>

#include <cstdint>

namespace {

void ToUnicodeQuestionMark(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* err) {
    // Reasons above UCNV_IRREGULAR are reset, close and clone notices, with no character to
    // replace; writing then would add a stray "?".
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    // Clearing the error is what lets ICU carry on after the bad sequence instead of stopping
    // there.
    static const UChar questionMark = u'?';
    ucnv_cbToUWriteUChars(args, &questionMark, 1, 0, err);
}

// ICU reports the byte 0x80 of local text as an invalid sequence of its own.
void LocalToUnicode(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                    UConverterCallbackReason reason, UErrorCode* err) {
    if (reason == UCNV_ILLEGAL && length == 1 && static_cast<uint8_t>(codeUnits[0]) == EuroByte) {
        *err = U_ZERO_ERROR;
        static const UChar euro = static_cast<UChar>(EuroSign);
        ucnv_cbToUWriteUChars(args, &euro, 1, 0, err);
        return;
    }
    ToUnicodeQuestionMark(context, args, codeUnits, length, reason, err);
}

void FromUnicodeSubstitute(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                           UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    // Writes the substitution character set on the converter, so the "?" comes out in the target's
    // own encoding.
    ucnv_cbFromUWriteSub(args, 0, err);
}

} // namespace

void SetQuestionMarkSubstitution(UConverter* converter, SourceText source) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(converter, "?", 1, &err);
    // ICU functions do nothing when handed a failed code, so it is cleared before each call to
    // keep one failure from blocking the next setting.
    err = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, source == SourceText::Local ? LocalToUnicode : ToUnicodeQuestionMark,
                        nullptr, nullptr, nullptr, &err);
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, FromUnicodeSubstitute, nullptr, nullptr, nullptr, &err);
}

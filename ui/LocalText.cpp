/*
 * Converts between QString's UTF-16 and local bytes with UTF-8 as the middle step, ICU doing the
 * Unicode half. Both directions reserve room for the longest possible result, let ICU fill it and
 * cut it to the length written; an ICU failure gives an empty result. The memo functions add the
 * line-break change.
 */
#include "ui/LocalText.h"

#include "text/CodePage.h"

#include <QPlainTextEdit>

#include <unicode/ustring.h>

namespace {

// Unpaired surrogates, which a QString may hold, become "?" like any unmappable character.
constexpr UChar32 Substitute = u'?';

} // namespace

std::string LocalFromQString(const QString& text) {
    if (text.isEmpty()) return {};
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    // Three bytes per unit always suffice: a surrogate pair takes 4 of its 6.
    std::string utf8(static_cast<size_t>(text.size()) * 3, '\0');
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, units,
                       static_cast<int32_t>(text.size()), Substitute, nullptr, &err);
    if (U_FAILURE(err)) return {};
    utf8.resize(static_cast<size_t>(length));
    return Utf8ToLocal(utf8);
}

QString QStringFromLocal(std::string_view local) {
    if (local.empty()) return {};
    std::string utf8 = LocalToUtf8(local);
    // UTF-16 never needs more units than UTF-8 has bytes: "中" is 3 bytes, 1 unit.
    QString text(static_cast<qsizetype>(utf8.size()), Qt::Uninitialized);
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), Substitute, nullptr, &err);
    if (U_FAILURE(err)) return {};
    text.resize(length);
    return text;
}

std::string MemoText(const QPlainTextEdit* memo) {
    return LocalFromQString(memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

void SetMemoText(QPlainTextEdit* memo, const std::string& local) {
    QString text = QStringFromLocal(local);
    // CR LF goes first; otherwise its CR would become a second line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo->setPlainText(text);
}

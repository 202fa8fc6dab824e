/*
 * Turns local bytes into display text by way of the view's UTF-8 form, replacing marked bytes and
 * control characters with escapes and copying other characters through unchanged.
 */
#include "ui/ShownBytes.h"

#include "text/ViewBytes.h"

#include <QList>

namespace {

QString Escaped(uint32_t byte) {
    // Two digits with a leading zero, and only they are upper-cased: byte 10 gives \x0A, not \X0A.
    return QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString ShownBytes(std::string_view local) {
    // The view's form already marks each byte that is no character (U+10FE00 + byte).
    const std::string utf8 = ToViewUtf8(local);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString shown;
    shown.reserve(text.size());
    for (const uint32_t c : text.toUcs4()) {
        if (c >= ViewByteBase && c <= ViewByteBase + 0xFF)
            shown += Escaped(c - ViewByteBase);
        else if (c < 0x20 || c == 0x7F)
            shown += Escaped(c);
        else
            shown += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return shown;
}

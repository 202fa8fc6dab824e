// The controls hold QString; the rest of the program holds local-code-page bytes. These are the
// only two conversions between them. They go through ICU and text/CodePage (never Qt's codecs,
// which drop a trailing lone lead byte).
#pragma once

#include <QString>

class QPlainTextEdit;

#include <string>
#include <string_view>

// Local bytes of a control's text; a character the local code page lacks becomes "?".
std::string LocalFromQString(const QString& text);

// A control's text for local bytes; an invalid local byte becomes "?".
QString QStringFromLocal(std::string_view local);

// A memo's text as local bytes with CR LF line breaks, as the rest of the program holds it ("\n"
// inside Qt).
std::string MemoText(const QPlainTextEdit* memo);
// Sets a memo to local text; CR LF and a lone CR become Qt's "\n".
void SetMemoText(QPlainTextEdit* memo, const std::string& local);

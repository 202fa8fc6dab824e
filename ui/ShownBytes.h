// Local bytes shown in one line of a list or a label, exactly: a byte that is no valid local
// character, and a control byte (zero, CR, LF, tab, ...), stands as "\xNN", so a URL or a header
// holding such bytes shows them instead of losing them to "?" or breaking the line.
#pragma once

#include <QString>

#include <string_view>

QString ShownBytes(std::string_view local);

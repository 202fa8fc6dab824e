// A command line as a shell would hand it to the program: the words of a POSIX shell command
// (bash's quoting, as browsers copy "as cURL (bash)") or of a Windows cmd.exe command ("as cURL
// (cmd)": cmd's ^ escapes, then the C runtime's rules for quotes and backslashes). Only quoting
// and line continuations are read; text a shell would fill in ($HOME, `...`) is refused rather
// than taken for what it is not.
#pragma once

#include "core/ImportedRequest.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

using ShellWordsResult = std::variant<std::vector<std::string>, ImportError>;

// The words of the first command in `text`. The command ends at an unquoted newline that does not
// continue the line, or at an unquoted ; & or |.
ShellWordsResult SplitPosixWords(std::string_view text);
ShellWordsResult SplitCmdWords(std::string_view text);

// Whether `text` is written for cmd.exe: it quotes with ^", continues its lines with ^, or quotes
// only with double quotes and writes a quote inside as "".
bool LooksLikeCmd(std::string_view text);

#include "core/ShellWords.h"

#include "text/Ascii.h"
#include "text/Hex.h"
#include "text/Utf8.h"

#include <optional>

namespace {

ImportError Error(ImportError::Kind kind, std::string detail = {}) {
    return ImportError{kind, std::move(detail)};
}

// What follows a "$" that a shell would expand: a name, ${...}, $(...), $1, $@ and the like.
bool StartsExpansion(char next) {
    return IsAsciiLetterOrDigit(next) || std::string_view("_{(@*#?$!-").find(next) != std::string_view::npos;
}

// A POSIX shell command read word by word: unquoted text with backslash escapes, '...', "..."
// and bash's $'...'.
class PosixSplitter {
  public:
    explicit PosixSplitter(std::string_view text) : t_(text) {}

    ShellWordsResult Run() {
        while (i_ < t_.size() && !error_ && !ended_)
            Step();
        if (error_) return *error_;
        EndWord();
        return std::move(words_);
    }

  private:
    void Fail(ImportError error) {
        if (!error_) error_ = std::move(error);
    }
    char At(size_t at) const { return at < t_.size() ? t_[at] : '\0'; }
    void Add(char c) {
        word_ += c;
        inWord_ = true;
    }
    void EndWord() {
        if (inWord_) words_.push_back(std::move(word_));
        word_.clear();
        inWord_ = false;
    }

    void Step() {
        const char c = t_[i_];
        if (c == '\0') return Fail(Error(ImportError::NulByte));
        if (c == ' ' || c == '\t' || c == '\r') {
            EndWord();
            ++i_;
        } else if (c == '\n' || c == ';' || c == '&' || c == '|') {
            // A blank line before the command is no command of its own.
            EndWord();
            ++i_;
            ended_ = !words_.empty();
        } else if (c == '#' && !inWord_) {
            while (i_ < t_.size() && t_[i_] != '\n')
                ++i_;
        } else if (c == '\\') {
            Backslash();
        } else if (c == '\'') {
            SingleQuoted();
        } else if (c == '"') {
            ++i_;
            DoubleQuoted();
        } else if (c == '$') {
            Dollar();
        } else if (c == '`' || c == '<' || c == '>' || c == '(' || c == ')') {
            Fail(Error(ImportError::ShellSyntax, std::string(1, c)));
        } else {
            Add(c);
            ++i_;
        }
    }

    void Backslash() {
        if (i_ + 1 >= t_.size()) return Fail(Error(ImportError::TrailingBackslash));
        const char next = t_[i_ + 1];
        if (next == '\n') {
            i_ += 2; // a line continuation
        } else if (next == '\r' && At(i_ + 2) == '\n') {
            i_ += 3; // the same, pasted with CR LF line ends
        } else {
            Add(next);
            i_ += 2;
        }
    }

    void SingleQuoted() {
        const size_t end = t_.find('\'', i_ + 1);
        if (end == std::string_view::npos) return Fail(Error(ImportError::UnbalancedQuote, "'"));
        for (size_t k = i_ + 1; k < end; ++k)
            if (t_[k] == '\0') return Fail(Error(ImportError::NulByte));
        word_.append(t_.substr(i_ + 1, end - i_ - 1));
        inWord_ = true;
        i_ = end + 1;
    }

    // After the opening quote: a backslash escapes only $ ` " \ and a line break.
    void DoubleQuoted() {
        inWord_ = true;
        for (; i_ < t_.size(); ++i_) {
            const char c = t_[i_];
            if (c == '"') {
                ++i_;
                return;
            }
            if (c == '\0') return Fail(Error(ImportError::NulByte));
            if (c == '`') return Fail(Error(ImportError::ShellSyntax, "`"));
            if (c == '$' && StartsExpansion(At(i_ + 1)))
                return Fail(Error(ImportError::ShellSyntax, "$" + std::string(1, At(i_ + 1))));
            if (c == '\\' && std::string_view("$`\"\\\n").find(At(i_ + 1)) != std::string_view::npos &&
                i_ + 1 < t_.size()) {
                if (t_[++i_] != '\n') word_ += t_[i_];
                continue;
            }
            word_ += c;
        }
        Fail(Error(ImportError::UnbalancedQuote, "\""));
    }

    void Dollar() {
        const char next = At(i_ + 1);
        if (next == '\'') {
            i_ += 2;
            AnsiC();
        } else if (next == '"') {
            i_ += 2; // $"..." is a double-quoted text to translate: the same text here
            DoubleQuoted();
        } else if (StartsExpansion(next)) {
            Fail(Error(ImportError::ShellSyntax, "$" + std::string(1, next)));
        } else {
            Add('$');
            ++i_;
        }
    }

    // Up to `most` hexadecimal digits at i_ as a number; -1 when there is none.
    long HexDigits(int most) {
        long value = -1;
        for (int k = 0; k < most && HexDigitValue(At(i_)) >= 0 && i_ < t_.size(); ++k, ++i_)
            value = (value < 0 ? 0 : value * 16) + HexDigitValue(t_[i_]);
        return value;
    }

    // One escape of $'...' after its backslash; false when it stands for a zero byte.
    bool AnsiCEscape() {
        const char c = At(i_++);
        static constexpr std::string_view Simple = "abfnrtvEe\\'\"?";
        static constexpr std::string_view Bytes = "\a\b\f\n\r\t\v\x1b\x1b\\'\"?";
        if (size_t at = Simple.find(c); at != std::string_view::npos && c != '\0') {
            word_ += Bytes[at];
            return true;
        }
        long value = -1;
        if (c >= '0' && c <= '7') {
            value = c - '0';
            for (int k = 0; k < 2 && At(i_) >= '0' && At(i_) <= '7' && i_ < t_.size(); ++k)
                value = value * 8 + (t_[i_++] - '0');
            value &= 0xFF;
        } else if (c == 'x' || c == 'u' || c == 'U') {
            value = HexDigits(c == 'x' ? 2 : c == 'u' ? 4 : 8);
            if (value < 0) {
                word_ += '\\';
                word_ += c;
                return true;
            }
            if (c != 'x') {
                if (value == 0) return false;
                char utf8[4];
                if (value < 0x110000) word_.append(utf8, WriteUtf8(utf8, static_cast<char32_t>(value)));
                return true;
            }
        } else if (c == 'c' && i_ < t_.size()) {
            value = t_[i_++] & 0x1F;
        } else {
            word_ += '\\';
            word_ += c;
            return true;
        }
        if (value == 0) return false;
        word_ += static_cast<char>(value);
        return true;
    }

    void AnsiC() {
        inWord_ = true;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '\'') {
                ++i_;
                return;
            }
            if (c == '\0') return Fail(Error(ImportError::NulByte));
            if (c != '\\') {
                word_ += c;
                ++i_;
                continue;
            }
            ++i_;
            if (i_ >= t_.size()) break;
            if (!AnsiCEscape()) return Fail(Error(ImportError::NulEscape));
        }
        Fail(Error(ImportError::UnbalancedQuote, "$'"));
    }

    std::string_view t_;
    size_t i_ = 0;
    std::vector<std::string> words_;
    std::string word_;
    bool inWord_ = false;
    bool ended_ = false;
    std::optional<ImportError> error_;
};

// cmd.exe's own pass: ^ escapes the next character (a line break after it continues the line and
// takes the character after the break as it is) outside "...", where ^ is plain text. The quotes
// stay for the C runtime. The command ends at an unquoted line break, & or |.
std::variant<std::string, ImportError> CmdPass(std::string_view text) {
    // Line ends as cmd.exe reads a script: CR LF is a line break.
    std::string t;
    t.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') t += text[i];
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\0') return Error(ImportError::NulByte);
        if (c == '\n' || (!quoted && (c == '&' || c == '|'))) {
            if (out.find_first_not_of(" \t\r") != std::string::npos) return out;
            out.clear();
            quoted = false;
        } else if (quoted || c != '^') {
            if (!quoted && (c == '<' || c == '>')) return Error(ImportError::ShellSyntax, std::string(1, c));
            if (c == '"') quoted = !quoted;
            out += c;
        } else {
            if (++i >= t.size()) return Error(ImportError::TrailingBackslash);
            if (t[i] == '\n' && ++i >= t.size()) break;
            out += t[i];
        }
    }
    return out;
}

// The C runtime's reading of a command line into words: blanks separate outside quotes; 2n
// backslashes before a quote are n backslashes and the quote counts, 2n+1 are n and a quote;
// backslashes elsewhere are themselves; "" inside quotes is one quote.
ShellWordsResult RuntimeWords(std::string_view t) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            size_t run = t.find_first_not_of('\\', i);
            if (run == std::string_view::npos) run = t.size();
            const size_t count = run - i;
            const bool beforeQuote = run < t.size() && t[run] == '"';
            word.append(beforeQuote ? count / 2 : count, '\\');
            i = run;
            if (beforeQuote && count % 2 == 1) {
                word += '"';
                ++i;
            }
        } else if (c == '"') {
            if (quoted && i + 1 < t.size() && t[i + 1] == '"') {
                word += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            word += c;
            ++i;
        }
    }
    if (quoted) return Error(ImportError::UnbalancedQuote, "\"");
    if (inWord) words.push_back(std::move(word));
    return words;
}

} // namespace

ShellWordsResult SplitPosixWords(std::string_view text) {
    return PosixSplitter(text).Run();
}

ShellWordsResult SplitCmdWords(std::string_view text) {
    auto line = CmdPass(text);
    if (auto* error = std::get_if<ImportError>(&line)) return *error;
    return RuntimeWords(std::get<std::string>(line));
}

bool LooksLikeCmd(std::string_view text) {
    if (text.find("^\"") != std::string_view::npos || text.find("^\n") != std::string_view::npos ||
        text.find("^\r\n") != std::string_view::npos)
        return true;
    // A line continued at the very end asks cmd.exe for more.
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (last != std::string_view::npos && text[last] == '^') return true;
    // Browsers quote every word of a bash command in single quotes and of a cmd command in double
    // quotes; a command quoted in double quotes reads the same either way unless it writes a
    // quote inside as "".
    const size_t word = text.find_first_of(" \t", text.find_first_not_of(" \t\r\n"));
    const size_t argument = word == std::string_view::npos ? word : text.find_first_not_of(" \t", word);
    return argument != std::string_view::npos && text[argument] == '"' &&
           text.find("\"\"") != std::string_view::npos;
}

// Just enough of a JSON reader for tests to check the CLI's output: objects, arrays, strings
// (with \uXXXX escapes below U+0080 and the short escapes), numbers, true, false, null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mini_json {

// `kind` says which of the other fields counts; the rest keep their defaults. `members` is sorted
// by name, so `order` keeps the sequence of the text. For {"a":1,"a":2}, `order` holds "a" twice
// while `members` holds one "a" with 2.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;
    std::vector<std::string> order; // member names in document order
};

// Recursive descent over one cursor, `i_`, which the helpers share and leave just behind what they
// consumed. A failed parse leaves it where it stopped, so a parser serves one text once.
class Parser {
  public:
    // Only the view is kept, so the text must outlive the call to Parse; the parsed values own
    // copies of their strings.
    explicit Parser(std::string_view s) : s_(s) {}
    // False when the text is not one JSON value (trailing blanks allowed).
    bool Parse(Value& out) {
        // Strings, items and order are appended to, so `out` should be a fresh Value. After a
        // failure it may be partly filled.
        if (!ParseValue(out)) return false;
        Skip();
        // For "1 2" the value ends at index 1 and the blank is skipped, but index 2 is not the
        // size 3, so the text is refused.
        return i_ == s_.size();
    }

  private:
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    bool Literal(std::string_view word) {
        // substr shortens itself at the end of the text, so a cut-off word simply compares
        // unequal. The cursor stays put on a mismatch, which lets the caller try the next word.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool ParseString(std::string& out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            // JSON wants control characters escaped. The cast keeps UTF-8 bytes from 0x80 up from
            // counting as negative where char is signed; they are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'u': {
                if (i_ + 4 > s_.size()) return false;
                unsigned code = std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16);
                i_ += 4;
                if (code >= 0x80) return false; // not needed by the tests
                out.push_back(static_cast<char>(code));
                break;
            }
            default:
                return false;
            }
        }
        // The loop also stops at the end of the text, which means that the closing quote is
        // missing.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    bool ParseValue(Value& v) {
        Skip();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '"') {
            v.kind = Value::Kind::String;
            return ParseString(v.text);
        }
        if (c == '{') {
            v.kind = Value::Kind::Object;
            ++i_;
            Skip();
            // The empty object is settled here because the loop below demands a name each time
            // round; that also refuses {"a":1,}.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                Skip();
                std::string name;
                if (!ParseString(name)) return false;
                Skip();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                Value member;
                if (!ParseValue(member)) return false;
                v.order.push_back(name);
                v.members[name] = std::move(member);
                Skip();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return i_ < s_.size() && s_[i_++] == '}';
            }
        }
        if (c == '[') {
            v.kind = Value::Kind::Array;
            ++i_;
            Skip();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                Value item;
                if (!ParseValue(item)) return false;
                v.items.push_back(std::move(item));
                Skip();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return i_ < s_.size() && s_[i_++] == ']';
            }
        }
        if (Literal("true")) return v.kind = Value::Kind::Bool, v.boolean = true, true;
        if (Literal("false")) return v.kind = Value::Kind::Bool, v.boolean = false, true;
        if (Literal("null")) return v.kind = Value::Kind::Null, true;
        // Takes the longest run of number characters and leaves its meaning to stod: "-12.5e1,"
        // stops at the comma and gives -125.
        size_t start = i_;
        while (i_ < s_.size() && (std::string_view("+-.eE0123456789").find(s_[i_]) != std::string_view::npos))
            ++i_;
        // No number character at all, so nothing that can start a value, as with "x" or a stray
        // "]".
        if (start == i_) return false;
        v.kind = Value::Kind::Number;
        v.number = std::stod(std::string(s_.substr(start, i_ - start)));
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
};

} // namespace mini_json

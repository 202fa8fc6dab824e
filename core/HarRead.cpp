#include "core/HarRead.h"

#include "core/JsonInput.h"

#include "text/Ascii.h"
#include "text/Base64.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>

namespace {

using Json = nlohmann::json;

// The parts of a HAR file that are read; every other value is passed over.
enum class Node {
    Top,
    Log,
    Entries,
    Entry,
    Request,
    Headers,
    Header,
    Cookies,
    Cookie,
    PostData,
    Params,
    Param,
    Response,
    Skip
};
// Other: a value no read field holds (true, false, binary).
enum class Kind { Object, Array, String, Number, Other };

// A field that is read: where it stands, what it must hold, and the node it opens.
struct Field {
    Node parent;
    std::string_view key;
    Kind kind;
    Node child = Node::Skip;
};

constexpr Field Fields[] = {
    {Node::Top, "log", Kind::Object, Node::Log},
    {Node::Log, "entries", Kind::Array, Node::Entries},
    {Node::Entry, "request", Kind::Object, Node::Request},
    {Node::Entry, "response", Kind::Object, Node::Response},
    {Node::Request, "method", Kind::String},
    {Node::Request, "url", Kind::String},
    {Node::Request, "headers", Kind::Array, Node::Headers},
    {Node::Request, "cookies", Kind::Array, Node::Cookies},
    {Node::Request, "postData", Kind::Object, Node::PostData},
    {Node::Header, "name", Kind::String},
    {Node::Header, "value", Kind::String},
    {Node::Cookie, "name", Kind::String},
    {Node::Cookie, "value", Kind::String},
    {Node::PostData, "mimeType", Kind::String},
    {Node::PostData, "text", Kind::String},
    {Node::PostData, "_encoding", Kind::String},
    {Node::PostData, "encoding", Kind::String},
    {Node::PostData, "params", Kind::Array, Node::Params},
    {Node::Param, "name", Kind::String},
    {Node::Param, "value", Kind::String},
    {Node::Param, "fileName", Kind::String},
    {Node::Response, "status", Kind::Number},
};

// The elements of a list that is read, which must all be objects.
Node ElementOf(Node list) {
    switch (list) {
    case Node::Entries:
        return Node::Entry;
    case Node::Headers:
        return Node::Header;
    case Node::Cookies:
        return Node::Cookie;
    case Node::Params:
        return Node::Param;
    default:
        return Node::Skip;
    }
}

const Field* FindField(Node parent, std::string_view key) {
    for (const Field& field : Fields)
        if (field.parent == parent && field.key == key) return &field;
    return nullptr;
}

struct Pair {
    std::optional<std::string> name, value;
    std::optional<std::string> fileName; // of a form field
};

// One entry as it streams by, before it is checked and made a request.
struct RawEntry {
    std::optional<std::string> method, url;
    size_t requestOffset = 0, requestLength = 0;
    int status = 0;
    bool hasRequest = false, hasPostData = false;
    std::vector<Pair> headers, cookies, params;
    std::string mimeType, encoding;
    std::optional<std::string> text;
};

ImportError Missing(std::string place) {
    return ImportError{ImportError::MissingField, std::move(place)};
}

// Where an entry stands in the file, in words ("log.entries[3]"), made when a message needs it.
using Where = std::function<std::string()>;

std::optional<ImportError> TakeBody(ImportedRequest& request, RawEntry& raw, const Where& where) {
    request.hasBody = true;
    if (raw.text) {
        if (raw.encoding != "base64") {
            request.body = std::move(*raw.text);
            return std::nullopt;
        }
        std::optional<std::string> bytes = Base64Decode(*raw.text);
        if (!bytes) return ImportError{ImportError::BadBase64, where() + ".request.postData.text"};
        request.body = std::move(*bytes);
        request.bodyIsBytes = true;
        return std::nullopt;
    }
    // A form given only as its fields.
    if (StartsWithNoCase(raw.mimeType, "multipart/"))
        request.gaps.push_back({ImportGap::Multipart, raw.mimeType});
    for (const Pair& param : raw.params) {
        if (param.fileName)
            request.gaps.push_back({ImportGap::FileUpload, *param.name + "=@" + *param.fileName});
        if (!request.body.empty()) request.body += '&';
        request.body += *param.name + "=" + param.value.value_or("");
    }
    return std::nullopt;
}

// The request of a whole entry, as a paste of it would give it.
std::variant<ImportedRequest, ImportError> RequestOf(RawEntry& raw, const Where& where) {
    if (!raw.hasRequest) return Missing(where() + ".request");
    if (!raw.method) return Missing(where() + ".request.method");
    if (!raw.url) return Missing(where() + ".request.url");
    ImportedRequest request;
    request.method = *raw.method;
    request.url = *raw.url;
    bool contentType = false;
    for (const Pair& header : raw.headers) {
        // HTTP/2's pseudo-headers (":authority", ":path") restate the request line.
        if (header.name->starts_with(':')) continue;
        contentType = contentType || EqualsNoCase(*header.name, "Content-Type");
        if (std::optional<ImportError> error = TakeHeader(request, *header.name, *header.value))
            return *error;
    }
    if (!request.cookie && !raw.cookies.empty()) {
        std::string cookie;
        for (const Pair& c : raw.cookies)
            cookie += (cookie.empty() ? "" : "; ") + *c.name + "=" + *c.value;
        if (std::optional<ImportError> error = TakeHeader(request, "Cookie", cookie)) return *error;
    }
    if (raw.hasPostData) {
        if (std::optional<ImportError> error = TakeBody(request, raw, where)) return *error;
        if (!contentType && !raw.mimeType.empty()) request.headers.emplace_back("Content-Type", raw.mimeType);
    }
    return request;
}

// Reads the file as it streams by; see Fields for what it keeps.
class HarReader : public nlohmann::json_sax<Json> {
  public:
    // A reader of a whole file (`root` Top), or of one request object (`root` Request).
    HarReader(Node root, std::string_view text) : root_(root), text_(text) {}

    // Reads the text through; false when it failed (see `error`).
    bool Read() {
        cursor_.end = text_.data() + text_.size();
        return Json::sax_parse(JsonInputIterator(text_.data(), &cursor_),
                               JsonInputIterator(cursor_.end, &cursor_), this);
    }

    std::optional<ImportError> error;
    std::optional<ImportedRequest> request; // of a reader of one request
    std::vector<HarEntry> entries;
    bool sawEntries = false;

    // A null stands for a field that is not there; in a list that is read it is no element.
    bool null() override {
        std::string label;
        const auto [node, wanted] = Place(label);
        if (wanted && (stack_.empty() || stack_.back().list)) return Mismatch(label);
        return true;
    }
    bool boolean(bool) override { return Scalar(Kind::Other, nullptr, 0); }
    bool number_integer(number_integer_t value) override { return Scalar(Kind::Number, nullptr, value); }
    bool number_unsigned(number_unsigned_t value) override {
        return Scalar(Kind::Number, nullptr, static_cast<int64_t>(std::min<uint64_t>(value, INT32_MAX)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        return Scalar(Kind::Number, nullptr,
                      value > 0 && value < INT32_MAX ? static_cast<int64_t>(value) : 0);
    }
    bool string(string_t& value) override { return Scalar(Kind::String, &value, 0); }
    bool binary(binary_t&) override { return Scalar(Kind::Other, nullptr, 0); }
    bool start_object(std::size_t) override { return Open(Kind::Object); }
    bool start_array(std::size_t) override { return Open(Kind::Array); }
    bool key(string_t& key) override {
        Frame& frame = stack_.back();
        frame.key = std::move(key);
        // A value that is not read (a response body above all) need not be read into memory.
        cursor_.skipNextString = frame.node == Node::Skip || !FindField(frame.node, frame.key);
        return true;
    }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        return Stop(ImportError{ImportError::NotJson, std::to_string(position)});
    }

  private:
    struct Frame {
        Node node;
        bool list;
        std::string label; // how its parent names it: a key, or "[N]"
        std::string key;   // of an object: the key whose value comes next
        size_t count = 0;  // of a list: the elements so far
    };

    static bool IsIndex(const std::string& label) { return !label.empty() && label.front() == '['; }

    bool Stop(ImportError e) {
        if (!error) error = std::move(e);
        return false;
    }

    std::string Path(const std::string& last) const {
        std::string path;
        for (size_t i = 1; i < stack_.size(); ++i)
            path += (IsIndex(stack_[i].label) || path.empty() ? "" : ".") + stack_[i].label;
        return path + (IsIndex(last) || path.empty() ? "" : ".") + last;
    }

    // The node a value at this place opens, and what kind it must be; Skip for a value not read.
    std::pair<Node, std::optional<Kind>> Place(std::string& label) {
        if (stack_.empty()) return {root_, Kind::Object};
        Frame& parent = stack_.back();
        if (parent.list) {
            label = "[" + std::to_string(parent.count++) + "]";
            const Node element = ElementOf(parent.node);
            return {element, element == Node::Skip ? std::nullopt : std::optional<Kind>(Kind::Object)};
        }
        label = parent.key;
        const Field* field = parent.node == Node::Skip ? nullptr : FindField(parent.node, parent.key);
        if (!field) return {Node::Skip, std::nullopt};
        return {field->child, field->kind};
    }

    bool Mismatch(const std::string& label) {
        if (stack_.empty()) return Stop(ImportError{ImportError::NotHar, {}});
        return Stop(ImportError{ImportError::WrongType, Path(label)});
    }

    bool Open(Kind kind) {
        std::string label;
        auto [node, wanted] = Place(label);
        if (wanted && *wanted != kind) return Mismatch(label);
        if (!wanted) node = Node::Skip;
        stack_.push_back(Frame{node, kind == Kind::Array, label, {}, 0});
        if (node == Node::Entries) sawEntries = true;
        if (node == Node::Entry) raw_ = RawEntry();
        if (node == Node::Request) {
            raw_.hasRequest = true;
            raw_.requestOffset = Offset();
        }
        if (node == Node::PostData) raw_.hasPostData = true;
        if (node == Node::Header || node == Node::Cookie || node == Node::Param) pair_ = Pair();
        return true;
    }

    bool Scalar(Kind kind, std::string* text, int64_t number) {
        std::string label;
        const auto [node, wanted] = Place(label);
        if (!wanted) return true;
        if (*wanted != kind) return Mismatch(label);
        Keep(stack_.back().node, label, text, number);
        return true;
    }

    void Keep(Node where, const std::string& key, std::string* text, int64_t number);
    bool Close();
    // An entry (or the one request) has been read: its request checked, and kept or listed.
    template <class Where> bool Finish(const Where& where);

    // Where the last byte the parser read stands in the text.
    size_t Offset() const { return cursor_.last ? static_cast<size_t>(cursor_.last - text_.data()) : 0; }

    Node root_;
    std::string_view text_;
    JsonCursor cursor_;
    std::vector<Frame> stack_;
    RawEntry raw_;
    Pair pair_;
};

void HarReader::Keep(Node where, const std::string& key, std::string* text, int64_t number) {
    if (where == Node::Response) {
        raw_.status = static_cast<int>(number);
        return;
    }
    std::string value = std::move(*text);
    if (where == Node::Request) {
        (key == "method" ? raw_.method : raw_.url) = std::move(value);
    } else if (where == Node::PostData) {
        if (key == "mimeType") raw_.mimeType = std::move(value);
        if (key == "text") raw_.text = std::move(value);
        if (key == "encoding" || key == "_encoding") raw_.encoding = std::move(value);
    } else {
        (key == "name" ? pair_.name : key == "value" ? pair_.value : pair_.fileName) = std::move(value);
    }
}

template <class Where> bool HarReader::Finish(const Where& where) {
    auto made = RequestOf(raw_, where);
    if (auto* failure = std::get_if<ImportError>(&made)) return Stop(*failure);
    if (root_ == Node::Request) {
        request = std::get<ImportedRequest>(std::move(made));
        return true;
    }
    entries.push_back(HarEntry{*raw_.method, *raw_.url, raw_.status, raw_.requestOffset, raw_.requestLength});
    return true;
}

bool HarReader::Close() {
    const Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // The place in words, for a message: made only when there is one to give.
    auto where = [&] { return Path(frame.label); };
    switch (frame.node) {
    case Node::Header:
    case Node::Cookie:
        if (!pair_.name) return Stop(Missing(where() + ".name"));
        if (!pair_.value) return Stop(Missing(where() + ".value"));
        (frame.node == Node::Header ? raw_.headers : raw_.cookies).push_back(std::move(pair_));
        return true;
    case Node::Param:
        if (!pair_.name) return Stop(Missing(where() + ".name"));
        raw_.params.push_back(std::move(pair_));
        return true;
    case Node::Request:
        raw_.requestLength = Offset() + 1 - raw_.requestOffset;
        if (root_ == Node::Request) return Finish(where);
        return true;
    case Node::Entry:
        return Finish(where);
    default:
        return true;
    }
}

} // namespace

HarEntries ReadHar(std::string_view json) {
    HarReader reader(Node::Top, json);
    const bool parsed = reader.Read();
    if (reader.error) return *reader.error;
    if (!parsed) return ImportError{ImportError::NotJson, {}};
    if (!reader.sawEntries) return Missing("log.entries");
    if (reader.entries.empty()) return ImportError{ImportError::NoEntries, {}};
    return std::move(reader.entries);
}

ImportOutcome HarEntryRequest(std::string_view json, const HarEntry& entry) {
    const std::string_view text =
        json.substr(std::min(entry.requestOffset, json.size()), entry.requestLength);
    HarReader reader(Node::Request, text);
    reader.Read();
    if (!reader.request) return ImportOutcome{std::nullopt, reader.error.value_or(Missing("request"))};
    return ImportOutcome{std::move(reader.request), {}};
}

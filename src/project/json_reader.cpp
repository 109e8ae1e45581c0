#include "project/json_reader.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <utility>
#include <nlohmann/json.hpp>

#include "project/json_writer.h"
#include "project/utf8_text.h"

namespace korvane {

namespace {

// An input iterator over the text that tells how many bytes the lexer has
// taken so far; the SAX callbacks turn that count into token offsets.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char* base = nullptr;
  size_t* taken = nullptr;

  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    ++p;
    *taken = static_cast<size_t>(p - base);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p == o.p; }
  bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lexer's own message without its "[json.exception...] parse error at
// line 1, column 2: " head; our place is added instead. It quotes what it
// last read, which is kept short.
std::string parse_error_detail(const std::string& what) {
  if (what.find("unexpected end of input") != std::string::npos) return "EOF while parsing a value";
  std::string_view detail = what;
  const size_t column = detail.find("column ");
  const size_t colon = column == std::string_view::npos ? column : detail.find(": ", column);
  if (colon != std::string_view::npos) {
    detail.remove_prefix(colon + 2);
  } else if (const size_t head = detail.find("] "); head != std::string_view::npos) {
    detail.remove_prefix(head + 2);
  }
  return text_excerpt(detail, 160);
}

bool is_number_char(char c) { return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The first string or number longer than any of our files holds, or the
// string that takes all strings past what a file may hold: its offset and
// the refusal. Found before the parser, which would first build each token
// (twice) and quote a long one in its own refusal.
std::optional<std::pair<size_t, std::string>> oversized_token(std::string_view t) {
  size_t text_bytes = 0;
  for (size_t i = 0; i < t.size();) {
    const size_t start = i;
    if (t[i] == '"') {
      for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
      const size_t length = std::min(i, t.size()) - start - 1;
      if (length > kJsonMaxStringBytes)
        return std::pair{start, "a string longer than " + std::to_string(kJsonMaxStringBytes) + " bytes"};
      text_bytes += length;
      if (text_bytes > kJsonMaxTextBytes)
        return std::pair{start, "names and texts longer than " + std::to_string(kJsonMaxTextBytes) + " bytes in all"};
      ++i;
    } else if (t[i] == '-' || is_digit(t[i])) {
      while (i < t.size() && is_number_char(t[i])) ++i;
      if (i - start > kJsonMaxNumberChars)
        return std::pair{start, "a number longer than " + std::to_string(kJsonMaxNumberChars) + " characters"};
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace

// Collects the SAX events of one JSON value into the reader's list.
class JsonSaxCollector {
 public:
  using Event = JsonReader::Event;
  using Kind = JsonReader::Kind;
  using number_integer_t = int64_t;
  using number_unsigned_t = uint64_t;
  using number_float_t = double;
  using string_t = std::string;
  using binary_t = nlohmann::json::binary_t;

  JsonSaxCollector(JsonReader& reader, const size_t& taken) : r_(reader), taken_(taken) {}

  bool null() { return add(Kind::Null); }
  bool boolean(bool v) {
    Event* e = add_event(Kind::Bool, token_end());
    if (e) e->b = v;
    return e != nullptr;
  }
  bool number_integer(int64_t v) {
    Event* e = add_event(Kind::Int, number_end());
    if (e) e->i = v;
    return e != nullptr;
  }
  bool number_unsigned(uint64_t v) {
    Event* e = add_event(Kind::Uint, number_end());
    if (e) e->u = v;
    return e != nullptr;
  }
  bool number_float(double v, const std::string&) {
    Event* e = add_event(Kind::Float, number_end());
    if (e) e->f = v;
    return e != nullptr;
  }
  bool string(std::string& s) {
    Event* e = add_event(Kind::String, token_end());
    if (e) e->text = std::move(s);
    return e != nullptr;
  }
  bool binary(binary_t&) { return false; }  // not produced by the JSON lexer
  bool start_object(size_t) { return open(Kind::BeginObject); }
  bool key(std::string& s) {
    Event* e = add_event(Kind::Key, token_end());
    if (e) e->text = std::move(s);
    return e != nullptr;
  }
  bool end_object() {
    --depth_;
    return add(Kind::EndObject);
  }
  bool start_array(size_t) { return open(Kind::BeginArray); }
  bool end_array() {
    --depth_;
    return add(Kind::EndArray);
  }
  bool parse_error(size_t, const std::string&, const nlohmann::json::exception& ex) {
    fault(parse_error_detail(ex.what()));
    return false;
  }

  void fault(std::string text) {
    Event e;
    e.kind = Kind::Fault;
    e.text = std::move(text);
    e.start = taken_ == 0 ? 0 : taken_ - 1;
    e.end = taken_;
    r_.last_end_ = e.end;
    r_.events_.push_back(std::move(e));
  }

 private:
  bool add(Kind kind) { return add_event(kind, token_end()) != nullptr; }
  bool open(Kind kind) {
    if (++depth_ > kJsonMaxDepth) {
      fault("recursion limit exceeded");
      return false;
    }
    return add(kind);
  }
  size_t token_end() const { return taken_; }
  // The lexer reads one byte past a number to see where it ends, unless the
  // text ended there.
  size_t number_end() const {
    const std::string_view t = r_.text_;
    if (taken_ == t.size() && taken_ > 0 && is_digit(t[taken_ - 1])) return taken_;
    return taken_ == 0 ? 0 : taken_ - 1;
  }
  // The new event; none, with the refusal recorded, past the last one a
  // file may hold.
  Event* add_event(Kind kind, size_t end) {
    if (r_.events_.size() >= kJsonMaxEvents) {
      fault("too many values (more than " + std::to_string(kJsonMaxEvents) + ")");
      return nullptr;
    }
    Event e;
    e.kind = kind;
    e.end = end;
    // The token starts at the first byte after the previous one that is
    // neither whitespace nor a single separator.
    const std::string_view t = r_.text_;
    size_t s = r_.last_end_;
    while (s < end && is_json_space(t[s])) ++s;
    if (s < end && (t[s] == ',' || t[s] == ':')) ++s;
    while (s < end && is_json_space(t[s])) ++s;
    e.start = s < end ? s : (end == 0 ? 0 : end - 1);
    r_.last_end_ = e.end;
    r_.events_.push_back(std::move(e));
    return &r_.events_.back();
  }

  JsonReader& r_;
  const size_t& taken_;
  int depth_ = 0;
};

JsonReader::JsonReader(std::string_view text) : text_(text) {
  size_t taken = 0;
  JsonSaxCollector sax(*this, taken);
  // nlohmann quietly skips a byte-order mark; our files never have one, so
  // it is refused like any other stray byte.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    taken = 1;
    sax.fault("expected value");
    return;
  }
  if (auto oversized = oversized_token(text)) {
    taken = oversized->first + 1;
    sax.fault(std::move(oversized->second));
    return;
  }
  CountingIterator first{text.data(), text.data(), &taken};
  CountingIterator last{text.data() + text.size(), text.data(), &taken};
  // Not strict: the parser stops after the first value and finish() judges
  // what follows it.
  nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, false, false);
}

const JsonReader::Event& JsonReader::peek() {
  if (events_.empty()) fail_after(text_.size(), "EOF while parsing a value");
  const Event& e = events_.front();
  if (e.kind == Kind::Fault) fail_after(e.end, e.text);
  return e;
}

JsonReader::Event JsonReader::take() {
  peek();
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void JsonReader::skip_value() {
  int depth = 0;
  do {
    Kind k = take().kind;
    if (k == Kind::BeginObject || k == Kind::BeginArray) ++depth;
    if (k == Kind::EndObject || k == Kind::EndArray) --depth;
  } while (depth > 0);
}

void JsonReader::finish() {
  if (!events_.empty()) peek();  // a pending parser refusal
  size_t at = last_end_;
  while (at < text_.size() && is_json_space(text_[at])) ++at;
  if (at < text_.size()) fail_after(at + 1, "trailing characters");
}

void JsonReader::fail_after(size_t after, const std::string& message) const {
  if (after > text_.size()) after = text_.size();
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < after; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  throw JsonError(message + " at line " + std::to_string(line) + " column " + std::to_string(after - line_start));
}

void JsonReader::fail_type(const Event& e, std::string_view expected) const {
  std::string message = "invalid type: " + describe(e) + ", expected " + std::string(expected);
  if (e.kind == Kind::BeginObject || e.kind == Kind::BeginArray) fail_at_start(e, message);
  fail_at_end(e, message);
}

std::string JsonReader::describe(const Event& e) {
  switch (e.kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return e.b ? "boolean `true`" : "boolean `false`";
    case Kind::Int:
      return "integer `" + std::to_string(e.i) + "`";
    case Kind::Uint:
      return "integer `" + std::to_string(e.u) + "`";
    case Kind::Float:
      return "floating point `" + json_number_text(e.f) + "`";
    case Kind::String:
      return "string " + json_quote(text_excerpt(e.text, 60));
    case Kind::BeginObject:
      return "map";
    case Kind::BeginArray:
      return "sequence";
    default:
      return "end of value";
  }
}

}  // namespace korvane

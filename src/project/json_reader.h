#pragma once
// Reading our JSON files. nlohmann's SAX parser turns the text into a list of
// events, each with the byte offsets of its token; record readers then pull
// the events one value at a time. Every refusal is a JsonError whose text ends
// in " at line L column C", the place where the reader noticed the fault, so
// that a damaged file can be pointed at. Only one value is read; the caller
// decides what may follow it (finish()).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A refusal of the JSON reader, with its place already in the text.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deeper nesting is refused rather than followed, so that no input can
// exhaust the stack; our records reach six levels.
inline constexpr int kJsonMaxDepth = 128;

// What a file may hold before it is refused, so that memory and time stay
// in proportion to what Korvane's own files need: a value (a key, a number,
// a bracket) costs one event, 64 bytes, and a hundred thousand markers are
// two million; no text we write comes near a mebibyte, no number near 40
// characters. Refused before the parser builds such a token.
inline constexpr size_t kJsonMaxEvents = 3'000'000;
inline constexpr size_t kJsonMaxStringBytes = size_t{1} << 20;
inline constexpr size_t kJsonMaxNumberChars = 100;

// All strings of one file together, keys included, counted as they stand
// in the text: each is held once more in memory and each name is painted,
// so a file full of mebibyte names would cost gigabytes and seconds a
// frame. A real project holds names of a few dozen bytes: a hundred
// thousand markers, each with a hundred-byte name and info and its keys,
// come to 25 MB, well within; the strings of a refused file cost nothing.
inline constexpr size_t kJsonMaxTextBytes = size_t{64} << 20;

class JsonReader {
 public:
  enum class Kind : uint8_t {
    Null,
    Bool,
    Int,   // a negative integer
    Uint,  // a non-negative integer
    Float,
    String,
    BeginObject,
    Key,
    EndObject,
    BeginArray,
    EndArray,
    Fault,  // the parser's refusal; `text` holds it
  };

  struct Event {
    Kind kind = Kind::Null;
    union {  // the member the kind names
      int64_t i = 0;
      uint64_t u;
      double f;
      bool b;
    };
    std::string text;  // string, key or fault text
    size_t start = 0;  // offset of the token's first byte
    size_t end = 0;    // offset just past the token's last byte
  };

  explicit JsonReader(std::string_view text);

  // The next event, without taking it. Throws the parser's refusal when the
  // text is broken at this point.
  const Event& peek();
  Event take();
  bool next_is(Kind kind) { return peek().kind == kind; }

  // Takes one whole value, however deep, without recursion.
  void skip_value();

  // After the top-level value only blanks, tabs, line feeds and carriage
  // returns may follow.
  void finish();

  // Refusals. `after` is the number of bytes read when the fault was seen.
  [[noreturn]] void fail_after(size_t after, const std::string& message) const;
  [[noreturn]] void fail_at_end(const Event& e, const std::string& message) const { fail_after(e.end, message); }
  [[noreturn]] void fail_at_start(const Event& e, const std::string& message) const {
    fail_after(e.start + 1, message);
  }

  // "invalid type: {found}, expected {expected}" for the value that starts
  // with `e`, placed at its end (scalars) or its first byte (containers).
  [[noreturn]] void fail_type(const Event& e, std::string_view expected) const;

  // "integer `5`", "floating point `1.5`", "string \"x\"", "map", ...;
  // a long string is quoted only in part.
  static std::string describe(const Event& e);

 private:
  friend class JsonSaxCollector;
  std::string_view text_;
  // The events not taken yet: a taken one is let go at once, and a deque
  // grows without holding its old and new storage at the same time.
  std::deque<Event> events_;
  size_t last_end_ = 0;  // the end of the last event the parser gave
};

// Reads one whole JSON text with `read` (a callable taking the reader and
// returning the record); only whitespace may follow the value. Returns the
// record, or nothing with the refusal text in `error`.
template <class Read>
auto read_json_text(std::string_view text, Read&& read, std::string& error)
    -> std::optional<decltype(read(std::declval<JsonReader&>()))> {
  try {
    JsonReader reader(text);
    auto value = read(reader);
    reader.finish();
    return value;
  } catch (const JsonError& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace korvane

#pragma once
// Writing our JSON files: a record is built as an ordered JSON value (keys in
// the order they were set) and printed with a two-space indent. Floats are
// printed in their shortest form that reads back as the same value, whole
// values with ".0"; a NaN or infinite float becomes null, so writing never
// fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane {

using OrderedJson = nlohmann::ordered_json;

// A 32-bit float as a JSON number whose shortest text is the float's own
// shortest text (0.1f prints "0.1"); null when not finite.
OrderedJson json_f32(float v);
// A 64-bit float; null when not finite.
OrderedJson json_f64(double v);

template <class T>
OrderedJson json_optional(const std::optional<T>& v) {
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

// The shortest text of a finite double, with ".0" when it would read as an
// integer ("120.0", "0.5", "1e+20"); "null" when not finite.
std::string json_number_text(double v);

// A JSON string literal: quotes, backslashes and control characters escaped,
// other characters as UTF-8; bytes that are not UTF-8 become U+FFFD.
std::string json_quote(std::string_view s);

// The pretty-printed text: members and elements one a line, two spaces per
// level, "[]" and "{}" for empty containers, no final newline.
std::string json_pretty_text(const OrderedJson& value);

// Empties `value` from its leaves up, allocating nothing. The JSON library
// frees a value that has members through a list it allocates, inside a
// destructor: where memory may be short (the window's own thread), a value
// is emptied this way before it goes.
void release_json(OrderedJson& value) noexcept;

// Releases the value when it goes out of scope, however the scope ends.
class ReleasedJson {
 public:
  explicit ReleasedJson(OrderedJson& value) : value_(value) {}
  ~ReleasedJson() { release_json(value_); }
  ReleasedJson(const ReleasedJson&) = delete;
  ReleasedJson& operator=(const ReleasedJson&) = delete;

 private:
  OrderedJson& value_;
};

}  // namespace korvane

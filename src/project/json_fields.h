#pragma once
// Typed reading on top of JsonReader: the value readers every record uses and
// the reading of a record in its object form (keys in any order) or its
// array form (values in key order). Refusals are thrown as JsonError.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/json_reader.h"

namespace korvane {

bool read_json_bool(JsonReader& r);
std::string read_json_string(JsonReader& r);
uint8_t read_json_u8(JsonReader& r);
uint32_t read_json_u32(JsonReader& r);
uint64_t read_json_u64(JsonReader& r);
// Any JSON number. A value beyond the type's range comes back infinite.
float read_json_f32(JsonReader& r);
double read_json_f64(JsonReader& r);

// A float that the writer stores as null when it is not finite. Null, and a
// number too large for the type, give `fallback`, so such a file still opens.
float read_json_f32_or(JsonReader& r, float fallback);
double read_json_f64_or(JsonReader& r, double fallback);

// Null gives none; anything else is read by `read`.
template <class Read>
auto read_json_nullable(JsonReader& r, Read&& read) -> std::optional<decltype(read(r))> {
  if (r.next_is(JsonReader::Kind::Null)) {
    r.take();
    return std::nullopt;
  }
  return read(r);
}

// A pair of sample positions: an array of exactly two unsigned integers,
// given back lower first.
std::pair<uint64_t, uint64_t> read_json_position_pair(JsonReader& r);

// An array, each element read by `read`.
template <class Read>
auto read_json_sequence(JsonReader& r, Read&& read) -> std::vector<decltype(read(r))> {
  const JsonReader::Event& first = r.peek();
  if (first.kind != JsonReader::Kind::BeginArray) r.fail_type(first, "a sequence");
  r.take();
  std::vector<decltype(read(r))> out;
  while (!r.next_is(JsonReader::Kind::EndArray)) out.push_back(read(r));
  r.take();
  return out;
}

// An enumeration stored by variant name: a string, or a one-key object with
// the name as key and null (unit variants) or the variant's data. Variants
// whose bit is set in `data_mask` carry data, read by `read_data`. Returns
// the variant's index in `names`.
size_t read_json_variant(JsonReader& r, std::span<const std::string_view> names, uint32_t data_mask = 0,
                         const std::function<void(size_t, JsonReader&)>& read_data = {});

template <class E>
E read_json_enum(JsonReader& r, std::span<const std::string_view> names) {
  return static_cast<E>(read_json_variant(r, names));
}

// One key of a record.
struct JsonField {
  enum class Absent : uint8_t {
    Refuse,    // required
    Optional,  // may be left out of the object form (absent or null: none)
    Default,   // may be left out, also at the end of the array form
  };
  std::string_view key;
  Absent absent = Absent::Refuse;
  std::function<void(JsonReader&)> read;
};

// Reads one record named `name` ("struct Snap") whose keys are `fields` in
// table order. Fields not seen keep whatever the caller set before.
void read_json_record(JsonReader& r, std::string_view name, std::span<const JsonField> fields);
inline void read_json_record(JsonReader& r, std::string_view name, std::initializer_list<JsonField> fields) {
  read_json_record(r, name, std::span<const JsonField>(fields.begin(), fields.size()));
}

}  // namespace korvane

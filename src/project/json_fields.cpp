/*
 * Reads typed values from a JsonReader's event stream and refuses wrong kinds or ranges through
 * the reader's fail calls. Each reader takes the events of exactly one value, so readers compose.
 * read_json_record calls one field reader per key or array slot, and read_json_variant passes a
 * variant's payload to a reader the caller gives.
 */
#include "project/json_fields.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "project/utf8_text.h"

namespace korvane {

using Kind = JsonReader::Kind;

bool read_json_bool(JsonReader& r) {
  JsonReader::Event e = r.take();
  if (e.kind != Kind::Bool) r.fail_type(e, "a boolean");
  return e.b;
}

std::string read_json_string(JsonReader& r) {
  JsonReader::Event e = r.take();
  if (e.kind != Kind::String) r.fail_type(e, "a string");
  return std::move(e.text);
}

namespace {

// An integer in range is taken; an integer out of range, such as 300 for u8, gives an "invalid
// value" message, and any other kind gives a type message.
uint64_t read_unsigned(JsonReader& r, uint64_t max, std::string_view type_name) {
  const JsonReader::Event& e = r.peek();
  if (e.kind == Kind::Uint && e.u <= max) return r.take().u;
  if (e.kind == Kind::Int && e.i == 0) {  // "-0"
    r.take();
    return 0;
  }
  if (e.kind == Kind::Uint || e.kind == Kind::Int)
    r.fail_at_end(e, "invalid value: " + JsonReader::describe(e) + ", expected " + std::string(type_name));
  r.fail_type(e, type_name);
}

// Integers are widened to double; a uint64 above 2^53 loses its low bits.
double read_number(JsonReader& r, std::string_view type_name) {
  const JsonReader::Event& e = r.peek();
  switch (e.kind) {
    case Kind::Uint:
      return static_cast<double>(r.take().u);
    case Kind::Int:
      return static_cast<double>(r.take().i);
    case Kind::Float:
      return r.take().f;
    default:
      r.fail_type(e, type_name);
  }
}

// Narrowing without the undefined cast of an out-of-range double.
float to_f32(double d) {
  // NaN stays NaN so that callers with a fallback can reject it.
  if (std::isnan(d)) return NAN;
  // Halfway between FLT_MAX and the next power of two rounds to infinity.
  static const double kOverflow = (2.0 - std::ldexp(1.0, -24)) * std::ldexp(1.0, 127);
  if (std::fabs(d) >= kOverflow) return d > 0 ? INFINITY : -INFINITY;
  if (std::fabs(d) > FLT_MAX) return d > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<float>(d);
}

}  // namespace

// The maximum checked for each type makes its narrowing cast lossless.
uint8_t read_json_u8(JsonReader& r) { return static_cast<uint8_t>(read_unsigned(r, UINT8_MAX, "u8")); }
uint32_t read_json_u32(JsonReader& r) { return static_cast<uint32_t>(read_unsigned(r, UINT32_MAX, "u32")); }
uint64_t read_json_u64(JsonReader& r) { return read_unsigned(r, UINT64_MAX, "u64"); }
float read_json_f32(JsonReader& r) { return to_f32(read_number(r, "f32")); }
double read_json_f64(JsonReader& r) { return read_number(r, "f64"); }

// Null, NaN and infinities all give the fallback.
float read_json_f32_or(JsonReader& r, float fallback) {
  if (r.next_is(Kind::Null)) {
    r.take();
    return fallback;
  }
  float v = read_json_f32(r);
  return std::isfinite(v) ? v : fallback;
}

double read_json_f64_or(JsonReader& r, double fallback) {
  if (r.next_is(Kind::Null)) {
    r.take();
    return fallback;
  }
  double v = read_json_f64(r);
  return std::isfinite(v) ? v : fallback;
}

std::pair<uint64_t, uint64_t> read_json_position_pair(JsonReader& r) {
  static constexpr std::string_view kPair = "a tuple of size 2";
  const JsonReader::Event& first = r.peek();
  if (first.kind != Kind::BeginArray) r.fail_type(first, kPair);
  r.take();
  uint64_t v[2];
  for (size_t i = 0; i < 2; ++i) {
    // An array of one number fails with "invalid length 1"; an array such as [1,2,3] fails below
    // at the third element with trailing characters.
    if (r.next_is(Kind::EndArray))
      r.fail_at_end(r.peek(), "invalid length " + std::to_string(i) + ", expected " + std::string(kPair));
    v[i] = read_json_u64(r);
  }
  JsonReader::Event last = r.take();
  if (last.kind != Kind::EndArray) r.fail_at_start(last, "trailing characters");
  // A span written by hand or by another program may stand the wrong way
  // round; every user of a span takes its start as the lower end.
  return {std::min(v[0], v[1]), std::max(v[0], v[1])};
}

namespace {

std::string expected_variants(std::span<const std::string_view> names) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely on "`" + string.
  auto tick = [](std::string_view n) {
    std::string t = "`";
    t += n;
    t += '`';
    return t;
  };
  // Two names give "`a` or `b`"; three give "one of `a`, `b`, `c`".
  if (names.size() == 1) return tick(names[0]);
  if (names.size() == 2) return tick(names[0]) + " or " + tick(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + tick(names[i]);
  return out;
}

size_t find_variant(JsonReader& r, const JsonReader::Event& e, std::span<const std::string_view> names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == e.text) return i;
  // The unknown name is cut to 60 characters in the message.
  r.fail_at_end(e, "unknown variant `" + text_excerpt(e.text, 60) + "`, expected " + expected_variants(names));
}

}  // namespace

// A variant is either a bare string naming it or a one-key object holding name and payload; bit i
// of data_mask marks variant i as carrying a payload, which read_data reads.
size_t read_json_variant(JsonReader& r, std::span<const std::string_view> names, uint32_t data_mask,
                         const std::function<void(size_t, JsonReader&)>& read_data) {
  JsonReader::Event e = r.take();
  if (e.kind == Kind::String) {
    size_t i = find_variant(r, e, names);
    // A variant that carries data is refused when written as a bare string, since its payload
    // would be missing.
    if (data_mask >> i & 1u) r.fail_at_end(e, "invalid type: unit variant, expected newtype variant");
    return i;
  }
  if (e.kind != Kind::BeginObject || r.next_is(Kind::EndObject)) r.fail_at_start(e, "expected value");
  JsonReader::Event key = r.take();
  size_t i = find_variant(r, key, names);
  if (data_mask >> i & 1u) {
    read_data(i, r);
  } else {
    // A variant without data in object form must hold null, as in {"name": null}.
    JsonReader::Event unit = r.take();
    if (unit.kind != Kind::Null) r.fail_type(unit, "unit");
  }
  JsonReader::Event close = r.take();
  if (close.kind != Kind::EndObject) r.fail_at_start(close, "expected value");
  return i;
}

void read_json_record(JsonReader& r, std::string_view name, std::span<const JsonField> fields) {
  const JsonReader::Event& first = r.peek();
  if (first.kind == Kind::BeginObject) {
    r.take();
    // seen records which fields have appeared, so that duplicates are refused and, at the closing
    // brace, so are missing fields marked Refuse.
    std::vector<bool> seen(fields.size(), false);
    for (;;) {
      JsonReader::Event e = r.take();
      if (e.kind == Kind::EndObject) {
        for (size_t i = 0; i < fields.size(); ++i)
          if (!seen[i] && fields[i].absent == JsonField::Absent::Refuse)
            r.fail_at_end(e, "missing field `" + std::string(fields[i].key) + "`");
        return;
      }
      size_t i = 0;
      while (i < fields.size() && fields[i].key != e.text) ++i;
      if (i == fields.size()) {
        r.skip_value();  // a key this record does not have
        continue;
      }
      if (seen[i]) r.fail_at_end(e, "duplicate field `" + text_excerpt(e.text, 60) + "`");
      seen[i] = true;
      fields[i].read(r);
    }
  }
  if (first.kind != Kind::BeginArray) r.fail_type(first, name);
  r.take();
  // In the array form fields are positional; the array may end early only when every remaining
  // field is Absent::Default, so [true] fills the first field and leaves the rest at their
  // defaults.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (r.next_is(Kind::EndArray)) {
      bool rest_default = true;
      for (size_t j = i; j < fields.size(); ++j) rest_default &= fields[j].absent == JsonField::Absent::Default;
      if (rest_default) break;
      r.fail_at_end(r.peek(), "invalid length " + std::to_string(i) + ", expected " + std::string(name) + " with " +
                                  std::to_string(fields.size()) + " elements");
    }
    fields[i].read(r);
  }
  JsonReader::Event last = r.take();
  if (last.kind != Kind::EndArray) r.fail_at_start(last, "trailing characters");
}

}  // namespace korvane

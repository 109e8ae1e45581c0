/*
 * Turns values into JSON and into the text of our files. json_f32 carries a float across to a
 * double through its shortest decimal; json_f64 and json_number_text give null for NaN and
 * infinities. json_quote leaves escaping to the library's dump. print walks an ordered value
 * recursively and appends into one string, which json_pretty_text starts at indent 0. release_json
 * empties containers from the leaves up.
 */
#include "project/json_writer.h"

#include <charconv>
#include <cmath>

namespace korvane {

OrderedJson json_f32(float v) {
  if (!std::isfinite(v)) return nullptr;
  // Carry the float's shortest decimal over into the double: a decimal of at
  // most nine digits is also the double's shortest text.
  char buf[64];
  // to_chars on a float gives the float's shortest round-trip decimal, and from_chars reads it
  // back as a double, so 0.1f becomes the double nearest 0.1 and prints as "0.1", not as the
  // float's exact binary value.
  const auto text = std::to_chars(buf, buf + sizeof buf, v);
  double wide = 0;
  std::from_chars(buf, text.ptr, wide);
  return wide;
}

OrderedJson json_f64(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v;
}

std::string json_number_text(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, res.ptr);
  // Only text with neither a point nor an exponent gets the suffix: 120.0 comes out as "120" and
  // becomes "120.0", while "0.5" and "1e+20" stay as they are.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string json_quote(std::string_view s) {
  // An indent of -1 gives the one-line form, and the replace handler writes U+FFFD for invalid
  // UTF-8 where the default handler would throw.
  return OrderedJson(std::string(s)).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

namespace {

void print(const OrderedJson& v, int indent, std::string& out) {
  switch (v.type()) {
    case OrderedJson::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        // Each separator is written before every member except the first, so no comma follows the
        // last one.
        if (!first) out += ",\n";
        first = false;
        out.append(static_cast<size_t>(indent + 2), ' ');
        // Keys are escaped the same way as string values.
        out += json_quote(it.key());
        out += ": ";
        print(it.value(), indent + 2, out);
      }
      out += '\n';
      out.append(static_cast<size_t>(indent), ' ');
      out += '}';
      return;
    }
    case OrderedJson::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ",\n";
        first = false;
        out.append(static_cast<size_t>(indent + 2), ' ');
        print(element, indent + 2, out);
      }
      out += '\n';
      out.append(static_cast<size_t>(indent), ' ');
      out += ']';
      return;
    }
    case OrderedJson::value_t::string:
      out += json_quote(v.get_ref<const std::string&>());
      return;
    case OrderedJson::value_t::number_float:
      out += json_number_text(v.get<double>());
      return;
    default:  // null, booleans, integers
      out += v.dump();
      return;
  }
}

}  // namespace

void release_json(OrderedJson& value) noexcept {
  if (value.is_object()) {
    auto& members = value.get_ref<OrderedJson::object_t&>();
    // Children are emptied before the map is cleared, so each member is already empty when it is
    // destroyed. The recursion goes as deep as the value is nested.
    for (auto& member : members) release_json(member.second);
    members.clear();
  } else if (value.is_array()) {
    auto& elements = value.get_ref<OrderedJson::array_t&>();
    for (OrderedJson& element : elements) release_json(element);
    elements.clear();
  }
}

std::string json_pretty_text(const OrderedJson& value) {
  std::string out;
  print(value, 0, out);
  return out;
}

}  // namespace korvane

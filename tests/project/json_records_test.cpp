// The JSON conventions of the stored records: layout of the written text and
// the refusal texts of the readers, each with its place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "project/stored_records.h"

namespace korvane {
namespace {

// Runs the reader through read_json_text and expects it to fail. It returns the error text, which
// tests compare whole or only in part.
template <class Read>
std::string refusal(std::string_view text, Read read) {
  std::string error;
  auto value = read_json_text(text, read, error);
  EXPECT_FALSE(value.has_value()) << text;
  return error;
}

// Expects the reader to succeed, printing the text and the error if it does not. It returns the
// optional so that callers can check it or dereference it.
template <class Read>
auto accept(std::string_view text, Read read) {
  std::string error;
  auto value = read_json_text(text, read, error);
  EXPECT_TRUE(value.has_value()) << text << " -> " << error;
  return value;
}

// The object form of the same five flags as the array [true, false, false, true, false] in
// AcceptedForms, which must read as an equal Snap.
const char* kSnapObject = R"({"grid":true,"regions":false,"samples":false,"zero":true,"pitch":false})";

// With no key, this gives the default settings unchanged. With a key and no value, the key is
// removed, to test absent keys. Otherwise `with` is parsed as JSON and put in its place, so it
// must be valid JSON; settings_text("selection", "null") writes a null selection.
std::string settings_text(const std::string& replace_key = "", const std::string& with = "") {
  OrderedJson s = settings_json(Settings{});
  if (!replace_key.empty()) {
    if (with.empty())
      s.erase(replace_key);
    else
      s[replace_key] = OrderedJson::parse(with);
  }
  return json_pretty_text(s);
}

TEST(JsonWriter, PrettyLayoutAndNumberForms) {
  OrderedJson o = OrderedJson::object();
  o["b"] = json_f32(120.0f);
  o["a"] = json_f32(0.1f);
  o["nan"] = json_f32(NAN);
  o["inf"] = json_f64(INFINITY);
  o["big"] = json_f64(1e300);
  o["list"] = OrderedJson::array({1, 2});
  o["empty"] = OrderedJson::array();
  o["text"] = std::string("q\"\\\b\t\n\f\r\x01\x1f\x7f\xc3\xa9/\xff", 15);
  EXPECT_EQ(json_pretty_text(o),
            "{\n"
            "  \"b\": 120.0,\n"
            "  \"a\": 0.1,\n"
            "  \"nan\": null,\n"
            "  \"inf\": null,\n"
            "  \"big\": 1e+300,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"text\": \"q\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa9/\xef\xbf\xbd\"\n"
            "}");
}

// Each value must survive write and read exactly and take at most 16 characters, so the writer
// uses the float's shortest form. For example, 0.1f is written as "0.1", not as the double's
// 0.10000000149011612. The list includes the largest finite float and the smallest subnormal.
TEST(JsonWriter, FloatsReadBackAsTheSameValue) {
  for (float v : {0.1f, 1.0f / 3.0f, 123.456f, 3.4028235e38f, 1e-45f, -7.25f}) {
    std::string text = json_pretty_text(json_f32(v));
    std::string error;
    auto back = read_json_text(text, read_json_f32, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, v) << text;
    EXPECT_LE(text.size(), 16u) << text;  // shortest, not the double's 17 digits
  }
}

// write_doc_meta_json puts the record under "meta". Both key lists are checked in the order they
// were written, the NaN bpm must come out as null, and an empty DocMeta must still write its empty
// markers array.
TEST(JsonWriter, MarkerAndDocMetaKeysInTableOrder) {
  DocMeta meta;
  meta.title = "Kick";
  meta.loops = {{1, 2}};
  Marker m;
  m.pos = 5;
  m.bpm = NAN;
  meta.markers = {m};
  OrderedJson o = OrderedJson::object();
  write_doc_meta_json(o, meta);
  std::string keys;
  for (auto it = o["meta"].begin(); it != o["meta"].end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys, "title,comments,filename,rate,depth,tempo,beats,tempo_synced,downbeat,loops,frozen,markers,");
  keys.clear();
  for (auto it = o["meta"]["markers"][0].begin(); it != o["meta"]["markers"][0].end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys, "pos,end,name,info,purpose,trigger_note,bpm,beats_per_bar,ramp,");
  EXPECT_TRUE(o["meta"]["markers"][0]["bpm"].is_null());
  EXPECT_EQ(json_pretty_text(doc_meta_json(DocMeta{})).find("\"markers\": []") != std::string::npos, true);
}

// Fields across nested records and enum variants are set away from their defaults, and the whole
// Settings is compared with ==, so any field the writer or reader drops shows up here.
TEST(JsonRecords, SettingsRoundTrip) {
  Settings s;
  s.bpm = 97.5f;
  s.beats_per_bar = 7;
  s.time_fmt = TimeFormat::Samples;
  s.display = DisplayMode::Dual;
  s.wf_mode = WaveLayout::Overlay;
  s.spec.gradient = SpecGradient::Matrix;
  s.spec.bands = 4096;
  s.snap.zero = true;
  s.rec_mode = RecStartMode::Input;
  s.rec_duration = {RecDurationLimit::Kind::Megabytes, 12.5f};
  s.selection = PositionPair{10, 20};
  s.view_start = 1234.5;
  s.playhead = 0.1;
  auto back = accept(json_pretty_text(settings_json(s)), read_settings_json);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

// An absent beats_per_bar reads as 4, and a selection that is absent or null reads as none. A
// marker object with only four keys leaves the rest none or false. A take entry, read as an array,
// gets no file whether "file" is null or missing.
TEST(JsonRecords, DefaultsOfAbsentKeys) {
  auto s = accept(settings_text("beats_per_bar"), read_settings_json);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->beats_per_bar, 4u);
  EXPECT_FALSE(accept(settings_text("selection"), read_settings_json)->selection);
  EXPECT_FALSE(accept(settings_text("selection", "null"), read_settings_json)->selection);

  auto m = accept(R"({"pos":3,"name":"a","info":"","purpose":"Beat"})", read_marker_record);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pos, 3u);
  EXPECT_FALSE(m->end || m->trigger_note || m->bpm || m->beats_per_bar || m->ramp);
  EXPECT_EQ(m->purpose, MarkerPurpose::Beat);

  auto with_null = accept(R"([{"no":1,"file":null,"meta":)" + json_pretty_text(doc_meta_json({})) + "}]",
                          read_take_entry_json);
  auto without = accept(R"([{"no":1,"meta":)" + json_pretty_text(doc_meta_json({})) + "}]", read_take_entry_json);
  EXPECT_FALSE(with_null->at(0).file);
  EXPECT_FALSE(without->at(0).file);
}

// Enum values are also accepted as single-key objects: {"Dual": null} is a unit variant,
// {"Minutes": 5} carries its amount, and {"Indefinite": null} equals the default limit. An integer
// bpm is accepted as a float.
TEST(JsonRecords, AcceptedForms) {
  EXPECT_EQ(*accept("[true, false, false, true, false]", read_snap_json), *accept(kSnapObject, read_snap_json));
  EXPECT_EQ(accept(settings_text("display", R"({"Dual": null})"), read_settings_json)->display, DisplayMode::Dual);
  EXPECT_EQ(accept(settings_text("rec_duration", R"({"Minutes": 5})"), read_settings_json)->rec_duration,
            (RecDurationLimit{RecDurationLimit::Kind::Minutes, 5.0f}));
  EXPECT_EQ(accept(settings_text("rec_duration", R"({"Indefinite": null})"), read_settings_json)->rec_duration,
            RecDurationLimit{});
  EXPECT_EQ(accept(settings_text("bpm", "120"), read_settings_json)->bpm, 120.0f);
  // Marker array form: the last three values may be left off.
  auto m = accept(R"([7, 9, "r", "i", "CdTrack", 60])", read_marker_record);
  // In the array form, values go by position, so 7 is pos and 9 is end. The left-off ramp reads
  // false.
  EXPECT_EQ(m->end, 9u);
  EXPECT_EQ(m->trigger_note, 60);
  EXPECT_FALSE(m->ramp);
  // Unknown keys are skipped, including "Grid", which differs from "grid" only in case, and the
  // nested value under "x".
  EXPECT_TRUE(accept(R"({"Grid":1,"grid":true,"regions":false,"samples":false,"zero":true,"pitch":false,"x":[[{}]]})",
                     read_snap_json));
  EXPECT_TRUE(accept("  [  ]  ", read_loops_json)->empty());
}

// NaN and infinities are written as null, and null reads back as the field's default: tempo 120,
// beats 0, and no marker bpm. For settings, a Minutes limit with a NaN amount falls back to the
// whole default limit.
TEST(JsonRecords, NonFiniteFloatsWrittenAsNullReadAsDefaults) {
  DocMeta meta;
  meta.tempo = NAN;
  meta.beats = INFINITY;
  Marker m;
  m.bpm = NAN;
  meta.markers = {m};
  std::string text = json_pretty_text(doc_meta_json(meta));
  EXPECT_NE(text.find("\"tempo\": null"), std::string::npos);
  auto back = accept(text, read_doc_meta_json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tempo, 120.0f);
  EXPECT_EQ(back->beats, 0.0f);
  EXPECT_FALSE(back->markers.at(0).bpm);

  Settings s;
  s.bpm = NAN;
  s.view_len = -INFINITY;
  s.rec_duration = {RecDurationLimit::Kind::Minutes, NAN};
  auto sb = accept(json_pretty_text(settings_json(s)), read_settings_json);
  ASSERT_TRUE(sb);
  EXPECT_EQ(sb->bpm, 120.0f);
  EXPECT_EQ(sb->view_len, Settings{}.view_len);
  EXPECT_EQ(sb->rec_duration, RecDurationLimit{});
  // A number past the 32-bit range is no tempo either.
  EXPECT_EQ(accept(settings_text("bpm", "1e39"), read_settings_json)->bpm, 120.0f);
}

// name becomes the test's suffix through the lambda at the end of each instantiation, so it must
// be a unique identifier.
struct RefusalCase {
  const char* name;
  std::string text;
  std::string expected;
};

class SnapRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SnapRefusals, GiveTheTextWithItsPlace) {
  EXPECT_EQ(refusal(GetParam().text, read_snap_json), GetParam().expected);
}

// Columns count bytes up to the fault. "[true,false]" is twelve bytes and is refused at its
// closing bracket, column 12. With six values, the reader stops after five, and the sixth at
// column 28 is trailing. An empty text is at column 0. A byte order mark is not skipped, so the
// first byte is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, SnapRefusals,
    ::testing::Values(
        RefusalCase{"short_array", "[true,false]", "invalid length 2, expected struct Snap with 5 elements at line 1 column 12"},
        RefusalCase{"long_array", "[true,false,true,true,true,false]", "trailing characters at line 1 column 28"},
        RefusalCase{"duplicate", R"({"grid":true,"grid":true})", "duplicate field `grid` at line 1 column 19"},
        RefusalCase{"missing", R"({"grid":true,
"regions":false})",
                    "missing field `samples` at line 2 column 16"},
        RefusalCase{"case_differs", R"({"Grid":true,"regions":false,"samples":false,"zero":true,"pitch":false})",
                    "missing field `grid` at line 1 column 71"},
        RefusalCase{"wrong_type", R"({"grid":1})", "invalid type: integer `1`, expected a boolean at line 1 column 9"},
        RefusalCase{"null_flag", R"({"grid":null})", "invalid type: null, expected a boolean at line 1 column 12"},
        RefusalCase{"string", R"("snap")", "invalid type: string \"snap\", expected struct Snap at line 1 column 6"},
        RefusalCase{"number", "4.0", "invalid type: floating point `4.0`, expected struct Snap at line 1 column 3"},
        RefusalCase{"trailing", R"([true,false,false,true,false] x)", "trailing characters at line 1 column 31"},
        RefusalCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        RefusalCase{"bom", "\xEF\xBB\xBF[]", "expected value at line 1 column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Replaces the value of `key`, which must be present, in a fixed compact DocMeta. The value starts
// after the quotes and colon (key size plus 3) and runs to the next ',' or '}', or, if it opens
// with '[', to the first ']'. That first ']' covers the flat "loops" and "markers" arrays.
// meta_with("rate", "-1") gives ..."rate":-1,...
std::string meta_with(const std::string& key, const std::string& value) {
  std::string text = R"({"title":"t","comments":"","filename":"","rate":44100,"depth":"Int16","tempo":1,)"
                     R"("beats":0,"tempo_synced":false,"loops":[],"frozen":false,"markers":[]})";
  size_t at = text.find("\"" + key + "\":");
  size_t value_at = at + key.size() + 3;
  size_t value_end = text.find_first_of(",}", value_at);
  if (text[value_at] == '[') value_end = text.find(']', value_at) + 1;
  return text.substr(0, value_at) + value + text.substr(value_end);
}

// A refusal of a DocMeta with one value replaced; the fault is placed just
// after the first `anchor` in the text.
struct MetaRefusal {
  const char* name;
  std::string key;
  std::string value;
  std::string message;
  std::string anchor;
};

class MetaRefusals : public ::testing::TestWithParam<MetaRefusal> {};

// The expected column is the byte count up to the end of the anchor's first occurrence. "44100.0"
// replaces rate starting at offset 48, so it is refused at column 55.
TEST_P(MetaRefusals, GiveTheTextWithItsPlace) {
  const MetaRefusal& c = GetParam();
  std::string text = meta_with(c.key, c.value);
  size_t at = text.find(c.anchor);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(refusal(text, read_doc_meta_json),
            c.message + " at line 1 column " + std::to_string(at + c.anchor.size()));
}

// Anchors show where each fault is placed. A wrong depth type is refused at its first byte (the
// digit, the n or the brace). A three-value loop is refused at the third value. A five-value
// marker is refused at its closing bracket. The frozen value injects a second "title" key, which
// is refused at that key's closing quote.
INSTANTIATE_TEST_SUITE_P(
    Texts, MetaRefusals,
    ::testing::Values(
        MetaRefusal{"float_rate", "rate", "44100.0", "invalid type: floating point `44100.0`, expected u32", "44100.0"},
        MetaRefusal{"negative_rate", "rate", "-1", "invalid value: integer `-1`, expected u32", "-1"},
        MetaRefusal{"huge_rate", "rate", "4294967296", "invalid value: integer `4294967296`, expected u32",
                    "4294967296"},
        MetaRefusal{"string_rate", "rate", "\"44100\"", "invalid type: string \"44100\", expected u32", "\"44100\""},
        MetaRefusal{"depth_name", "depth", "\"Float64\"", "unknown variant `Float64`, expected `Int16` or `Float32`",
                    "\"Float64\""},
        MetaRefusal{"depth_number", "depth", "1", "expected value", "\"depth\":1"},
        MetaRefusal{"depth_null", "depth", "null", "expected value", "\"depth\":n"},
        MetaRefusal{"depth_empty_object", "depth", "{}", "expected value", "\"depth\":{"},
        MetaRefusal{"null_tempo_synced", "tempo_synced", "null", "invalid type: null, expected a boolean",
                    "\"tempo_synced\":null"},
        MetaRefusal{"loop_of_one", "loops", "[[5]]", "invalid length 1, expected a tuple of size 2", "[[5]"},
        MetaRefusal{"loop_of_three", "loops", "[[5,6,7]]", "trailing characters", "[[5,6,7"},
        MetaRefusal{"loops_object", "loops", "{}", "invalid type: map, expected a sequence", "\"loops\":{"},
        MetaRefusal{"trigger_note", "markers",
                    R"([{"pos":0,"name":"","info":"","purpose":"Basic","trigger_note":300}])",
                    "invalid value: integer `300`, expected u8", "300"},
        MetaRefusal{"purpose", "markers", R"([{"pos":0,"name":"","info":"","purpose":"Bass"}])",
                    "unknown variant `Bass`, expected one of `Basic`, `Beat`, `Downbeat`, `CdTrack`, `CdIndex`, "
                    "`SingleCycle`",
                    "\"Bass\""},
        MetaRefusal{"marker_short", "markers", R"([[0,null,"","","Basic"]])",
                    "invalid length 5, expected struct Marker with 9 elements", "\"Basic\"]"},
        MetaRefusal{"marker_missing_name", "markers", R"([{"pos":0,"info":"","purpose":"Basic"}])",
                    "missing field `name`", "\"Basic\"}"},
        MetaRefusal{"duplicate_title", "frozen", R"(false,"title":"u")", "duplicate field `title`",
                    "false,\"title\""}),
    [](const auto& info) { return std::string(info.param.name); });

// place cuts the text at " at line ", so only the message is compared, not positions in the pretty
// text. An empty `with` removes playhead. Take entries must be an array, and shared markers take
// null as none.
TEST(JsonRecords, SettingsRefusals) {
  auto place = [](const std::string& s) { return s.substr(0, s.find(" at line ")); };
  EXPECT_EQ(place(refusal(settings_text("rec_mode", R"("Later")"), read_settings_json)),
            "unknown variant `Later`, expected one of `Now`, `OnInput`, `Input`");
  EXPECT_EQ(place(refusal(settings_text("rec_duration", R"("Minutes")"), read_settings_json)),
            "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(place(refusal(settings_text("display", R"({"Dual": 1})"), read_settings_json)),
            "invalid type: integer `1`, expected unit");
  EXPECT_EQ(place(refusal(settings_text("rec_duration", R"({"Minutes": 1, "Megabytes": 2})"), read_settings_json)),
            "expected value");
  EXPECT_EQ(place(refusal(settings_text("snap", "[true,false]"), read_settings_json)),
            "invalid length 2, expected struct Snap with 5 elements");
  EXPECT_EQ(place(refusal(settings_text("spec", "[]"), read_settings_json)),
            "invalid length 0, expected struct SpecSettings with 6 elements");
  EXPECT_EQ(place(refusal(settings_text("view_len", "\"x\""), read_settings_json)),
            "invalid type: string \"x\", expected f64");
  EXPECT_EQ(place(refusal(settings_text("playhead", ""), read_settings_json)), "missing field `playhead`");
  EXPECT_EQ(place(refusal(R"([{"no":1}])", read_take_entry_json)), "missing field `meta`");
  EXPECT_EQ(place(refusal(R"({"no":1})", read_take_entry_json)), "invalid type: map, expected a sequence");
  EXPECT_EQ(place(refusal(R"(5)", read_shared_markers_json)),
            "invalid type: integer `5`, expected struct SharedMarkers");
  EXPECT_TRUE(accept("null", read_shared_markers_json).value() == std::nullopt);
}

TEST(JsonReader, DeepNestingIsRefusedNotFollowed) {
  // skip_value reads any value, and the 0 gives read_json_text something to return.
  auto skip = [](JsonReader& r) {
    r.skip_value();
    return 0;
  };
  std::string deep(200000, '[');
  // The fault is reported at the 129th bracket, not after all 200000.
  EXPECT_EQ(refusal(deep, skip), "recursion limit exceeded at line 1 column 129");
  // Also inside a key the record skips.
  std::string skipped = "{\"x\":" + std::string(100000, '[');
  EXPECT_NE(refusal(skipped, read_snap_json).find("recursion limit exceeded"), std::string::npos);
  // Six levels, as the project file has, are fine.
  std::string six = "[[[[[[]]]]]]";
  std::string error;
  EXPECT_TRUE(read_json_text(six, skip, error)) << error;
}

TEST(JsonReader, SyntaxFaultsCarryTheirPlace) {
  std::string e = refusal("{\"grid\":tru}", read_snap_json);
  EXPECT_NE(e.find(" at line 1 column 12"), std::string::npos) << e;
  e = refusal("[true,\n false,", read_snap_json);
  EXPECT_NE(e.find(" at line 2 column 7"), std::string::npos) << e;
  e = refusal("{\"grid\":\"\xff\"}", read_snap_json);
  EXPECT_NE(e.find("UTF-8"), std::string::npos) << e;
}

}  // namespace
}  // namespace korvane

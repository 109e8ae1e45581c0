/*
 * Tests prefs_to_json and parse_prefs on their own: golden texts for a fresh and a changed window,
 * route fallback on small devices, accepted and refused inputs, a round trip, and the latency key.
 * prefs_to_json renders an AppState, or a WindowPrefs with an AudioEngine, as indented JSON in a
 * fixed key order. parse_prefs returns a Result<Prefs> whose fields are optional and set only
 * where the text gave them.
 */
#include "prefs/prefs_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "prefs_fixture.h"

namespace korvane {
namespace {

// The golden text of a new window: two-space indents, fixed key order, no final newline; route 1
// means channels 0 and 1.
constexpr const char* kFreshText = R"({
  "tape_effect": true,
  "check_updates": true,
  "last_update_check": 0,
  "input_device": null,
  "output_device": null,
  "output_none": false,
  "output_route": 1,
  "input_route": 1,
  "preroll_value": 1.0,
  "preroll_unit": "Bars",
  "postroll_same": true,
  "postroll_value": 1.0,
  "postroll_unit": "Bars",
  "record_mono": false,
  "latency_ms": {},
  "audio_system": null,
  "snap": {
    "grid": false,
    "regions": false,
    "samples": false,
    "zero": false,
    "pitch": false
  }
})";

TEST(PrefsText, FreshWindowGolden) {
  AppState app;
  EXPECT_EQ(prefs_to_json(app), kFreshText);
}

TEST(PrefsText, ChangedValuesGolden) {
  WindowPrefs w;
  w.tape_effect = false;
  w.last_update_check = 1'700'000'000;
  w.input_device = "Mic \"1\"";
  w.preroll_value = 0.5;
  w.preroll_unit = RollUnit::Seconds;
  w.postroll_same = false;
  w.postroll_value = NAN;
  w.postroll_unit = RollUnit::Samples;
  w.record_mono = true;
  // Keys are written in byte order, so "B|w" precedes "a|z" and the UTF-8 "Ä|y" comes last;
  // infinity, like the NaN postroll, is written as null.
  w.latency_by_device = {{"b|x", -0.1f}, {"\xc3\x84|y", 12.5f}, {"a|z", 200.0f}, {"B|w", INFINITY}};
  w.snap.grid = w.snap.pitch = true;
  AudioEngine engine;
  engine.output_device = "Speakers";
  engine.output_route->store(3);  // channels 1 and 2 of a 4-channel output
  engine.output_channels = 4;
  engine.input_first_channel = 1;
  engine.input_channel_count = 1;
  engine.input_device_channels = 1;  // too few for the selection: channel 0 alone
  // Whole numbers keep a ".0", and input route 2 (channel 1 alone) falls back to 0 on a
  // one-channel input.
  EXPECT_EQ(prefs_to_json(w, engine), R"({
  "tape_effect": false,
  "check_updates": true,
  "last_update_check": 1700000000,
  "input_device": "Mic \"1\"",
  "output_device": "Speakers",
  "output_none": false,
  "output_route": 3,
  "input_route": 0,
  "preroll_value": 0.5,
  "preroll_unit": "Seconds",
  "postroll_same": false,
  "postroll_value": null,
  "postroll_unit": "Samples",
  "record_mono": true,
  "latency_ms": {
    "B|w": null,
    "a|z": 200.0,
    "b|x": -0.1,
    "Ä|y": 12.5
  },
  "audio_system": null,
  "snap": {
    "grid": true,
    "regions": false,
    "samples": false,
    "zero": false,
    "pitch": true
  }
})");
}

TEST(PrefsText, RoutesFallBackWhenTheDeviceIsTooSmall) {
  struct Case {
    uint64_t route, output_channels, saved;
  } cases[] = {{3, 4, 3}, {3, 2, 1}, {5, 4, 5}, {7, 4, 1}, {1, 1, 0}, {0, 0, 0}, {UINT64_MAX, 8, 1}, {2, 2, 2}};
  WindowPrefs w;
  for (const Case& c : cases) {
    AudioEngine engine;
    engine.output_route->store(c.route);
    engine.output_channels = c.output_channels;
    std::string text = prefs_to_json(w, engine);
    EXPECT_NE(text.find("\"output_route\": " + std::to_string(c.saved) + ",\n"), std::string::npos)
        << c.route << " on " << c.output_channels;
  }
  AudioEngine off;
  off.output_off = true;
  off.output_device = "Speakers";
  std::string text = prefs_to_json(w, off);
  // Output off writes the device as null even when one is named.
  EXPECT_NE(text.find("\"output_device\": null,\n  \"output_none\": true"), std::string::npos);
}

TEST(PrefsParse, AcceptedForms) {
  Result<Prefs> full = parse_prefs(kFreshText);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->preroll_unit, RollUnit::Bars);
  EXPECT_EQ(full->latency_ms, (std::map<std::string, float>{}));
  EXPECT_FALSE(full->input_device);
  EXPECT_FALSE(full->preroll_bars);

  // Leading whitespace is allowed, and an empty object leaves every field unset.
  Result<Prefs> empty = parse_prefs(" \n{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->tape_effect);
  EXPECT_FALSE(empty->snap);

  // The array form in declared order (preroll_bars ninth), shorter than 18.
  Result<Prefs> array = parse_prefs(R"([false, null, 5, "Mic", null, true, 3, 5, 12, 2.5, "Beats"])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->tape_effect, false);
  EXPECT_FALSE(array->check_updates);
  EXPECT_EQ(array->last_update_check, 5u);
  EXPECT_EQ(array->input_device, "Mic");
  EXPECT_EQ(array->output_none, true);
  EXPECT_EQ(array->input_route, 5u);
  EXPECT_EQ(array->preroll_bars, 12u);
  EXPECT_EQ(array->preroll_value, 2.5);
  EXPECT_EQ(array->preroll_unit, RollUnit::Beats);
  EXPECT_FALSE(array->postroll_same);
  EXPECT_FALSE(array->snap);

  // Unknown keys are skipped with their nested values, a unit may come as an object keyed by its
  // name, and snap may be an array of five.
  Result<Prefs> odd = parse_prefs(R"({"later_key": {"x": [1, 2]}, "preroll_unit": {"Seconds": null},
      "audio_system": "ASIO", "latency_ms": {"k": 1, "k": 2, "big": 1e40},
      "snap": [true, false, true, false, true], "preroll_value": 7})");
  ASSERT_TRUE(odd.ok()) << odd.error();
  EXPECT_EQ(odd->preroll_unit, RollUnit::Seconds);
  EXPECT_EQ(odd->preroll_value, 7.0);
  EXPECT_EQ(odd->audio_system, "ASIO");
  EXPECT_EQ(odd->latency_ms->at("k"), 2.0f);  // the later value counts
  // 1e40 is out of float range and parses as infinity.
  EXPECT_TRUE(std::isinf(odd->latency_ms->at("big")));
  EXPECT_EQ(odd->snap, (Snap{true, false, true, false, true}));
}

TEST(PrefsParse, RefusedRecords) {
  // Refused: a duplicate top-level key, a unit name in other case, negative or fractional
  // integers, null or array latencies, values of the wrong type, preroll_bars of 2^32, a partial
  // snap, trailing text, a bare string, an array of 19 entries, unclosed and empty text.
  const char* refused[] = {
      R"({"tape_effect": true, "tape_effect": false})",
      R"({"preroll_unit": "bars"})",
      R"({"output_route": -1})",
      R"({"last_update_check": 1.5})",
      R"({"latency_ms": {"k": null}})",
      R"({"latency_ms": [1]})",
      R"({"tape_effect": 1})",
      R"({"preroll_bars": 4294967296})",
      R"({"input_device": 3})",
      R"({"preroll_value": "1"})",
      R"({"snap": {"grid": true}})",
      R"({"snap": [true, false]})",
      R"({} x)",
      R"("prefs")",
      R"([true, true, 0, null, null, false, 1, 1, null, 1.0, "Bars", true, 1.0, "Bars", false, {}, null, null, 1])",
      R"({"tape_effect": true)",
      "",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_prefs(text).ok()) << text;
}

TEST(PrefsText, ReadsBackWhatItWrites) {
  AppState app;
  app.tape_effect = false;
  // 1e-7 must come back as exactly the same double.
  app.postroll_value = 1e-7;
  app.preroll_unit = RollUnit::Samples;
  app.latency_by_device = {{"k", 0.1f}};
  app.snap.zero = true;
  std::string text = prefs_to_json(app);
  Result<Prefs> back = parse_prefs(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->tape_effect, false);
  EXPECT_EQ(back->postroll_value, 1e-7);
  EXPECT_EQ(back->preroll_unit, RollUnit::Samples);
  EXPECT_EQ(back->latency_ms, app.latency_by_device);
  EXPECT_EQ(back->snap, app.snap);
}

using LatencyKey = PrefsFixture;

TEST_F(LatencyKey, NamesTheHostDevicesAndBuffer) {
  // The key is host|input|output|buffer, with "default" for a device not chosen.
  EXPECT_EQ(latency_key(std::nullopt, app->engine), "PulseAudio|default|default|128");
  set_output_device_choice(app->engine, OutputDeviceChoice::device("Interface"));
  app->engine.requested_buffer = 256;
  EXPECT_EQ(latency_key(std::string("Mic"), app->engine), "PulseAudio|Mic|Interface|256");
  set_output_device_choice(app->engine, OutputDeviceChoice::no_output());
  // No output writes "none"; the buffer of 256 set before stays.
  EXPECT_EQ(latency_key(std::nullopt, app->engine), "PulseAudio|default|none|256");
}

}  // namespace
}  // namespace korvane

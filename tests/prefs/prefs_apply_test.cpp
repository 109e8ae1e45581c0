/*
 * Tests how channel route lists and codes are built, how load_prefs applies a settings text to an
 * AppState, and how save_prefs_if_changed writes it back. After each load, last_prefs_text holds
 * the text prefs_to_json would make, and a save writes only when that text differs. A failed write
 * leaves it unchanged so the next call tries again. A text that fails to parse changes nothing,
 * and a damaged file ends up as settings.json.bak.
 */
#include "prefs/prefs_apply.h"

#include <gtest/gtest.h>

#include <cmath>

#include "prefs_fixture.h"

namespace korvane {
namespace {

TEST(ChannelRouteChoices, PairsThenSingles) {
  using R = ChannelRoute;
  struct Case {
    uint64_t n;
    std::vector<R> routes;
  } cases[] = {
      {0, {}},
      {1, {R{0, 1}}},
      {2, {R{0, 2}, R{0, 1}, R{1, 1}}},
      {3, {R{0, 2}, R{0, 1}, R{1, 1}, R{2, 1}}},
      {4, {R{0, 2}, R{2, 2}, R{0, 1}, R{1, 1}, R{2, 1}, R{3, 1}}},
  };
  // Pairs come first, at even starts where both channels fit, then one single per channel: 3
  // channels give only the (0,2) pair, since (2,2) needs a fourth, and 0 channels give nothing.
  for (const Case& c : cases) EXPECT_EQ(channel_route_choices(c.n), c.routes) << c.n;
}

TEST(RouteCode, BothWays) {
  // The code is twice the first channel plus one for a pair: {0,1} → 0, {0,2} → 1, {1,1} → 2,
  // {2,2} → 2·2+1 = 5.
  EXPECT_EQ(route_code({0, 1}), 0u);
  EXPECT_EQ(route_code({0, 2}), 1u);
  EXPECT_EQ(route_code({2, 2}), 5u);
  EXPECT_EQ(route_from_code(5), (ChannelRoute{2, 2}));
  EXPECT_EQ(route_from_code(2), (ChannelRoute{1, 1}));
}

using LoadPrefs = PrefsFixture;

TEST_F(LoadPrefs, RollLengthsAreClampedPerUnit) {
  struct Case {
    const char* text;
    double value;
    RollUnit unit;
  } cases[] = {
      {R"({"preroll_value": 100, "preroll_unit": "Seconds"})", 60.0, RollUnit::Seconds},
      {R"({"preroll_value": -3, "preroll_unit": "Beats"})", 0.0, RollUnit::Beats},
      {R"({"preroll_value": 5000, "preroll_unit": "Bars"})", 16.0, RollUnit::Bars},
      {R"({"preroll_value": 2e7, "preroll_unit": "Samples"})", 10'000'000.0, RollUnit::Samples},
      {R"({"preroll_value": 1e999, "preroll_unit": "Beats"})", 1.0, RollUnit::Bars},  // refused: no double
      {R"({"preroll_value": 3})", 1.0, RollUnit::Bars},  // one of the pair: nothing
      {R"({"preroll_unit": "Beats"})", 1.0, RollUnit::Bars},
      {R"({"preroll_bars": 12})", 8.0, RollUnit::Bars},
      {R"({"preroll_bars": 3, "preroll_value": 2, "preroll_unit": "Beats"})", 2.0, RollUnit::Beats},
  };
  // Units clamp differently: Seconds to 60, Bars to 16, Samples to 10,000,000, Beats below zero to
  // 0. 1e999 overflows a double, so the whole text is refused and the defaults 1.0 Bars stay. A
  // value without its unit, or the reverse, takes neither. The older preroll_bars clamps to 8 and
  // gives way when value and unit are both given.
  for (const Case& c : cases) {
    app = std::make_unique<AppState>();
    load(c.text);
    EXPECT_EQ(app->preroll_value, c.value) << c.text;
    EXPECT_EQ(app->preroll_unit, c.unit) << c.text;
    // preroll_bars is read but never written back.
    EXPECT_FALSE(prefs_to_json(*app).find("preroll_bars") != std::string::npos);
  }
  app = std::make_unique<AppState>();
  load(R"({"postroll_same": false, "postroll_value": 70, "postroll_unit": "Beats"})");
  EXPECT_FALSE(app->postroll_same);
  // 70 beats clamp to 64 for the postroll.
  EXPECT_EQ(app->postroll_value, 64.0);
  EXPECT_EQ(app->postroll_unit, RollUnit::Beats);
}

TEST_F(LoadPrefs, LatencyMapIsReplacedAndClamped) {
  app->latency_by_device = {{"old", 5.0f}};
  load(R"({"latency_ms": {"a": 350, "b": -1000, "c": 1e40, "d": 3.5}})");
  // The old entry is dropped, values clamp to ±200 ms, and 1e40, which parses as infinity, is left
  // out.
  EXPECT_EQ(app->latency_by_device, (std::map<std::string, float>{{"a", 200.0f}, {"b", -200.0f}, {"d", 3.5f}}));
}

// A file of 250,000 latencies (6.4 MB) loads, and its text is made again,
// in time linear in its entries: a quadratic making of the text took
// minutes, far past the test's time-out.
TEST_F(LoadPrefs, AQuarterMillionLatenciesLoadAndAreWrittenBack) {
  constexpr size_t kEntries = 250'000;
  std::string text = R"({"latency_ms": {)";
  std::map<std::string, float> expected;
  for (size_t i = 0; i < kEntries; ++i) {
    const std::string key = "PulseAudio|input " + std::to_string(i) + "|default|128";
    // A comma before every key but the first keeps the object valid JSON.
    text += (i ? ", \"" : "\"") + key + "\": 1.5";
    expected[key] = 1.5f;
  }
  text += "}}";
  ASSERT_GT(text.size(), size_t{6'000'000});
  load(text);
  EXPECT_EQ(app->latency_by_device, expected);
  // The written text must parse back to the same quarter-million entries.
  Result<Prefs> back = parse_prefs(app->last_prefs_text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->latency_ms, expected);
}

TEST_F(LoadPrefs, SwitchesAndSnap) {
  load(R"({"tape_effect": false, "check_updates": false, "last_update_check": 99, "record_mono": true,
           "snap": {"pitch": true, "zero": false, "samples": true, "regions": false, "grid": true}})");
  EXPECT_FALSE(app->tape_effect);
  EXPECT_FALSE(app->check_updates);
  EXPECT_EQ(app->last_update_check, 99u);
  EXPECT_TRUE(app->record_mono);
  EXPECT_EQ(app->snap, (Snap{true, false, true, false, true}));
  // The recorded text equals a fresh render, so nothing is saved until a value changes.
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
}

TEST_F(LoadPrefs, DevicesAreTakenOnlyWhenPresent) {
  load(R"({"input_device": "Mic", "output_device": "Interface", "input_route": 5, "output_route": 7})");
  EXPECT_EQ(app->input_device, "Mic");
  EXPECT_EQ(app->engine.output_device, "Interface");
  ASSERT_NE(sys->stream(StreamDirection::Output), nullptr);
  EXPECT_EQ(sys->stream(StreamDirection::Output)->device(), "Interface");
  // Input route 5 decodes to first channel 2 and two channels.
  EXPECT_EQ(app->engine.input_first_channel, 2u);
  EXPECT_EQ(app->engine.input_channel_count, 2u);
  // 7 is 2·3+1, channels 3 and 4.
  EXPECT_EQ(app->engine.output_route->load(), 7u);  // stored unchanged
  EXPECT_EQ(sys->stream(StreamDirection::Input), nullptr);  // no input is opened here

  app = std::make_unique<AppState>();
  open_output_stream(app->engine);
  app->input_device_names = list_input_device_names();
  // Names not among the listed devices are not taken, and the open output stays on its device.
  load(R"({"input_device": "Gone", "output_device": "Unplugged"})");
  EXPECT_FALSE(app->input_device);
  EXPECT_FALSE(app->engine.output_device);
  EXPECT_EQ(sys->stream(StreamDirection::Output)->device(), "Speakers");
}

TEST_F(LoadPrefs, SavedRouteFallsBackOnASmallerOutput) {
  load(R"({"output_device": "Mono out", "output_route": 5})");
  EXPECT_EQ(app->engine.output_device, "Mono out");
  EXPECT_EQ(app->engine.output_route->load(), 5u);
  // Route 5 ({2,2}) does not fit this output, so the engine keeps 5 but the written text falls
  // back to 0, a single first channel.
  EXPECT_NE(app->last_prefs_text.find("\"output_route\": 0,"), std::string::npos);
}

TEST_F(LoadPrefs, OutputNoneWins) {
  // output_none wins over a named device: no output stream opens and the text writes the device as
  // null.
  load(R"({"output_none": true, "output_device": "Interface"})");
  EXPECT_TRUE(app->engine.output_off);
  EXPECT_EQ(sys->stream(StreamDirection::Output), nullptr);
  EXPECT_NE(app->last_prefs_text.find("\"output_device\": null,\n  \"output_none\": true"), std::string::npos);
}

TEST_F(LoadPrefs, AsioOnlyForTheExactText) {
  // Only the exact lower-case text selects it; "ASIO" parses but is not applied.
  load(R"({"audio_system": "ASIO"})");
  EXPECT_FALSE(is_asio_selected());
  load(R"({"audio_system": "asio"})");
  EXPECT_TRUE(is_asio_selected());
  EXPECT_FALSE(app->input_device);  // the pro host has no driver to share
  EXPECT_NE(app->last_prefs_text.find("\"audio_system\": \"asio\""), std::string::npos);
}

TEST_F(LoadPrefs, NothingAppliedFromAFileThatDoesNotParse) {
  app->preroll_value = 3.0;
  // A negative output_route refuses the whole text, so the valid tape_effect and preroll values
  // are not applied either.
  load(R"({"tape_effect": false, "preroll_value": 4, "preroll_unit": "Bars", "output_route": -1})");
  EXPECT_TRUE(app->tape_effect);
  EXPECT_EQ(app->preroll_value, 3.0);
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
}

TEST_F(LoadPrefs, MissingFileOrLocationKeepsCreationValues) {
  // Neither a missing file nor no location leaves last_prefs_text empty; it is set to the text of
  // the creation values.
  load_prefs(*app, dir / "none" / "settings.json");
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
  app->last_prefs_text.clear();
  load_prefs(*app, std::nullopt);
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
}

// A damaged file is kept as settings.json.bak before the window's own text
// could replace it.
TEST_F(LoadPrefs, DamagedFileIsKeptAside) {
  // One text is cut short, the other holds a byte not valid in UTF-8; both count as damaged.
  for (std::string damaged : {std::string("{\"tape_effect\": fal"), std::string("{\"input_device\": \"\xff\"}")}) {
    // The previous pass's .bak is removed, so each pass checks its own.
    std::filesystem::remove(file.string() + ".bak");
    load(damaged);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(read_file(file.string() + ".bak"), damaged);
    app->tape_effect = !app->tape_effect;
    // A later save writes the new text but leaves the .bak as it was.
    save_prefs_if_changed(*app, file);
    EXPECT_EQ(read_file(file), app->last_prefs_text);
    EXPECT_EQ(read_file(file.string() + ".bak"), damaged);
  }
}

TEST_F(LoadPrefs, UnreadablePathIsLeftAlone) {
  // A folder in the file's place is neither replaced nor moved aside.
  std::filesystem::create_directories(file);  // a folder where the file should be
  load_prefs(*app, file);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".bak"));
}

using SavePrefs = PrefsFixture;

TEST_F(SavePrefs, WritesOnlyWhenTheTextChanges) {
  // Loading a missing file and saving at once writes nothing, not even the folder.
  load_prefs(*app, file);
  save_prefs_if_changed(*app, file);
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));  // nothing changed: nothing written

  app->record_mono = true;
  save_prefs_if_changed(*app, file);
  EXPECT_EQ(read_file(file), prefs_to_json(*app));
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
  // Written beside and renamed: only the file remains in its folder.
  size_t entries = 0;
  // Any other entry, such as a leftover temp file, adds 100, so only the file alone gives 1.
  for (auto& e : std::filesystem::directory_iterator(file.parent_path())) entries += e.path() == file ? 1 : 100;
  EXPECT_EQ(entries, 1u);

  // A second window reads the saved file back to the same text.
  AppState second;
  load_prefs(second, file);
  EXPECT_TRUE(second.record_mono);
  EXPECT_EQ(second.last_prefs_text, app->last_prefs_text);
}

TEST_F(SavePrefs, FailedWriteIsTriedAgain) {
  load_prefs(*app, file);
  write_file(dir / "blocker", "");
  const std::filesystem::path blocked = dir / "blocker" / "settings.json";  // its folder is a file
  app->tape_effect = false;
  const std::string before = app->last_prefs_text;
  save_prefs_if_changed(*app, blocked);
  // The failure leaves last_prefs_text as before, so the next call tries again.
  EXPECT_EQ(app->last_prefs_text, before);  // not counted as saved

  std::filesystem::remove(dir / "blocker");
  // With the blocker gone, the save makes the folder and writes.
  save_prefs_if_changed(*app, blocked);
  EXPECT_EQ(read_file(blocked), prefs_to_json(*app));
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
}

TEST_F(SavePrefs, NoLocationCountsAsSettled) {
  app->tape_effect = false;
  // With no location, the text is recorded as saved, so later calls do not keep trying.
  save_prefs_if_changed(*app, std::nullopt);
  EXPECT_EQ(app->last_prefs_text, prefs_to_json(*app));
}

}  // namespace
}  // namespace korvane

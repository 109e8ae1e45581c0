#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "takes/shared_markers.h"
#include "takes/take_export.h"
#include "takes/take_overview.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

Marker at(uint64_t pos, std::optional<uint64_t> end = std::nullopt, std::string name = {}) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.name = std::move(name);
  return m;
}

TEST(TakeOverview, MeanOfChannelsOverBucketsStartingAtZero) {
  EXPECT_TRUE(take_overview({}).empty());
  EXPECT_TRUE(take_overview({{}}).empty());
  // Shorter than the bucket count: every bucket reads at least one sample.
  const TakeOverview short_one = take_overview({{0.5f, -1.0f}, {0.5f, NAN}});
  ASSERT_EQ(short_one.size(), 1024u);
  EXPECT_EQ(short_one[0], (OverviewPair{0.0f, 0.5f}));
  EXPECT_EQ(short_one[511], (OverviewPair{0.0f, 0.5f}));
  EXPECT_EQ(short_one[1023], (OverviewPair{0.0f, 0.0f}));  // NaN skipped
  // A long take reads every s-th sample of a bucket: an odd peak between
  // the reads is not seen.
  std::vector<float> ch(1024 * 1024, -0.25f);
  ch[1] = 0.9f;
  ch[1024] = 0.75f;
  const TakeOverview long_one = take_overview({ch});
  EXPECT_EQ(long_one[0], (OverviewPair{-0.25f, 0.0f}));
  EXPECT_EQ(long_one[1], (OverviewPair{-0.25f, 0.75f}));
}

TEST(SharedMarkers, PlainMarkersMoveByTime) {
  const std::vector<Marker> own = {at(5), at(10, 20, "region"), at(30, 30, "empty region"), at(100'000)};
  const auto plain = plain_markers_of(own);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[1].name, "empty region");

  // One second at 48 kHz is one second at 44.1 kHz; one past the bound goes.
  const auto moved = rescale_plain_markers({at(48'000), at(96'000), at(24'000, 24'000)}, 48'000, 88'200, 44'100);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].pos, 44'100u);
  EXPECT_EQ(moved[1].pos, 22'050u);
  EXPECT_EQ(moved[1].end, 22'050u);
  // A rate of 0 counts as 1.
  EXPECT_EQ(rescale_plain_markers({at(3)}, 0, 1000, 2)[0].pos, 6u);

  const auto merged = merge_shared_markers({at(48'000, std::nullopt, "shared")}, 48'000, 90'000, 44'100,
                                           {at(7, std::nullopt, "own plain"), at(50'000, 60'000, "own region"),
                                            at(1, 2, "early region")});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].name, "early region");
  EXPECT_EQ(merged[1].name, "shared");
  EXPECT_EQ(merged[1].pos, 44'100u);
  EXPECT_EQ(merged[2].name, "own region");
}

TEST(SharedMarkers, SameEntriesInAnyOrderAndTheSameEntryAfterAChange) {
  const Marker a = at(5), b = at(10, 20, "region"), c = at(5, std::nullopt, "other");
  EXPECT_TRUE(same_entries({a, b, c}, {b, c, a}));
  EXPECT_TRUE(same_entries({a, a, b}, {a, b, a}));
  EXPECT_FALSE(same_entries({a, a, b}, {a, b, b}));
  EXPECT_FALSE(same_entries({a, b}, {a, b, c}));
  Marker nan_tempo = a;
  nan_tempo.bpm = std::nanf("");
  EXPECT_FALSE(same_entries({nan_tempo, b}, {b, nan_tempo}));  // a NaN never matches, in any order

  // The second of two alike entries stays the second; a lost entry has no place.
  const std::vector<Marker> before = {b, a, a, c};
  const std::vector<Marker> after = {a, c, b, a};
  EXPECT_EQ(same_entry_in(before, 0, after), 2u);
  EXPECT_EQ(same_entry_in(before, 1, after), 0u);
  EXPECT_EQ(same_entry_in(before, 2, after), 3u);
  EXPECT_EQ(same_entry_in(before, 3, after), 1u);
  EXPECT_EQ(same_entry_in(before, 2, {a, b, c}), std::nullopt);
  EXPECT_EQ(same_entry_in(before, 4, after), std::nullopt);
}

TEST(TakeExport, NamesAndNeverReplaces) {
  EXPECT_EQ(take_file_name("  ", 1, 1), "Untitled - Take 1.wav");
  EXPECT_EQ(take_file_name(" Song/1 ", 3, 2), "Song_1 - Take 3 (2).wav");
  // A name of 500 Thai letters (1,500 bytes) fits a file name's 255 bytes.
  std::string thai;
  for (int i = 0; i < 500; ++i) thai += "ท";
  const std::string name = take_file_name(thai, 4, 2);
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(" - Take 4 (2).wav"));
  EXPECT_EQ(name.substr(0, 3), "ท");

  char tmpl[] = "/tmp/korvane-takes-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const fs::path dir = tmpl;
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->title = "";
  doc->channels = {{0.5f, -0.5f}};
  auto empty = std::make_shared<SampleDoc>(new_sample_doc());
  // A file already there under the first name is left alone.
  std::ofstream(dir / "Untitled - Take 1.wav") << "mine";
  const TakeExportResult r = export_takes_to_folder({{1, doc}, {2, empty}}, dir);
  EXPECT_EQ(r.written, 1u);
  EXPECT_FALSE(r.failure);
  EXPECT_TRUE(fs::exists(dir / "Untitled - Take 1 (2).wav"));
  EXPECT_FALSE(fs::exists(dir / "Untitled - Take 2.wav"));
  std::ifstream mine(dir / "Untitled - Take 1.wav");
  std::string text;
  mine >> text;
  EXPECT_EQ(text, "mine");

  const TakeExportResult bad = export_takes_to_folder({{4, doc}}, dir / "missing");
  ASSERT_TRUE(bad.failure);
  EXPECT_EQ(bad.failure->first, 4u);
  fs::remove_all(dir);
}

// Takes titled as long as a file name may be, in any script, are all
// written under their shortened names.
TEST(TakeExport, LongTitlesInAnyScriptAreAllWritten) {
  char tmpl[] = "/tmp/korvane-takes-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const fs::path dir = tmpl;
  std::vector<TakeToExport> takes;
  uint32_t number = 0;
  for (std::string_view letter : {"ท", "क", "x"}) {
    for (size_t bytes : {240u, 247u, 253u, 255u, 1500u}) {
      auto doc = std::make_shared<SampleDoc>(new_sample_doc());
      while (doc->title.size() + letter.size() <= bytes) doc->title += letter;
      doc->channels = {{0.5f, -0.5f}};
      takes.push_back({++number, doc});
    }
  }
  const TakeExportResult r = export_takes_to_folder(takes, dir);
  EXPECT_FALSE(r.failure) << r.failure->second;
  EXPECT_EQ(r.written, takes.size());
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_LE(e.path().filename().string().size(), 255u);
    ++files;
  }
  EXPECT_EQ(files, takes.size());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane

#include "ui/waveform_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "doc/numeric.h"
#include "app/early_start.h"
#include "io/wav_writer.h"
#include "platform/fake_shell.h"
#include "recording_painter.h"
#include "ui/peak_summary.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

// The peaks straight from the samples, column by column, as the lanes are
// defined: no summaries, no cache.
std::vector<PeakLane> direct_scan(const SampleDoc& doc, WaveLayout layout, double start, double len, uint64_t w) {
  std::vector<PeakLane> out;
  for (const auto& lane : lane_channels(layout, doc.channels.size())) {
    PeakLane peaks(w);
    for (uint64_t i = 0; i < w; ++i) {
      uint64_t lo = trunc_to_u64(static_cast<double>(i) * len / static_cast<double>(w) + start);
      uint64_t hi = trunc_to_u64(static_cast<double>(i + 1) * len / static_cast<double>(w) + start);
      hi = std::min(std::max(hi, lo + 1), doc.length());
      if (lo >= hi) continue;
      float mn = 1.0f, mx = -1.0f;
      for (uint64_t s = lo; s < hi; ++s) {
        float v = 0.0f;
        for (size_t c : lane) v += doc.channels[c][s];
        v /= static_cast<float>(lane.size());
        if (std::isnan(v)) continue;
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
      peaks[i] = {mn, mx};
    }
    out.push_back(std::move(peaks));
  }
  return out;
}

// Noise with loud bursts, clipped runs, a silent stretch and a few NaNs, so
// that summaries of different blocks disagree.
DocPtr noisy_doc(size_t channels, uint64_t length, uint32_t seed) {
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  for (size_t c = 0; c < channels; ++c) {
    std::vector<float> ch(length);
    for (uint64_t s = 0; s < length; ++s) {
      float env = (s / 5000) % 7 == 3 ? 4.0f : 1.0f;
      ch[s] = noise(rng) * env + 0.1f * static_cast<float>(c);
    }
    for (uint64_t s = length / 3; s < length / 3 + 900 && s < length; ++s) ch[s] = 0.0f;
    for (uint64_t s = length / 2; s < length / 2 + 300 && s < length; ++s) ch[s] = 1.5f;
    for (uint64_t s = 7; s < length; s += 10007) ch[s] = std::numeric_limits<float>::quiet_NaN();
    doc->channels.push_back(std::move(ch));
  }
  return doc;
}

const WaveLayout kLayouts[] = {WaveLayout::Stacked, WaveLayout::Mono,  WaveLayout::Superimposed,
                               WaveLayout::Left,    WaveLayout::Right, WaveLayout::Overlay};

TEST(PeakCache, ColumnsEqualDirectScanForEveryLayoutAndZoom) {
  const uint64_t length = 400'000;
  for (size_t channels : {1u, 2u, 6u}) {
    AppState app;
    app.doc = noisy_doc(channels, length, static_cast<uint32_t>(channels));
    // Whole file (summaries get built), ever closer, past the end, before
    // the start, and below 0.1 samples per point (dot mode).
    struct View {
      double start, len;
      uint64_t columns;
    } views[] = {{0, 400'000, 1100},  {0, 400'000, 997},   {1234.5, 123'456.7, 1100}, {99'999.9, 5003.3, 640},
                 {200'000, 1100, 1100}, {200'000.25, 333.3, 1000}, {150'000.7, 90.5, 1100}, {399'000, 5000, 800},
                 {500'000, 1000, 50},  {-300.0, 2000.0, 100}, {0, 400'000, 0},          {3.3, 7.9, 3},
                 {0, 400'000, 7},      {12'345.6, 300'000, 13}};
    for (WaveLayout layout : kLayouts) {
      app.wf_mode = layout;
      for (const View& v : views) {
        app.view_start = v.start;
        app.view_len = v.len;
        const auto& got = refresh_peak_cache(app, v.columns);
        auto want = direct_scan(*app.doc, layout, v.start, v.len, v.columns);
        ASSERT_EQ(got, want) << "channels " << channels << " layout " << int(layout) << " view " << v.start << "+"
                             << v.len << " / " << v.columns;
      }
    }
    ASSERT_TRUE(app.peak_cache.summaries);
  }
}

TEST(PeakCache, SummariesFollowARecordingOrAPunchInWithoutBeingMadeAgain) {
  AppState app;
  app.doc = noisy_doc(2, 70'000, 5);
  const DocPtr more = noisy_doc(2, 400'000, 6);
  app.view_start = 0;
  for (WaveLayout layout : {WaveLayout::Stacked, WaveLayout::Mono}) {
    app.wf_mode = layout;
    app.view_len = static_cast<double>(app.doc->length());
    refresh_peak_cache(app, 1100);
    const PeakSummaries* made = app.peak_cache.summaries.get();
    ASSERT_TRUE(made);
    // Appends of uneven sizes, the last one past a new level of the
    // pyramid, a ring that overwrites from a position inside the audio, and
    // punch-ins that say where their stretch ends: inside the audio, and
    // past its end.
    struct Step {
      uint64_t overwrite_at;  // the length for a plain append
      uint64_t count;
      bool punched = false;
    };
    for (const Step st : {Step{UINT64_MAX, 1}, Step{UINT64_MAX, 63}, Step{UINT64_MAX, 5000},
                          Step{UINT64_MAX, 300'000}, Step{12'345, 40'000}, Step{0, 100}, Step{30'003, 2'000, true},
                          Step{0, 70, true}, Step{375'000, 1'000, true}}) {
      SampleDoc& doc = make_doc_unique(app.doc);
      const uint64_t at = std::min(st.overwrite_at, doc.length());
      for (size_t c = 0; c < 2; ++c) {
        auto& ch = doc.channels.write(c);
        if (ch.size() < at + st.count) ch.resize(at + st.count);
        std::copy_n(more->channels[c].begin() + static_cast<ptrdiff_t>(at % 1000), st.count,
                    ch.begin() + static_cast<ptrdiff_t>(at));
      }
      const uint64_t old = doc.audio_generation;
      stamp_audio_change(doc);
      note_audio_change(app.peak_cache.change, old, doc.audio_generation, at,
                        st.punched ? at + st.count : UINT64_MAX);
      app.view_len = static_cast<double>(doc.length());
      ASSERT_EQ(refresh_peak_cache(app, 1100), direct_scan(doc, layout, 0, app.view_len, 1100)) << at;
      EXPECT_EQ(app.peak_cache.summaries.get(), made);
      EXPECT_EQ(made->builds, layout == WaveLayout::Mono ? 1u : 2u);
      EXPECT_EQ(app.peak_cache.summaries->audio_generation, doc.audio_generation);
    }
    // A change that does not start at the summaries' audio makes them anew.
    const uint64_t old = app.doc->audio_generation;
    stamp_audio_change(make_doc_unique(app.doc));
    make_doc_unique(app.doc).channels.write(0)[10] = 0.99f;
    note_audio_change(app.peak_cache.change, old + 12345, app.doc->audio_generation, app.doc->length());
    ASSERT_EQ(refresh_peak_cache(app, 1100), direct_scan(*app.doc, layout, 0, app.view_len, 1100));
    EXPECT_FALSE(app.peak_cache.change);
    app.doc = noisy_doc(2, 70'000, 5);
  }
}

TEST(PeakCache, LoneSpikesAreFoundThroughEveryLevelOfTheSummaries) {
  // Quiet audio with single-sample spikes: a column misses its peak as soon
  // as any block at any level is left out. The summaries are built on one
  // thread and on eight, over a length no part count divides.
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  doc->channels.assign(1, std::vector<float>(2'000'003, 0.01f));
  std::mt19937 rng(11);
  std::uniform_int_distribution<uint64_t> where(0, 2'000'002);
  for (int k = 0; k < 400; ++k) doc->channels.write(0)[where(rng)] = k % 2 ? 0.2f + k * 0.001f : -0.2f - k * 0.001f;
  for (unsigned threads : {1u, 8u}) {
    ThreadPool pool(threads);
    AppState app;
    app.doc = doc;
    auto summaries = std::make_shared<PeakSummaries>();
    summaries->audio_generation = doc->audio_generation;
    summaries->length = doc->length();
    summaries->channel_count = 1;
    summaries->channel(*doc, 0, &pool);
    app.peak_cache.summaries = summaries;
    std::uniform_real_distribution<double> start(0.0, 1'000'000.0), len(10.0, 1'000'000.0);
    for (int trial = 0; trial < 60; ++trial) {
      app.view_start = trial == 0 ? 0.0 : start(rng);
      app.view_len = trial == 0 ? 2'000'003.0 : len(rng);
      uint64_t columns = 1 + trial % 9;
      ASSERT_EQ(refresh_peak_cache(app, columns),
                direct_scan(*app.doc, WaveLayout::Stacked, app.view_start, app.view_len, columns))
          << threads << " threads, " << app.view_start << "+" << app.view_len << " / " << columns;
    }
    EXPECT_EQ(app.peak_cache.summaries, summaries);  // used, not rebuilt
  }
}

TEST(PeakSummaries, BuiltOnAnyThreadCountEqualTheSingleThreadBuild) {
  DocPtr doc = noisy_doc(3, 1'234'567, 9);
  const MinMaxPyramid one = MinMaxPyramid::of_channel(doc->channels[1]);
  const MinMaxPyramid mean = MinMaxPyramid::of_mean(doc->channels, doc->length());
  for (unsigned threads : {2u, 3u, 8u}) {
    ThreadPool pool(threads);
    EXPECT_EQ(MinMaxPyramid::of_channel(doc->channels[1], &pool), one) << threads;
    EXPECT_EQ(MinMaxPyramid::of_mean(doc->channels, doc->length(), &pool), mean) << threads;
  }
  // Shorter than one block per thread.
  ThreadPool pool(8);
  std::vector<float> few{0.5f, -0.25f, 0.75f};
  EXPECT_EQ(MinMaxPyramid::of_channel(few, &pool), MinMaxPyramid::of_channel(few));
}

// A summary brought up to date over a changed stretch equals one made
// again: a stretch inside audio of the same length, one at the start, an
// append that makes a new level appear just past a whole first entry of it,
// a ring overwrite and a change of length.
TEST(PeakSummaries, FollowedOverAChangedStretchEqualTheOnesMadeAgain) {
  struct Case {
    uint64_t length, first, end, new_length;
    float value;
  } cases[] = {
      {400'000, 123'457, 200'003, 400'000, -0.9f}, {400'000, 0, 10, 400'000, 0.95f},
      {400'000, 399'990, UINT64_MAX, 400'000, 0.3f}, {1024, 1024, UINT64_MAX, 2048, 0.5f},
      {65'536, 65'536, UINT64_MAX, 70'000, 0.5f},  {70'000, 5000, 6000, 90'000, -0.2f},
      {70'000, 5000, 6000, 60'000, 0.7f},          {70'000, 5000, 6000, 70'010, 0.6f},
  };
  for (const Case& c : cases) {
    std::vector<float> samples = noisy_doc(1, c.length, 3)->channels[0];
    // Plain DC where the append crosses into a new level: a made-up entry
    // there would show as a line through 0.
    if (c.value == 0.5f) std::fill(samples.begin(), samples.end(), 0.5f);
    MinMaxPyramid followed = MinMaxPyramid::of_channel(samples);
    MinMaxPyramid mean = MinMaxPyramid::of_mean({samples, samples}, samples.size());
    samples.resize(c.new_length, c.value);
    for (uint64_t s = c.first; s < std::min<uint64_t>(c.end, c.new_length); ++s) samples[s] = c.value;
    followed.update_channel(samples, c.first, c.end);
    mean.update_mean({samples, samples}, samples.size(), c.first, c.end);
    EXPECT_EQ(followed, MinMaxPyramid::of_channel(samples)) << c.length << " " << c.first;
    EXPECT_EQ(mean, MinMaxPyramid::of_mean({samples, samples}, samples.size())) << c.length << " " << c.first;
  }
}

TEST(PeakSummaries, BlocksFoldedWhileReadingAreTakenOverTheRestBuilt) {
  DocPtr doc = noisy_doc(3, 100'003, 31);
  ThreadPool pool(4);
  const MinMaxPyramid first = MinMaxPyramid::of_channel(doc->channels[0]);
  const PeakBlocks read(first.blocks().begin(), first.blocks().end());
  // The levels above the blocks come out as a build from the samples does.
  EXPECT_EQ(MinMaxPyramid::of_blocks(read), first);
  // A marked entry shows the blocks were taken, not the samples scanned
  // again; blocks of another length and missing ones are built.
  std::vector<PeakBlocks> blocks{read, PeakBlocks(3)};
  blocks[0][5] = {-9.0f, 9.0f};
  auto s = summarise_channels(*doc, blocks, pool);
  ASSERT_TRUE(s->matches(*doc));
  ASSERT_EQ(s->channels.size(), 3u);
  EXPECT_EQ(s->channels[0]->blocks()[5], (ColumnPeak{-9.0f, 9.0f}));
  EXPECT_EQ(s->channels[1], MinMaxPyramid::of_channel(doc->channels[1]));
  EXPECT_EQ(s->channels[2], MinMaxPyramid::of_channel(doc->channels[2]));
}

TEST(PeakCache, FirstFrameUsesTheSummariesMadeWhileTheFileWasRead) {
  char tmpl[] = "/tmp/korvane-lanes-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string path = dir + "/start.wav";
  DocPtr audio = noisy_doc(2, 300'001, 21);
  for (auto& ch : audio->channels.write_all())
    for (float& v : ch) v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
  ASSERT_FALSE(write_wav(path, 44100, audio->channels, 16, false));

  // The blocks the reader folded, as the summaries get them.
  std::vector<const ColumnPeak*> folded;
  Summarise summarise = [&](const SampleDoc& doc, std::vector<PeakBlocks> blocks, ThreadPool& pool) {
    for (const auto& b : blocks) folded.push_back(b.data());
    return summarise_channels(doc, std::move(blocks), pool);
  };
  FakeShell shell;
  const std::vector<std::string> args{"korvane", path};
  auto app = create_app(shell, {}, args, with_file_read_early(CreationServices{}, args, summarise));
  ASSERT_EQ(app->doc->length(), 300'001u);
  auto handed = app->peak_cache.summaries;
  ASSERT_TRUE(handed);
  EXPECT_TRUE(handed->matches(*app->doc));
  ASSERT_EQ(folded.size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    ASSERT_TRUE(handed->channels[c]);
    EXPECT_EQ(handed->channels[c]->blocks().data(), folded[c]);  // the reader's own, not made again
    EXPECT_EQ(*handed->channels[c], MinMaxPyramid::of_channel(app->doc->channels[c]));
  }
  const auto& lanes = refresh_peak_cache(*app, 1100);
  EXPECT_EQ(app->peak_cache.summaries, handed);  // used, not rebuilt
  EXPECT_EQ(lanes, direct_scan(*app->doc, WaveLayout::Stacked, app->view_start, app->view_len, 1100));
  std::filesystem::remove_all(dir);
}

TEST(PeakCache, ClippedSilentAndEmptyColumns) {
  AppState app;
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  doc->channels = {{1.5f, 2.0f, 0.0f, 0.0f, -3.0f, -2.0f, std::nanf(""), std::nanf("")}};
  app.doc = doc;
  app.view_start = 0;
  app.view_len = 10;
  const auto& lanes = refresh_peak_cache(app, 5);
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0][0], (ColumnPeak{1.0f, 2.0f}));    // all above 1: min stays 1
  EXPECT_EQ(lanes[0][1], (ColumnPeak{0.0f, 0.0f}));    // silence
  EXPECT_EQ(lanes[0][2], (ColumnPeak{-3.0f, -1.0f}));  // all below -1: max stays -1
  EXPECT_EQ(lanes[0][3], (ColumnPeak{1.0f, -1.0f}));   // only NaN
  EXPECT_EQ(lanes[0][4], (ColumnPeak{0.0f, 0.0f}));    // past the end
}

TEST(PeakCache, KeyedByTheAudioNotByOtherChanges) {
  AppState app;
  app.doc = noisy_doc(2, 50'000, 3);
  app.view_start = 0;
  app.view_len = 50'000;
  auto before = refresh_peak_cache(app, 500);
  ASSERT_TRUE(app.peak_cache.summaries);

  // A rename, a moved marker or a new tempo keep the audio: the stored lanes
  // and summaries stand.
  SampleDoc& renamed = make_doc_unique(app.doc);
  renamed.title = "other";
  app.peak_cache.lanes->at(0).at(0) = {0.25f, 0.5f};
  EXPECT_EQ(refresh_peak_cache(app, 500)[0][0], (ColumnPeak{0.25f, 0.5f}));
  const PeakSummaries* made = app.peak_cache.summaries.get();
  SampleDoc& marked = make_doc_unique(app.doc);
  marked.markers.emplace_back().pos = 100;
  marked.tempo = 90.0f;
  stamp_marks_change(marked);
  EXPECT_EQ(refresh_peak_cache(app, 500)[0][0], (ColumnPeak{0.25f, 0.5f}));
  EXPECT_EQ(app.peak_cache.summaries.get(), made);

  // An edit of the audio with the same view recomputes, summaries too.
  SampleDoc& edited = make_doc_unique(app.doc);
  for (float& s : edited.channels.write(0)) s *= 0.5f;
  stamp_audio_change(edited);
  const auto& after = refresh_peak_cache(app, 500);
  EXPECT_EQ(after, direct_scan(*app.doc, WaveLayout::Stacked, 0, 50'000, 500));
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(app.peak_cache.summaries->audio_generation, app.doc->audio_generation);
}

// An undo brings back audio whose buffers its entry held: the summaries
// made for it come back instead of being made again, and so do a redo's;
// those of audio no one holds any more are let go.
TEST(PeakCache, UndoAndRedoTakeTheSummariesOfTheirAudioBack) {
  AppState app;
  app.doc = noisy_doc(2, 50'000, 5);
  app.view_start = 0;
  app.view_len = 50'000;
  refresh_peak_cache(app, 500);
  const DocPtr original = app.doc;  // as an undo entry holds it
  const PeakSummaries* original_made = app.peak_cache.summaries.get();
  ASSERT_NE(original_made, nullptr);

  auto edited = std::make_shared<SampleDoc>(*original);
  for (size_t c = 0; c < 2; ++c)
    for (float& s : edited->channels.write(c)) s *= 0.5f;
  stamp_audio_change(*edited);
  app.doc = edited;
  refresh_peak_cache(app, 500);
  const PeakSummaries* edited_made = app.peak_cache.summaries.get();
  ASSERT_NE(edited_made, original_made);

  for (int turn = 0; turn < 3; ++turn) {
    app.doc = original;  // Undo
    EXPECT_EQ(refresh_peak_cache(app, 500), direct_scan(*original, WaveLayout::Stacked, 0, 50'000, 500));
    app.view_len = 40'000 + 1'000 * turn;  // another view asks the summaries
    refresh_peak_cache(app, 500);
    EXPECT_EQ(app.peak_cache.summaries.get(), original_made);
    app.view_len = 50'000;
    app.doc = edited;  // Redo
    EXPECT_EQ(refresh_peak_cache(app, 500), direct_scan(*edited, WaveLayout::Stacked, 0, 50'000, 500));
    app.view_len = 40'000 + 1'000 * turn;
    refresh_peak_cache(app, 500);
    EXPECT_EQ(app.peak_cache.summaries.get(), edited_made);
    app.view_len = 50'000;
  }
  // The lanes of the same view come back as they were, folded no more.
  refresh_peak_cache(app, 500);
  app.peak_cache.lanes->at(0).at(0) = {0.25f, 0.5f};
  app.doc = original;
  refresh_peak_cache(app, 500);
  app.doc = edited;
  EXPECT_EQ(refresh_peak_cache(app, 500)[0][0], (ColumnPeak{0.25f, 0.5f}));

  // Once the edit's audio is gone (a new edit emptied the redo stack), its
  // summaries go too.
  app.doc = original;
  refresh_peak_cache(app, 500);
  edited.reset();
  auto other = std::make_shared<SampleDoc>(*original);
  for (float& s : other->channels.write(0)) s = 0.0f;
  stamp_audio_change(*other);
  app.doc = other;
  refresh_peak_cache(app, 500);
  ASSERT_EQ(app.peak_cache.kept.size(), 1u);
  EXPECT_EQ(app.peak_cache.kept[0].get(), original_made);
}

TEST(PeakCache, CloseViewOfNewRevisionScansWithoutBuildingSummaries) {
  AppState app;
  app.doc = noisy_doc(1, 1'000'000, 4);
  app.view_start = 500'000;
  app.view_len = 2'000;
  EXPECT_EQ(refresh_peak_cache(app, 400), direct_scan(*app.doc, WaveLayout::Stacked, 500'000, 2'000, 400));
  EXPECT_FALSE(app.peak_cache.summaries);
}

TEST(PeakCache, ShortChannelIsReadToItsOwnLength) {
  AppState app;
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  doc->channels = {std::vector<float>(1000, 0.5f), std::vector<float>(10, -0.5f)};
  app.doc = doc;
  app.view_start = 0;
  app.view_len = 1000;
  app.wf_mode = WaveLayout::Right;
  const auto& lanes = refresh_peak_cache(app, 100);
  EXPECT_EQ(lanes[0][0], (ColumnPeak{-0.5f, -0.5f}));
  EXPECT_EQ(lanes[0][50], (ColumnPeak{}));
  app.wf_mode = WaveLayout::Mono;
  EXPECT_EQ(refresh_peak_cache(app, 100)[0][50], (ColumnPeak{0.25f, 0.25f}));
}

TEST(LaneChannels, Composition) {
  using L = std::vector<std::vector<size_t>>;
  EXPECT_EQ(lane_channels(WaveLayout::Stacked, 3), (L{{0}, {1}, {2}}));
  EXPECT_EQ(lane_channels(WaveLayout::Mono, 3), (L{{0, 1, 2}}));
  EXPECT_EQ(lane_channels(WaveLayout::Left, 2), (L{{0}}));
  EXPECT_EQ(lane_channels(WaveLayout::Right, 2), (L{{1}}));
  EXPECT_EQ(lane_channels(WaveLayout::Right, 1), (L{{0}}));
  EXPECT_EQ(lane_channels(WaveLayout::Overlay, 2), (L{{0}, {1}}));
  EXPECT_TRUE(lane_channels(WaveLayout::Stacked, 0).empty());
}

// Drawing --------------------------------------------------------------------

struct DrawFixture : ::testing::Test {
  AppState app;
  RecordingPainter painter;
  ThemePalette pal = theme_palette(false);
  UiRect rect{100, 50, 300, 250};

  void SetUp() override {
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels = {std::vector<float>(4000), std::vector<float>(4000)};
    for (size_t s = 0; s < 4000; ++s) {
      doc->channels.write(0)[s] = 0.5f * std::sin(0.01f * s);
      doc->channels.write(1)[s] = -0.25f;
    }
    app.doc = doc;
    app.view_start = 0;
    app.view_len = 4000;
  }
  std::vector<const Shape*> of(Shape::Kind k) const {
    std::vector<const Shape*> out;
    for (const auto& s : painter.shapes)
      if (s.kind == k) out.push_back(&s);
    return out;
  }
};

TEST_F(DrawFixture, BarsAreOneMeshPerLaneWithMinimumHeight) {
  draw_waveform_lanes(app, painter, rect, 100, 2, pal, std::nullopt);
  auto meshes = of(Shape::Kind::Mesh);
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0]->mesh.vertices.size(), 200u * 4);
  EXPECT_EQ(meshes[0]->colour, pal.text_faint);
  // Lane 1 is a constant -0.25: centre 200, full scale 46, so y = 211.5,
  // widened to the minimum height of 1.1 points at one pixel per point.
  const auto& v = meshes[1]->mesh.vertices;
  EXPECT_FLOAT_EQ(v[0].pos.y, 211.5f - 0.55f);
  EXPECT_FLOAT_EQ(v[2].pos.y, 211.5f + 0.55f);
  EXPECT_FLOAT_EQ(v[0].pos.x, 100.0f);
  EXPECT_FLOAT_EQ(v[1].pos.x, 101.4f);
  // Centre lines first, border × 0.45.
  auto lines = of(Shape::Kind::Line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->colour, scale_colour(pal.border, 0.45f));
  EXPECT_FLOAT_EQ(lines[0]->points[0].y, 100.0f);
}

TEST_F(DrawFixture, ExactlyOneSamplePerPointDrawsBarsJustBelowDrawsALine) {
  app.view_len = 200;  // q = 1
  draw_waveform_lanes(app, painter, rect, 100, 2, pal, std::nullopt);
  EXPECT_EQ(of(Shape::Kind::Mesh).size(), 2u);
  EXPECT_TRUE(of(Shape::Kind::Polyline).empty());
  painter.shapes.clear();
  app.view_len = 199.9;
  draw_waveform_lanes(app, painter, rect, 100, 2, pal, std::nullopt);
  EXPECT_TRUE(of(Shape::Kind::Mesh).empty());
  auto polys = of(Shape::Kind::Polyline);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[0]->points.size(), 201u);  // samples 0 ..= 200
  EXPECT_FLOAT_EQ(polys[0]->width, 1.5f);
  EXPECT_TRUE(of(Shape::Kind::Circle).empty());
}

TEST_F(DrawFixture, DotsBelowATenthOfASamplePerPoint) {
  app.view_start = 10.5;
  app.view_len = 19.0;  // q = 0.095
  draw_waveform_lanes(app, painter, rect, 100, 2, pal, std::nullopt);
  auto dots = of(Shape::Kind::Circle);
  ASSERT_EQ(dots.size(), 2u * 21);  // samples 10 ..= 30 in each lane
  EXPECT_EQ(dots[0]->colour, pal.accent);
  EXPECT_FLOAT_EQ(dots[0]->width, 2.5f);
  EXPECT_FLOAT_EQ(dots[0]->points[0].x, 100.0f + (10.0f - 10.5f) / 19.0f * 200.0f);
  painter.shapes.clear();
  app.view_len = 20.0;  // q = 0.1
  draw_waveform_lanes(app, painter, rect, 100, 2, pal, std::nullopt);
  EXPECT_TRUE(of(Shape::Kind::Circle).empty());
}

TEST_F(DrawFixture, NarrowRectAsksNoColumnsButLineModeWorks) {
  draw_waveform_lanes(app, painter, {100, 50, 100.5f, 250}, 100, 2, pal, std::nullopt);
  EXPECT_TRUE(of(Shape::Kind::Mesh).empty());
  EXPECT_EQ(app.peak_cache.columns, 0u);
  painter.shapes.clear();
  app.view_len = 0.25;
  draw_waveform_lanes(app, painter, {100, 50, 100.5f, 250}, 100, 2, pal, std::nullopt);
  EXPECT_EQ(of(Shape::Kind::Polyline).size(), 2u);
}

TEST_F(DrawFixture, EmptyDocumentDrawsNothing) {
  app.doc = std::make_shared<SampleDoc>();
  draw_waveform_lanes(app, painter, rect, 100, 1, pal, std::nullopt);
  EXPECT_TRUE(painter.shapes.empty());
}

TEST_F(DrawFixture, OverlayDrawsChannelZeroLastWithShadedBarsAndOutlines) {
  app.wf_mode = WaveLayout::Overlay;
  app.view_len = 4000;  // q = 20: full shade 0.60
  draw_waveform_lanes(app, painter, rect, 200, 1, pal, std::nullopt);
  auto meshes = of(Shape::Kind::Mesh);
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0]->colour, scale_colour(rgb_hex(0xA85E80), 0.60f));
  EXPECT_EQ(meshes[1]->colour, scale_colour(rgb_hex(0x4C5A7E), 0.60f));
  auto polys = of(Shape::Kind::Polyline);
  ASSERT_EQ(polys.size(), 4u);
  EXPECT_EQ(polys[3]->colour, rgb_hex(0x4C5A7E));
  EXPECT_FLOAT_EQ(polys[3]->width, 1.1f);
  EXPECT_FLOAT_EQ(polys[3]->points[0].x, 100.5f);
}

// The comparison ghost's columns are anchored at sample 0: column k holds
// samples [100 k, 100 k + 100) whatever the view, so that a view moving
// along keeps the columns it still shows (a marked one stays marked) and
// each bar is drawn where its samples lie, cut at the lanes' left edge.
TEST_F(DrawFixture, GhostColumnsAreAnchoredAndKeptAsTheViewMoves) {
  app.ghost_doc = noisy_doc(2, 400'000, 7);
  const UiRect wide{100, 50, 1100, 250};  // 1,000 columns of 100 samples
  app.view_len = 100'000;
  auto direct = [&](size_t c, uint64_t k) {
    float mn = 1.0f, mx = -1.0f;
    fold_samples(std::span<const float>(app.ghost_doc->channels[c]).subspan(k * 100, 100), mn, mx);
    return ColumnPeak{mn, mx};
  };
  struct Step {
    double start;
    uint64_t first;
    double shift;
  } steps[] = {{12'345, 123, 0.45}, {12'595, 125, 0.95}, {12'345, 123, 0.45}, {250'000, 2'500, 0.0}};
  for (size_t n = 0; n < std::size(steps); ++n) {
    const Step& st = steps[n];
    app.view_start = st.start;
    painter.shapes.clear();
    draw_ghost_lanes(app, painter, wide, 100, 2, pal, pal.text_dim);
    const PeakCache& cache = app.ghost_peak_cache;
    ASSERT_TRUE(cache.lanes);
    EXPECT_EQ(cache.column_len, 100.0);
    EXPECT_EQ(cache.start, st.first);
    const std::vector<PeakLane>& lanes = *cache.lanes;
    ASSERT_EQ(lanes[0].size(), 1'001u);
    // Column 133 was marked in the first view; the next two keep it.
    const uint64_t marked = 133 - st.first;
    for (size_t c = 0; c < 2; ++c)
      for (uint64_t i = 0; i < lanes[c].size(); ++i) {
        if (c == 0 && (n == 1 || n == 2) && i == marked) {
          EXPECT_EQ(lanes[c][i], (ColumnPeak{9.0f, 9.0f}));
          continue;
        }
        ASSERT_EQ(lanes[c][i], direct(c, st.first + i)) << n << " " << c << " " << i;
      }
    if (n == 0) (*app.ghost_peak_cache.lanes)[0][10] = ColumnPeak{9.0f, 9.0f};
    const auto meshes = of(Shape::Kind::Mesh);
    ASSERT_EQ(meshes.size(), 2u);
    const auto& v = meshes[0]->mesh.vertices;
    EXPECT_FLOAT_EQ(v[0].pos.x, 100.0f);
    EXPECT_NEAR(v[4].pos.x, 101.0f - static_cast<float>(st.shift), 1e-3);
    EXPECT_LE(v.back().pos.x, 1100.4f);
  }
  // The window's own lanes stay on the view's columns.
  draw_waveform_lanes(app, painter, wide, 100, 2, pal, std::nullopt);
  EXPECT_EQ(app.peak_cache.column_len, 0.0);
  EXPECT_EQ(app.peak_cache.start, 250'000u);
}

// Documents of `channels` channels, channel c a constant value of its own.
DocPtr constant_channels(size_t channels, uint64_t length, float step) {
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  for (size_t c = 0; c < channels; ++c) doc->channels.push_back(std::vector<float>(length, step * static_cast<float>(c)));
  return doc;
}

TEST_F(DrawFixture, StackedLanesThinnerThanAPixelAreOneBlockAsFarAsTheAudio) {
  // 200 points of lanes; the view twice as long as the audio.
  struct Case {
    size_t channels;
    float ppp;
    bool merged;
  } cases[] = {{201, 1.0f, true}, {200, 1.0f, false}, {300, 2.0f, false}, {401, 2.0f, true}, {65'535, 1.0f, true}};
  for (const Case& c : cases) {
    RecordingPainter dense({-1e6f, -1e6f, 1e6f, 1e6f}, c.ppp);
    app.doc = constant_channels(c.channels, 16, 0.0001f);
    app.view_start = 0;
    app.view_len = 32;
    const float lane_height = rect.height() / static_cast<float>(c.channels);
    draw_waveform_lanes(app, dense, rect, lane_height, c.channels, pal, std::nullopt);
    if (!c.merged) {
      EXPECT_GE(dense.shapes.size(), c.channels) << c.channels;
      continue;
    }
    ASSERT_EQ(dense.shapes.size(), 1u) << c.channels;
    const Shape& block = dense.shapes[0];
    EXPECT_EQ(block.kind, Shape::Kind::Rect);
    EXPECT_EQ(block.colour, pal.text_faint);
    EXPECT_FLOAT_EQ(block.rect.left, 100.0f);
    EXPECT_FLOAT_EQ(block.rect.right, 200.0f);  // the 16th sample of 32
    EXPECT_FLOAT_EQ(block.rect.top, 50.0f);
    EXPECT_NEAR(block.rect.bottom, 250.0f, 1e-3);
  }
  // Nothing is kept for lanes drawn as a block.
  EXPECT_FALSE(app.peak_cache.lanes);
}

TEST_F(DrawFixture, ManyOverlappingLanesDrawTheFirstTwoAndTheEnvelopeOfTheRest) {
  for (WaveLayout layout : {WaveLayout::Superimposed, WaveLayout::Overlay, WaveLayout::Stacked}) {
    for (double len : {4000.0, 100.0}) {  // bars, and lines for the first two
      SCOPED_TRACE(::testing::Message() << int(layout) << " " << len);
      painter.shapes.clear();
      // Channel c holds 0.01 × c: the envelope of channels 2 .. 39 spans
      // 0.02 .. 0.39 in every column.
      app.doc = constant_channels(40, 4000, 0.01f);
      app.wf_mode = layout;
      app.view_start = 0;
      app.view_len = len;
      draw_waveform_lanes(app, painter, rect, 200, 1, pal, std::nullopt);
      const auto meshes = of(Shape::Kind::Mesh);
      const bool bars = len >= rect.width();
      ASSERT_EQ(meshes.size(), bars ? 3u : 1u);
      // Overlay draws the lanes last to first: the envelope comes first.
      const Shape& env = *meshes[layout == WaveLayout::Overlay || !bars ? 0 : 2];
      const float h = 200.0f / 2.0f - 4.0f, centre = 150.0f;
      const auto& v = env.mesh.vertices;
      ASSERT_GE(v.size(), 8u);
      EXPECT_NEAR(v[4].pos.y, centre - 0.39f * h, 1e-3);
      EXPECT_NEAR(v[6].pos.y, centre - 0.02f * h, 1e-3);
      EXPECT_EQ(app.envelope_peak_cache.lanes->size(), 3u);
      EXPECT_FALSE(app.peak_cache.lanes);
    }
  }
  // Up to the limit every lane is its own.
  painter.shapes.clear();
  app.doc = constant_channels(kMostOverlaidLanes, 4000, 0.01f);
  app.wf_mode = WaveLayout::Superimposed;
  app.view_len = 4000;
  draw_waveform_lanes(app, painter, rect, 200, 1, pal, std::nullopt);
  EXPECT_EQ(of(Shape::Kind::Mesh).size(), kMostOverlaidLanes);
}

TEST(LaneColour, LayoutsThemesAndOverrides) {
  ThemePalette light = theme_palette(false), dark = theme_palette(true);
  EXPECT_EQ(lane_colour(WaveLayout::Stacked, 0, false, DisplayMode::Waveform, light, std::nullopt), light.text_faint);
  EXPECT_EQ(lane_colour(WaveLayout::Stacked, 1, true, DisplayMode::Dual, dark, std::nullopt),
            (Rgba{189, 192, 200, 204}));
  EXPECT_EQ(lane_colour(WaveLayout::Mono, 0, false, DisplayMode::Dual, light, std::nullopt), (Rgba{24, 30, 45, 204}));
  EXPECT_EQ(lane_colour(WaveLayout::Left, 0, false, DisplayMode::Waveform, light, Rgba{1, 2, 3, 4}),
            (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(lane_colour(WaveLayout::Superimposed, 0, false, DisplayMode::Waveform, light, std::nullopt),
            scale_colour(light.text_faint, 0.65f));
  // Light accent D9622B: grey round(0.299·217 + 0.587·98 + 0.114·43) = 127;
  // 0.55·accent + 0.45·127 = (177, 111, 81), alpha 255, then × 0.75.
  EXPECT_EQ(lane_colour(WaveLayout::Superimposed, 1, false, DisplayMode::Waveform, light, std::nullopt),
            (Rgba{133, 83, 61, 191}));
  EXPECT_EQ(lane_colour(WaveLayout::Overlay, 1, true, DisplayMode::Waveform, dark, std::nullopt),
            (Rgba{217, 169, 190, 255}));
  // With an override: 0.6 × (174, 187, 220, 255) + 0.4 × (117, 23, 110, 140).
  EXPECT_EQ(lane_colour(WaveLayout::Overlay, 0, true, DisplayMode::Waveform, dark, Rgba{117, 23, 110, 140}),
            (Rgba{151, 121, 176, 209}));
}

}  // namespace
}  // namespace korvane

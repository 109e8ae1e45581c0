/*
 * Tests the audio edit functions by calling each one directly on the fixture's document with a
 * sample range, then checking the channels, lengths, markers, loops, revision and the label of the
 * newest undo entry. Each case first calls load to put in place the document it needs; results are
 * then read through app.doc and ch. Tables of cases cover the range edits, the sample value edits
 * and the channel and format edits, including empty spans, unequal channel lengths and NaN
 * samples.
 */
#include "app/commands/audio_edits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>

#include "app_fixture.h"

namespace korvane {
namespace {

// Adds marker and sample-counting helpers to AppFixture's load and ch.
struct AudioEdits : AppFixture, ::testing::Test {
  // Appends to the current document's markers in call order without sorting, so callers add them
  // in ascending position.
  void add_marker(uint64_t pos, std::optional<float> bpm = std::nullopt) {
    Marker m;
    m.pos = pos;
    m.bpm = bpm;
    app.doc->markers.push_back(m);
  }
  // Positions in stored order, for comparing marker moves against a whole expected vector.
  std::vector<uint64_t> marker_positions() const {
    std::vector<uint64_t> out;
    for (const auto& m : app.doc->markers) out.push_back(m.pos);
    return out;
  }
  // The label of the newest undo entry: every edit below leaves one.
  std::string label() const { return app.undo_stack.empty() ? "" : app.undo_stack.back().label; }
  // 0, 1, 2, ... in every channel.
  SampleDoc& load_ramp(size_t channels, size_t len) {
    // std::iota gives each channel the values 0, 1, ..., len-1, so a reordering shows up as
    // out-of-sequence values.
    ChannelBuffers c(channels, std::vector<float>(len));
    for (auto& ch : c) std::iota(ch.begin(), ch.end(), 0.0f);
    return load(std::move(c));
  }
  // Counts samples of channel c that differ from value; a NaN sample always counts, since NaN
  // compares unequal to everything.
  size_t changed_from(float value, size_t c = 0) const {
    size_t n = 0;
    for (float x : ch(c)) n += x != value;
    return n;
  }
};

// ---- range edits ----

TEST_F(AudioEdits, CutAndDeleteRemoveTheRangeAndSmoothTheSeam) {
  using Edit = void (*)(AppState&, uint64_t, uint64_t, bool);
  // Both edits share one signature and must behave alike apart from their undo label.
  struct Case {
    Edit edit;
    const char* label;
  } cases[] = {{edit_cut, "Cut"}, {edit_delete, "Delete"}};
  for (const auto& c : cases) {
    // Both channels hold 1.0 up to sample 200 and -1.0 from there on, so removing 100..200 leaves
    // a step from 1.0 to -1.0 at sample 100.
    ChannelBuffers audio(2, std::vector<float>(1000, 1.0f));
    std::fill(audio[0].begin() + 200, audio[0].end(), -1.0f);
    std::fill(audio[1].begin() + 200, audio[1].end(), -1.0f);
    load(std::move(audio));
    // A marker past the removed range moves back by the 100 removed samples, from 500 to 400.
    add_marker(500);
    c.edit(app, 100, 200, true);
    EXPECT_EQ(label(), c.label);
    EXPECT_EQ(app.doc->length(), 900u);
    EXPECT_EQ(marker_positions(), std::vector<uint64_t>{400});
    // The step at 100 is smoothed over 64 samples each side, not further.
    EXPECT_EQ(ch(0)[35], 1.0f);
    EXPECT_LT(ch(0)[99], 1.0f);
    EXPECT_GT(ch(0)[100], -1.0f);
    // With a 64-sample window on each side of the seam at 100, sample 35 lies just before it and
    // keeps 1.0, and sample 164 lies just after it and keeps -1.0.
    EXPECT_EQ(ch(1)[164], -1.0f);
  }
}

// Deleting after a loop that ends at the document's end still leaves an undo entry but keeps the
// revision; ending the loop at 600 cuts the length to 600 and renews it.
TEST_F(AudioEdits, DeleteAfterLoopAtTheEndKeepsTheRevision) {
  SampleDoc& d = load(2, 1000);
  const uint64_t revision = d.revision;
  edit_delete_after_loop(app, 1000, 1000);
  EXPECT_EQ(label(), "Delete part after loop");
  EXPECT_EQ(app.doc->revision, revision);
  EXPECT_EQ(app.doc->length(), 1000u);
  edit_delete_after_loop(app, 600, 1000);
  EXPECT_EQ(app.doc->length(), 600u);
  EXPECT_NE(app.doc->revision, revision);
}

// Trim keeps [start, end) with end clamped to the length, so 900..5000 of 1000 keeps 100 samples.
// The fade length is half the kept length under 128 samples and 64 otherwise, and each channel
// changes 2 × faded samples, one fade at each end.
TEST_F(AudioEdits, TrimKeepsTheRangeAndMovesMarkers) {
  struct Case {
    uint64_t len, start, end;
    bool fade;
    uint64_t left, faded;
  } cases[] = {
      {1000, 100, 200, false, 100, 0},
      {1000, 100, 200, true, 100, 50},   // N = 100 is under 128: fade half
      {1000, 100, 400, true, 300, 64},
      {1000, 900, 5000, false, 100, 0},  // end past the audio
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " fade " << c.fade);
    // Markers at 50, 150 and 700 straddle the 100..200 range on both sides.
    load(2, c.len, 1.0f);
    add_marker(50);
    add_marker(150);
    add_marker(700);
    const uint64_t revision = app.doc->revision;
    edit_trim(app, c.start, c.end, c.fade);
    EXPECT_EQ(label(), "Trim");
    EXPECT_NE(app.doc->revision, revision);
    ASSERT_EQ(app.doc->length(), c.left);
    if (c.start == 100 && c.end == 200) {
      // 150 moves to 50; 50, before the range, clamps to 0 and 700, past it, clamps to the new
      // length 100.
      EXPECT_EQ(marker_positions(), (std::vector<uint64_t>{0, 50, 100}));
    }
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(changed_from(1.0f, k), 2 * c.faded) << k;
      if (c.fade) {
        EXPECT_EQ(ch(k).front(), 0.0f);
        EXPECT_EQ(ch(k).back(), 0.0f);
        EXPECT_LT(ch(k)[c.faded - 1], 1.0f);
        // Sample faded is left untouched only when the two fades don't meet; with 100 kept and 50
        // faded they cover every sample, so the check is skipped.
        if (2 * c.faded < c.left) {
          EXPECT_EQ(ch(k)[c.faded], 1.0f);
        }
      }
    }
  }
}

// Unlike a delete after the loop that removes nothing, a trim that keeps the whole document still
// renews the revision.
TEST_F(AudioEdits, TrimOfNothingStillRenewsTheRevision) {
  SampleDoc& d = load(1, 100, 1.0f);
  const uint64_t revision = d.revision;
  edit_trim(app, 0, 100, false);
  EXPECT_EQ(app.doc->length(), 100u);
  EXPECT_NE(app.doc->revision, revision);
}

// Clear must zero exactly 100 samples, 100..199, whichever value the last argument has, and leave
// markers and loops inside the range where they were.
TEST_F(AudioEdits, ClearSilencesExactlyTheRange) {
  for (bool ramp : {false, true}) {
    load(2, 1000, 0.5f);
    add_marker(150);
    app.doc->loops.push_back({120, 180});
    edit_clear(app, 100, 200, ramp);
    EXPECT_EQ(label(), "Clear");
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(changed_from(0.5f, k), 100u);
      EXPECT_EQ(ch(k)[99], 0.5f);
      EXPECT_EQ(ch(k)[100], 0.0f);
      EXPECT_EQ(ch(k)[199], 0.0f);
      EXPECT_EQ(ch(k)[200], 0.5f);
    }
    EXPECT_EQ(marker_positions(), std::vector<uint64_t>{150});
    EXPECT_EQ(app.doc->loops[0], (LoopSpan{120, 180}));
  }
}

// A 300-sample replace at 900 runs 200 samples past the 1000-sample end, growing every channel to
// 1200, and the marker at 950 stays put because nothing is inserted.
TEST_F(AudioEdits, PasteReplaceGrowsTheAudio) {
  load(2, 1000, 0.5f);
  add_marker(950);
  edit_paste_replace(app, 900, ChannelBuffers{std::vector<float>(300, 0.25f)}, false);
  EXPECT_EQ(label(), "Paste replace");
  ASSERT_EQ(app.doc->length(), 1200u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(ch(k).size(), 1200u);
    EXPECT_EQ(ch(k)[899], 0.5f);
    EXPECT_EQ(std::count(ch(k).begin() + 900, ch(k).end(), 0.25f), 300);
  }
  EXPECT_EQ(marker_positions(), std::vector<uint64_t>{950});
}

// Mixing adds with no clamp, so 0.5 + 0.8 must give 1.3. A paste at 980 runs 30 samples past the
// end onto zeros, giving 1030; one at 5000 is clamped to 1000 and appends all 50, giving 1050.
TEST_F(AudioEdits, PasteMixAddsWithoutClipping) {
  struct Case {
    uint64_t pos, clip_len;
    uint64_t len_after;
    uint64_t mixed_from;
  } cases[] = {
      {100, 50, 1000, 100},
      {980, 50, 1030, 980},    // past the end: added onto zeros
      {5000, 50, 1050, 1000},  // paste point clamped to the length
  };
  for (const auto& c : cases) {
    load(1, 1000, 0.5f);
    edit_paste_mix(app, c.pos, ChannelBuffers{std::vector<float>(c.clip_len, 0.8f)});
    EXPECT_EQ(label(), "Paste mix");
    ASSERT_EQ(app.doc->length(), c.len_after) << c.pos;
    for (uint64_t i = c.mixed_from; i < c.mixed_from + c.clip_len; ++i) {
      const float want = i < 1000 ? 0.5f + 0.8f : 0.8f;
      ASSERT_EQ(ch(0)[i], want) << c.pos << " at " << i;
    }
    // The sample just before the mix point must be untouched.
    if (c.mixed_from > 0) {
      EXPECT_EQ(ch(0)[c.mixed_from - 1], 0.5f);
    }
  }
}

// A mono clip fills both channels of a stereo document; a stereo clip pasted into a mono one keeps
// one channel and takes the clip's first channel, 0.7, not -0.7.
TEST_F(AudioEdits, PasteAdaptsTheClipToTheChannelCount) {
  load(2, 100, 0.0f);
  edit_paste_replace(app, 10, ChannelBuffers{std::vector<float>(5, 0.7f)}, false);
  EXPECT_EQ(ch(0)[12], 0.7f);
  EXPECT_EQ(ch(1)[12], 0.7f);

  load(1, 100, 0.0f);
  edit_paste_replace(app, 10, ChannelBuffers{std::vector<float>(5, 0.7f), std::vector<float>(5, -0.7f)}, false);
  ASSERT_EQ(app.doc->channels.size(), 1u);
  EXPECT_EQ(ch(0)[12], 0.7f);

  load(2, 100, 0.0f);
  // Insert, unlike replace, grows the length by the clip's 5 samples.
  edit_paste_insert(app, 10, ChannelBuffers{std::vector<float>(5, 0.7f)}, false);
  EXPECT_EQ(label(), "Paste insert");
  EXPECT_EQ(app.doc->length(), 105u);
  EXPECT_EQ(ch(1)[14], 0.7f);
}

// Channels of 100 and 40 samples: a 20-sample replace at 90 brings both to 110, and a mix at 90
// puts 0.25 at sample 95 of the 40-sample channel, past its old end, where nothing was added
// beneath it.
TEST_F(AudioEdits, PasteIntoShorterChannelStaysInsideIt) {
  ChannelBuffers audio{std::vector<float>(100, 0.5f), std::vector<float>(40, 0.5f)};
  load(std::move(audio));
  edit_paste_replace(app, 90, ChannelBuffers{std::vector<float>(20, 0.25f)}, true);
  EXPECT_EQ(ch(0).size(), 110u);
  EXPECT_EQ(ch(1).size(), 110u);
  load(ChannelBuffers{std::vector<float>(100, 0.5f), std::vector<float>(40, 0.5f)});
  edit_paste_mix(app, 90, ChannelBuffers{std::vector<float>(20, 0.25f)});
  EXPECT_EQ(ch(1)[95], 0.25f);
}

// 500 zero samples go in at 1000, the audio from 1000 onward moves to 1500, and the marker at 1000
// moves with it.
TEST_F(AudioEdits, InsertSilenceInFrontOfTheSelection) {
  load(2, 2000, 1.0f);
  add_marker(1000);
  edit_insert_silence(app, 1000, 1500);
  EXPECT_EQ(label(), "Insert silence");
  ASSERT_EQ(app.doc->length(), 2500u);
  EXPECT_EQ(changed_from(1.0f, 1), 500u);
  EXPECT_EQ(ch(0)[1000], 0.0f);
  EXPECT_EQ(ch(0)[1499], 0.0f);
  EXPECT_EQ(ch(0)[1500], 1.0f);
  EXPECT_EQ(marker_positions(), std::vector<uint64_t>{1500});
}

// A document with no channels takes the rate and channel count given to the dialog and gets 4800
// zero samples in each channel.
TEST_F(AudioEdits, InsertSilenceDialogOnEmptyDocument) {
  load(0, 0);
  edit_insert_silence_from_dialog(app, true, 48'000, 2, 0, 4800);
  EXPECT_EQ(label(), "Insert silence");
  EXPECT_EQ(app.doc->rate, 48'000u);
  ASSERT_EQ(app.doc->channels.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(ch(k).size(), 4800u);
    EXPECT_EQ(changed_from(0.0f, k), 0u);
  }
  // Not empty: the rate and channels stay.
  load(1, 100, 1.0f);
  // A document that already has audio keeps the rate load gave it and its single channel; only the
  // 10 samples at 50 are added.
  edit_insert_silence_from_dialog(app, false, 48'000, 2, 50, 10);
  EXPECT_EQ(app.doc->rate, 44'100u);
  EXPECT_EQ(app.doc->channels.size(), 1u);
  EXPECT_EQ(app.doc->length(), 110u);
}

// ---- sample value edits ----

TEST_F(AudioEdits, NormalizeScalesToFullScaleOrLeavesSilence) {
  // One gain for all channels scales the largest magnitude to 1.0: a peak of -0.25 gives a gain of
  // 4, so channel 0's -0.125 becomes 0.5 in magnitude. Peaks of 0 and 1e-10 change nothing and
  // keep the revision, while 2e-9 is scaled, so the cutoff lies between those two.
  struct Case {
    float peak_sample;
    bool changes;
  } cases[] = {{-0.25f, true}, {0.0f, false}, {1e-10f, false}, {2e-9f, true}};
  for (const auto& c : cases) {
    SampleDoc& d = load(2, 10, 0.0f);
    d.channels[1][3] = c.peak_sample;
    d.channels[0][4] = c.peak_sample / 2;
    const uint64_t revision = d.revision;
    // The undo entry is recorded even when the audio is left as it was.
    edit_normalize(app, 0, 10);
    EXPECT_EQ(label(), "Normalize");
    EXPECT_EQ(app.doc->revision != revision, c.changes) << c.peak_sample;
    if (c.changes) {
      EXPECT_FLOAT_EQ(std::fabs(ch(1)[3]), 1.0f);
      EXPECT_FLOAT_EQ(std::fabs(ch(0)[4]), 0.5f);  // balance kept
    } else {
      EXPECT_EQ(ch(1)[3], c.peak_sample);
    }
  }
}

// With NaN skipped the peak is 0.5, so the gain is 2: 0.5 becomes 1.0 and -0.25 becomes -0.5,
// while NaN stays NaN.
TEST_F(AudioEdits, NormalizeSkipsNanWhenLookingForThePeak) {
  SampleDoc& d = load(1, 4, 0.0f);
  d.channels[0] = {0.5f, NAN, -0.25f, 0.0f};
  edit_normalize(app, 0, 4);
  EXPECT_EQ(ch(0)[0], 1.0f);
  EXPECT_TRUE(std::isnan(ch(0)[1]));
  EXPECT_EQ(ch(0)[2], -0.5f);
}

// The edits cover samples 1..4 of 6, so n = 4 and samples 0 and 5 stay 1. Fade in gives i / 4,
// fade out (4 - i) / 4. The declicks ramp over only 2 samples, to 0 at the start or down to 0 at
// the end.
TEST_F(AudioEdits, FadesAndDeclicksTable) {
  using Edit = void (*)(AppState&, uint64_t, uint64_t);
  struct Case {
    Edit edit;
    const char* label;
    std::vector<float> want;
  } cases[] = {
      {edit_fade_in, "Fade in", {1, 0.0f, 0.25f, 0.5f, 0.75f, 1}},
      {edit_fade_out, "Fade out", {1, 1.0f, 0.75f, 0.5f, 0.25f, 1}},
      {edit_declick_in, "Declick in", {1, 0.0f, 0.5f, 1.0f, 1.0f, 1}},  // n = 4 / 2
      {edit_declick_out, "Declick out", {1, 1.0f, 1.0f, 0.5f, 0.0f, 1}},
  };
  for (const auto& c : cases) {
    load(2, 6, 1.0f);
    c.edit(app, 1, 5);
    EXPECT_EQ(label(), c.label);
    EXPECT_EQ(ch(0), c.want) << c.label;
    EXPECT_EQ(ch(1), c.want) << c.label;
  }
}

// The ramp is 2 ms of the rate, 88 samples at 44100 and 96 at 48000, but never more than half the
// span, so a span of 100 gives 50, and never less than one sample.
TEST_F(AudioEdits, DeclickLengthFollowsRateAndSpan) {
  struct Case {
    uint32_t rate;
    uint64_t span;
    size_t changed;
  } cases[] = {
      {44'100, 1000, 88},  // 2 ms
      {48'000, 1000, 96},
      {44'100, 100, 50},  // half the span
      {44'100, 1, 1},     // at least one sample
  };
  for (const auto& c : cases) {
    load(1, 2000, 1.0f, c.rate);
    edit_declick_in(app, 0, c.span);
    // Sample i of the ramp becomes i / n, so every ramp sample changes.
    EXPECT_EQ(changed_from(1.0f), c.changed) << c.rate << " " << c.span;
    EXPECT_EQ(ch(0)[0], 0.0f);
  }
}

// Each edit over an empty range must leave both a two-channel empty document and a document with
// no channels in the same shape.
TEST_F(AudioEdits, EmptySpanTouchesNothing) {
  using Edit = void (*)(AppState&, uint64_t, uint64_t);
  for (Edit e : {edit_declick_in, edit_declick_out, edit_fade_in, edit_fade_out, edit_center, edit_reverse,
                 edit_reverse_polarity, edit_normalize}) {
    load(2, 0);
    e(app, 0, 0);
    EXPECT_EQ(app.doc->length(), 0u);
    EXPECT_EQ(app.doc->channels.size(), 2u);
    load(0, 0);
    e(app, 0, 0);
    EXPECT_TRUE(app.doc->channels.empty());
  }
}

// Center subtracts each channel's own mean: channel 0 averages 2 and channel 1 averages 15.
TEST_F(AudioEdits, CenterReversePolarityAndReverse) {
  SampleDoc& d = load(2, 2);
  d.channels = {{1.0f, 3.0f}, {10.0f, 20.0f}};
  edit_center(app, 0, 2);
  EXPECT_EQ(label(), "Center");
  EXPECT_EQ(ch(0), (std::vector<float>{-1.0f, 1.0f}));
  EXPECT_EQ(ch(1), (std::vector<float>{-5.0f, 5.0f}));

  SampleDoc& e = load(1, 4);
  e.channels[0] = {0.0f, -0.5f, NAN, 1e-30f};
  // Compared as bits because NaN never equals itself and the sign of zero is invisible to ==.
  const auto bits = [](const std::vector<float>& v) {
    std::vector<uint32_t> out;
    for (float x : v) out.push_back(std::bit_cast<uint32_t>(x));
    return out;
  };
  const auto before = bits(ch(0));
  // Polarity flips the sign bit, so 0.0 turns into -0.0, and a second flip gives back the exact
  // bits, NaN and 1e-30 included.
  edit_reverse_polarity(app, 0, 4);
  EXPECT_EQ(label(), "Reverse polarity");
  EXPECT_TRUE(std::signbit(ch(0)[0]));
  edit_reverse_polarity(app, 0, 4);
  EXPECT_EQ(bits(ch(0)), before);

  load_ramp(2, 6);
  // Only samples 2..4 are reversed, from 2 3 4 to 4 3 2; samples 0, 1 and 5 stay in place.
  edit_reverse(app, 2, 5);
  EXPECT_EQ(label(), "Reverse");
  EXPECT_EQ(ch(1), (std::vector<float>{0, 1, 4, 3, 2, 5}));
}

// An empty range leaves the revision as it was, though the undo entry is still recorded.
TEST_F(AudioEdits, CenterOfAnEmptySpanKeepsTheRevision) {
  SampleDoc& d = load(1, 10, 1.0f);
  const uint64_t revision = d.revision;
  edit_center(app, 5, 5);
  EXPECT_EQ(app.doc->revision, revision);
  EXPECT_EQ(label(), "Center");
}

TEST_F(AudioEdits, NormalizeAllRegions) {
  SampleDoc& d = load(1, 20, 0.0f);
  std::fill(d.channels[0].begin(), d.channels[0].begin() + 10, 0.5f);
  std::fill(d.channels[0].begin() + 10, d.channels[0].end(), 0.25f);
  const uint64_t revision = d.revision;
  // Each span is scaled so the peak listed for it reaches 0.5: the first, already at 0.5, is
  // unchanged, and the second, at 0.25, is doubled.
  edit_normalize_all_regions(app, {{0, 10}, {10, 20}, {0, 20}}, {0.5f, 0.25f}, 0.5f);
  EXPECT_EQ(label(), "Normalize all regions");
  EXPECT_EQ(ch(0)[0], 0.5f);
  EXPECT_EQ(ch(0)[15], 0.5f);  // doubled; the third span has no peak
  EXPECT_NE(app.doc->revision, revision);

  SampleDoc& quiet = load(1, 20, 0.0f);
  const uint64_t quiet_rev = quiet.revision;
  // A listed peak of 1e-10 falls under the normalize cutoff, so nothing changes and the revision
  // stays.
  edit_normalize_all_regions(app, {{0, 10}}, {1e-10f}, 0.5f);
  EXPECT_EQ(app.doc->revision, quiet_rev);
}

// Channels of 100 and 30 samples: every edit over 0..100 is clamped to each channel's own length
// and never resizes it.
TEST_F(AudioEdits, UnequalChannelsAreClampedPerChannel) {
  using Edit = void (*)(AppState&, uint64_t, uint64_t);
  for (Edit e : {edit_declick_in, edit_declick_out, edit_fade_in, edit_fade_out, edit_center, edit_reverse,
                 edit_reverse_polarity, edit_normalize}) {
    load(ChannelBuffers{std::vector<float>(100, 0.5f), std::vector<float>(30, 0.5f)});
    e(app, 0, 100);
    EXPECT_EQ(ch(0).size(), 100u);
    EXPECT_EQ(ch(1).size(), 30u);
  }
  load(ChannelBuffers{std::vector<float>(100, 0.5f), std::vector<float>(30, 0.5f)});
  // Clearing 20..80 reaches only samples 20..29 of the 30-sample channel, 10 in all.
  edit_clear(app, 20, 80, false);
  EXPECT_EQ(changed_from(0.5f, 1), 10u);
  load(ChannelBuffers{std::vector<float>(100, 1.0f), std::vector<float>(30, 1.0f)});
  // The fade of a trim applies to the shorter channel too, so its first sample reaches 0.
  edit_trim(app, 0, 100, true);
  EXPECT_EQ(ch(1).size(), 30u);
  EXPECT_EQ(ch(1)[0], 0.0f);
}

// ---- channel and format edits ----

TEST_F(AudioEdits, ChannelEditsTable) {
  using Edit = void (*)(AppState&);
  // renewed says whether the edit changed the revision; an edit with nothing to do, like
  // converting audio already stereo, must keep it.
  struct Case {
    Edit edit;
    const char* label;
    ChannelBuffers in;
    ChannelBuffers out;
    bool renewed;
  } cases[] = {
      {edit_convert_to_stereo, "Convert to stereo", {{1, 2}}, {{1, 2}, {1, 2}}, true},
      {edit_convert_to_stereo, "Convert to stereo", {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}, false},
      {edit_convert_to_mono, "Convert to mono", {{0.5f}, {-0.5f}}, {{0.0f}}, true},
      {edit_convert_to_mono, "Convert to mono", {{0.5f}}, {{0.5f}}, false},
      {edit_swap_channels, "Swap channels", {{1}, {2}, {3}, {4}}, {{2}, {1}, {3}, {4}}, true},
      {edit_swap_channels, "Swap channels", {{1}}, {{1}}, false},
      {edit_left_to_mono, "Left to mono", {{1}, {2}}, {{1}}, true},
      {edit_right_to_mono, "Right to mono", {{1}, {2}}, {{2}}, true},
      {edit_right_to_mono, "Right to mono", {{1}}, {{1}}, false},
      {edit_mono_format, "Mono format", {{0.0f, 1}, {-0.0f, 1}}, {{0.0f, 1}}, true},
      {edit_mono_format, "Mono format", {{0.0f, 1}, {0.0f, 2}}, {{0.0f, 1}, {0.0f, 2}}, false},
      {edit_mono_format, "Mono format", {{NAN}, {NAN}}, {}, false},
  };
  // Mono format merges channels only when they compare equal sample by sample: 0.0 and -0.0 merge,
  // while NaN channels never compare equal and stay apart.
  for (const auto& c : cases) {
    SampleDoc& d = load(c.in);
    const uint64_t revision = d.revision;
    c.edit(app);
    EXPECT_EQ(label(), c.label);
    EXPECT_EQ(app.doc->revision != revision, c.renewed) << c.label;
    // An empty expected set, as in the NaN case, skips the channel check.
    if (!c.out.empty()) {
      EXPECT_EQ(app.doc->channels, c.out) << c.label;
    }
  }
}

// Three channels of 0.3 average to 0.3 within float rounding.
TEST_F(AudioEdits, ConvertThreeChannelsToMono) {
  load(3, 4, 0.3f);
  edit_convert_to_mono(app);
  ASSERT_EQ(app.doc->channels.size(), 1u);
  EXPECT_NEAR(ch(0)[2], 0.3f, 1e-6f);
}

// The new depth renews the revision, but the sample values and audio_generation stay as they were.
TEST_F(AudioEdits, ResolutionChangesOnlyTheDepth) {
  SampleDoc& d = load(1, 4, 0.5f);
  const uint64_t revision = d.revision;
  const uint64_t generation = d.audio_generation;
  edit_set_resolution(app, SampleDepth::Int16);
  EXPECT_EQ(label(), "Resolution");
  EXPECT_EQ(app.doc->depth, SampleDepth::Int16);
  EXPECT_EQ(ch(0)[0], 0.5f);
  EXPECT_NE(app.doc->revision, revision);
  EXPECT_EQ(app.doc->audio_generation, generation);
}

// The length becomes 1000 / x and positions are divided by x with halves rounded away from zero:
// 301 / 2 is 150.5, giving 151. Marker and document tempos are multiplied by x and clamped to
// 20..999.999, so 600 × 2 gives 999.999, and both 5 × 2 and 30 × 0.5 give 20. Factors of 1 and -1
// change nothing.
TEST_F(AudioEdits, BakeInVarispeed) {
  struct Case {
    double x;
    uint64_t len_after;
    uint64_t marker_after;  // of a marker at 301
    float marker_bpm_in, marker_bpm_out;
    float tempo_in, tempo_out;
  } cases[] = {
      {2.0, 500, 151, 600.0f, 999.999f, 5.0f, 20.0f},
      {0.5, 2000, 602, 30.0f, 20.0f, 120.0f, 60.0f},
      {1.0, 1000, 301, 600.0f, 600.0f, 5.0f, 5.0f},    // nothing to do
      {-1.0, 1000, 301, 600.0f, 600.0f, 5.0f, 5.0f},   // impossible factor
  };
  for (const auto& c : cases) {
    SampleDoc& d = load(1, 1000, 0.5f);
    d.tempo = c.tempo_in;
    add_marker(301, c.marker_bpm_in);
    d.loops.push_back({101, 201});
    d.downbeat = 3;
    const uint64_t revision = d.revision;
    edit_bake_in_varispeed(app, c.x);
    EXPECT_EQ(label(), "Bake in varispeed");
    EXPECT_EQ(app.doc->length(), c.len_after) << c.x;
    EXPECT_EQ(app.doc->markers[0].pos, c.marker_after) << c.x;
    EXPECT_EQ(*app.doc->markers[0].bpm, c.marker_bpm_out) << c.x;
    EXPECT_EQ(app.doc->tempo, c.tempo_out) << c.x;
    EXPECT_EQ(app.doc->rate, 44'100u);
    // The revision renews only for a positive factor other than 1, while the undo label is
    // recorded in every case.
    EXPECT_EQ(app.doc->revision != revision, c.x > 0 && c.x != 1.0);
    if (c.x == 2.0) {
      // Loop ends 101 and 201 halve to 50.5 and 100.5, and the downbeat at 3 halves to 1.5, giving
      // 2.
      EXPECT_EQ(app.doc->loops[0], (LoopSpan{51, 101}));  // 50.5 and 100.5 away from zero
      EXPECT_EQ(*app.doc->downbeat, 2u);                  // 1.5
    }
  }
}

}  // namespace
}  // namespace korvane

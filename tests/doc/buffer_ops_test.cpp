/*
 * Tests the document editing helpers: shifting and scaling every kind of position, fading seams,
 * adapting a clip's channel count, and inserting, copying, deleting and splicing audio. They also
 * cover linear resampling, sample rate conversion and mono mixing. Most tests build a document
 * through doc_with, whose channels are shrunk so AddressSanitizer catches any access past a
 * channel's end, apply one edit, and compare channels, positions and the revision. An edit that
 * changes the document must leave a nonzero revision; one that changes nothing leaves the revision
 * at 0. Work handed to a ThreadPool must produce the same samples, bit for bit, as one thread.
 */
#include "doc/buffer_ops.h"

#include <gtest/gtest.h>

#include "doc/marker_fixtures.h"
#include "doc/sample_rate.h"

#include <cmath>
#include <memory>
#include <numeric>

namespace korvane {
namespace {

using Buf = std::vector<float>;

// Buffers sized exactly, so that ASan sees any read or write past a channel.
Buf tight(Buf b) {
  b.shrink_to_fit();
  return b;
}

// Each sample holds its own index plus from, so after an edit the values show where samples moved;
// for example, after deleting [10, 20), index 10 holds 20.
Buf ramp(size_t n, float from = 0.0f) {
  Buf b(n);
  std::iota(b.begin(), b.end(), from);
  return b;
}

using test::plain;
using test::region;

// Starts from new_sample_doc, so the revision is 0 and a test can tell whether an edit stamped it.
// Every channel is tightened before the document takes ownership.
SampleDoc doc_with(ChannelBuffers channels) {
  SampleDoc doc = new_sample_doc();
  for (Buf& ch : channels.write_all()) ch = tight(std::move(ch));
  doc.channels = std::move(channels);
  return doc;
}

// ---- positions -------------------------------------------------------------

TEST(PositionRules, InsertDeleteScale) {
  // A plain marker, both ends of a region, both ends of a loop and the downbeat all start at the
  // same value and must all end at the same value, so one rule covers every kind of position.
  // Inserting 5 at 10 moves positions at 10 or later by 5. Deleting [10, 20) collapses 15 and 20
  // onto 10 and moves 25 back to 15. 44099 × 48000/44100 ≈ 47998.9 truncates to 47998 and rounds
  // to 47999. Sums past UINT64_MAX clamp to it.
  struct Case {
    const char* what;
    void (*apply)(SampleDoc&);
    uint64_t before, after;
  } cases[] = {
      {"insert before", [](SampleDoc& d) { shift_positions_for_insert(d, 10, 5); }, 9, 9},
      {"insert at", [](SampleDoc& d) { shift_positions_for_insert(d, 10, 5); }, 10, 15},
      {"insert saturates", [](SampleDoc& d) { shift_positions_for_insert(d, 10, 5); }, UINT64_MAX - 2, UINT64_MAX},
      {"delete before", [](SampleDoc& d) { shift_positions_for_delete(d, 10, 20); }, 10, 10},
      {"delete inside", [](SampleDoc& d) { shift_positions_for_delete(d, 10, 20); }, 15, 10},
      {"delete at end", [](SampleDoc& d) { shift_positions_for_delete(d, 10, 20); }, 20, 10},
      {"delete after", [](SampleDoc& d) { shift_positions_for_delete(d, 10, 20); }, 25, 15},
      {"scale truncates", [](SampleDoc& d) { scale_positions(d, 48000.0 / 44100.0); }, 1, 1},
      {"scale 44099", [](SampleDoc& d) { scale_positions(d, 48000.0 / 44100.0); }, 44099, 47998},
      {"scale rounds", [](SampleDoc& d) { scale_positions(d, 48000.0 / 44100.0, true); }, 44099, 47999},
      {"scale saturates", [](SampleDoc& d) { scale_positions(d, 4.0); }, UINT64_MAX / 2, UINT64_MAX},
      {"scale by NaN gives 0", [](SampleDoc& d) { scale_positions(d, std::nan("")); }, 500, 0},
  };
  for (const Case& c : cases) {
    SampleDoc doc = new_sample_doc();
    doc.markers = {plain(c.before), region(c.before, c.before)};
    doc.loops = {{c.before, c.before}};
    doc.downbeat = c.before;
    c.apply(doc);
    EXPECT_EQ(doc.markers[0].pos, c.after) << c.what;
    // A plain marker has no end, and no shift may give it one.
    EXPECT_FALSE(doc.markers[0].end) << c.what;
    EXPECT_EQ(doc.markers[1].pos, c.after) << c.what;
    EXPECT_EQ(doc.markers[1].end, c.after) << c.what;
    EXPECT_EQ(doc.loops[0], (LoopSpan{c.after, c.after})) << c.what;
    EXPECT_EQ(doc.downbeat, c.after) << c.what;
  }
}

// ---- smooth_seam -----------------------------------------------------------

// 0.0 before the seam, 1.0 from it on.
Buf step(size_t n, size_t seam) {
  Buf b(n, 0.0f);
  for (size_t i = seam; i < n; ++i) b[i] = 1.0f;
  return b;
}

// Counts differing samples, which is how many the fade touched. It reads b at a's indices, so b
// must be at least as long as a.
size_t changed(const Buf& a, const Buf& b) {
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

// The fade reaches min(64, samples before the seam, samples after it) on each side and does
// nothing when that is under 2. A seam at 100 in 10000 samples changes 128. A seam at 9998 leaves
// two after it, so 4 change. Length 8 with the seam at 4 fades all 8.
TEST(SmoothSeam, LengthOfTheFade) {
  struct Case {
    size_t length, seam, expected_changed;
  } cases[] = {
      {3, 1, 0},          // under 4 samples
      {10000, 1, 0},      // one sample before the seam
      {10000, 0, 0},      //
      {10000, 9999, 0},   // one sample after it
      {10000, 10000, 0},  // seam at the end
      {10000, 20000, 0},  // beyond
      {10000, 100, 128},  // 64 on each side
      {10000, 9998, 4},   // two after the seam
      {8, 4, 8},          // half the length on each side
      {10, 5, 10},
  };
  for (const Case& c : cases) {
    // std::min keeps the step's seam inside the buffer, so the 20000 case builds a valid all-zero
    // channel while smooth_seam still receives the out-of-range seam.
    ChannelBuffers ch = {tight(step(c.length, std::min(c.seam, c.length)))};
    Buf before = ch[0];
    smooth_seam(ch, c.seam);
    EXPECT_EQ(changed(before, ch[0]), c.expected_changed) << c.length << " at " << c.seam;
  }
}

// Channel 1 is negated, so each channel must fade toward its own mean: +0.5 in one and -0.5 in the
// other. Samples 36 to 163 change. 35 keeps 0.0, and 164 already equals a sample far from the
// seam.
TEST(SmoothSeam, SeamSamplesMeetAtTheMean) {
  ChannelBuffers ch = {step(10000, 100), step(10000, 100)};
  for (float& v : ch.write(1)) v = -v;
  smooth_seam(ch, 100);
  for (const Buf& b : ch) {
    EXPECT_EQ(b[99], b[100]);
    EXPECT_FLOAT_EQ(b[35], 0.0f);
    EXPECT_FLOAT_EQ(b[164], b[1000]);
    EXPECT_NE(b[36], 0.0f);
  }
  EXPECT_FLOAT_EQ(ch[0][99], 0.5f);
  EXPECT_FLOAT_EQ(ch[1][99], -0.5f);
  // One step further from the seam the distance covered shrinks by 1/64: 98 holds 0.5 × 63/64 ≈
  // 0.4922, and 101 mirrors it as 1 − 0.4922.
  EXPECT_FLOAT_EQ(ch[0][98], 0.5f * (1.0f - 1.0f / 64.0f));
  EXPECT_FLOAT_EQ(ch[0][101], 1.0f - 0.5f * (1.0f - 1.0f / 64.0f));
}

// Every channel has its seam at 100 but fades only as far as its own length allows. 120 samples
// leave 20 after the seam, so 20 change on each side. 101 leaves one, which is too short. The
// 50-sample channel ends before the seam, and the empty channel stays empty.
TEST(SmoothSeam, ShortChannelsStayWithinTheirLength) {
  ChannelBuffers ch = {step(1000, 100), tight(step(120, 100)), tight(step(101, 100)), tight(step(50, 50)), Buf{}};
  ChannelBuffers before = ch;
  smooth_seam(ch, 100);
  EXPECT_EQ(changed(before[0], ch[0]), 128u);
  EXPECT_EQ(changed(before[1], ch[1]), 40u);  // 20 samples after the seam
  EXPECT_EQ(ch[1][99], ch[1][100]);
  EXPECT_EQ(ch[2], before[2]);  // one sample after the seam: too short
  EXPECT_EQ(ch[3], before[3]);
  EXPECT_TRUE(ch[4].empty());
}

// ---- match_channel_count ---------------------------------------------------

TEST(MatchChannelCount, Cases) {
  // Extra channels repeat the clip's channels in order, so two become 1, 2, 1. Fewer keeps the
  // first channels. An empty clip yields empty channels, and a count of 0 yields none.
  struct Case {
    uint64_t n;
    ChannelBuffers clip, expected;
  } cases[] = {
      {2, {{1, 2}}, {{1, 2}, {1, 2}}},
      {1, {{1, 2}, {3, 4}}, {{1, 2}}},
      {3, {{1}, {2}}, {{1}, {2}, {1}}},
      {2, {}, {{}, {}}},
      {0, {{1}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(match_channel_count(c.n, c.clip), c.expected) << c.n;
}

// ---- insert_audio_at -------------------------------------------------------

TEST(InsertAudioAt, AdaptsTheClipToTheChannels) {
  // The clip is adapted to the document's channel count first: a mono clip lands on both channels,
  // and a stereo clip into mono gives only its first channel. A position past a channel's end
  // appends at that channel's own end. A document with no channels gets nothing.
  struct Case {
    const char* what;
    ChannelBuffers doc, clip;
    uint64_t pos;
    ChannelBuffers expected;
  } cases[] = {
      {"mono clip into stereo", {{1, 2, 3}, {4, 5, 6}}, {{9, 8}}, 1, {{1, 9, 8, 2, 3}, {4, 9, 8, 5, 6}}},
      {"stereo clip into mono", {{1, 2, 3}}, {{9, 8}, {7, 6}}, 0, {{9, 8, 1, 2, 3}}},
      {"beyond the end appends", {{1, 2}, {3, 4}}, {{9}, {8}}, 50, {{1, 2, 9}, {3, 4, 8}}},
      {"at the end appends", {{1, 2}, {3, 4}}, {{9}, {8}}, 2, {{1, 2, 9}, {3, 4, 8}}},
      {"empty clip", {{1, 2}}, {}, 1, {{1, 2}}},
      {"no channels", {}, {{1, 2}}, 0, {}},
      {"short channel takes the clip at its own end", {{1, 2, 3, 4}, {5}}, {{9}}, 3, {{1, 2, 3, 9, 4}, {5, 9}}},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_with(c.doc);
    insert_audio_at(doc, c.pos, c.clip, false);
    EXPECT_EQ(doc.channels, c.expected) << c.what;
    // Each case stamps a revision, even the empty clip and the document without channels.
    EXPECT_NE(doc.revision, 0u) << c.what;
  }
}

// Inserting 10 at 40 leaves 39 where it is and moves 40 to 50. Region [30, 50) keeps its start,
// while its end moves to 60. Loop {10, 40} becomes {10, 50} because its end sits at the point. The
// downbeat at 45 goes to 55.
TEST(InsertAudioAt, MovesPositionsBehindTheInsertedAudio) {
  SampleDoc doc = doc_with({ramp(100), ramp(100)});
  doc.markers = {plain(39), plain(40), region(30, 50), plain(100), plain(500)};
  doc.loops = {{10, 40}, {40, 60}};
  doc.downbeat = 45;
  insert_audio_at(doc, 40, {ramp(10)}, false);
  std::vector<uint64_t> pos;
  for (const Marker& m : doc.markers) pos.push_back(m.pos);
  EXPECT_EQ(pos, (std::vector<uint64_t>{39, 50, 30, 110, 510}));
  EXPECT_EQ(doc.markers[2].end, 60u);  // the region containing the point grows
  EXPECT_EQ(doc.loops, (std::vector<LoopSpan>{{10, 50}, {50, 70}}));
  EXPECT_EQ(doc.downbeat, 55u);
  EXPECT_EQ(doc.length(), 110u);

  // Past the end: only positions at or beyond the old end move.
  insert_audio_at(doc, 1000, {ramp(5)}, false);
  // 110 is exactly the old end, so the 5 appended samples push this marker to 115.
  EXPECT_EQ(doc.markers[3].pos, 115u);
  EXPECT_EQ(doc.markers[0].pos, 39u);
}

// With smoothing on, both joins get the 64-sample fade: at 500, and at 700 where the 200 inserted
// samples end. Each seam pair meets at 0.5, while 435 and 600 lie beyond the fades.
TEST(InsertAudioAt, SmoothsBothSeams) {
  SampleDoc doc = doc_with({Buf(1000, 0.0f)});
  insert_audio_at(doc, 500, {Buf(200, 1.0f)}, true);
  const Buf& b = doc.channels[0];
  EXPECT_EQ(b[499], b[500]);
  EXPECT_FLOAT_EQ(b[500], 0.5f);
  EXPECT_EQ(b[699], b[700]);
  EXPECT_FLOAT_EQ(b[700], 0.5f);
  EXPECT_EQ(b[435], 0.0f);
  EXPECT_EQ(b[600], 1.0f);
}

// The clip is the document's own channels, so the whole clip must be read before the channels
// change. Inserting {1, 2} at 1 must give {1, 1, 2, 2}.
TEST(InsertAudioAt, IntoItself) {
  SampleDoc doc = doc_with({{1, 2}, {3, 4}});
  insert_audio_at(doc, 1, doc.channels, false);
  EXPECT_EQ(doc.channels, (ChannelBuffers{{1, 1, 2, 2}, {3, 3, 4, 4}}));
}

// With capacity reserved, the tail has to move within the same allocation, so the data pointer
// must not change.
TEST(InsertAudioAt, InPlaceWhenThereIsRoom) {
  SampleDoc doc = doc_with({ramp(10)});
  doc.channels.write(0).reserve(100);
  const float* data = doc.channels[0].data();
  insert_audio_at(doc, 4, {{-1, -2}}, false);
  EXPECT_EQ(doc.channels[0].data(), data);
  EXPECT_EQ(doc.channels[0], (Buf{0, 1, 2, 3, -1, -2, 4, 5, 6, 7, 8, 9}));
}

// ---- insert_silence_at -----------------------------------------------------

TEST(InsertSilenceAt, Cases) {
  // The marker at 2 moves whenever silence goes in at or before it. With no channels the insertion
  // point clamps to 0, so even pos 5 moves the marker to 5. Past the end, silence is appended at 3
  // and the marker stays.
  struct Case {
    const char* what;
    ChannelBuffers doc;
    uint64_t pos, n;
    ChannelBuffers expected;
    uint64_t marker_after;  // a marker at 2
  } cases[] = {
      {"middle", {{1, 2, 3}, {4, 5, 6}}, 1, 2, {{1, 0, 0, 2, 3}, {4, 0, 0, 5, 6}}, 4},
      {"at the marker", {{1, 2, 3}}, 2, 1, {{1, 2, 0, 3}}, 3},
      {"beyond the end", {{1, 2, 3}}, 9, 1, {{1, 2, 3, 0}}, 2},
      {"nothing", {{1, 2, 3}}, 0, 0, {{1, 2, 3}}, 2},
      {"no channels: point is 0", {}, 5, 3, {}, 5},
      {"short channel", {{1, 2, 3}, {4}}, 2, 1, {{1, 2, 0, 3}, {4, 0}}, 3},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_with(c.doc);
    doc.markers = {plain(2)};
    insert_silence_at(doc, c.pos, c.n);
    EXPECT_EQ(doc.channels, c.expected) << c.what;
    EXPECT_EQ(doc.markers[0].pos, c.marker_after) << c.what;
    EXPECT_NE(doc.revision, 0u) << c.what;
  }
}

// ---- copy_audio_range ------------------------------------------------------

TEST(CopyAudioRange, ClampsEachChannel) {
  // Each channel clamps the range to its own length, so [1, 3) takes two samples from the 4-long
  // channel but only {6} from the 2-long one. A range starting past a channel's end leaves that
  // channel empty without dropping it.
  struct Case {
    uint64_t start, end;
    ChannelBuffers expected;
  } cases[] = {
      {1, 3, {{2, 3}, {6}}},  {0, 100, {{1, 2, 3, 4}, {5, 6}}}, {2, 2, {{}, {}}},
      {3, 9, {{4}, {}}},      {10, 20, {{}, {}}},
  };
  ChannelBuffers channels = {tight({1, 2, 3, 4}), tight({5, 6})};
  for (const Case& c : cases)
    EXPECT_EQ(copy_audio_range(channels, c.start, c.end), c.expected) << c.start << ".." << c.end;
  EXPECT_TRUE(copy_audio_range({}, 0, 10).empty());
}

// ---- delete_audio_range ----------------------------------------------------

TEST(DeleteAudioRange, MovesPositions) {
  // Deleting [10, 20) keeps positions before 10, collapses those from 10 through 20 onto 10, and
  // moves later ones back by 10. Region [5, 30) straddles the cut and becomes [5, 20). Region [12,
  // 18) lies wholly inside and collapses onto 10. Loop {20, 40} becomes {10, 30}.
  SampleDoc doc = doc_with({ramp(100), ramp(100)});
  doc.markers = {plain(10), plain(15), plain(20), plain(25), region(12, 18), region(5, 30)};
  doc.loops = {{0, 15}, {20, 40}};
  doc.downbeat = 25;
  delete_audio_range(doc, 10, 20, false);
  std::vector<uint64_t> pos;
  for (const Marker& m : doc.markers) pos.push_back(m.pos);
  EXPECT_EQ(pos, (std::vector<uint64_t>{10, 10, 10, 15, 10, 5}));
  EXPECT_EQ(doc.markers[4].end, 10u);  // wholly inside: now a degenerate region
  EXPECT_EQ(doc.markers[5].end, 20u);
  EXPECT_EQ(doc.loops, (std::vector<LoopSpan>{{0, 10}, {10, 30}}));
  EXPECT_EQ(doc.downbeat, 15u);
  EXPECT_EQ(doc.channels[0], doc.channels[1]);
  EXPECT_EQ(doc.length(), 90u);
  // Index 9 still holds 9, and index 10 now holds the value that was at 20.
  EXPECT_EQ(doc.channels[0][9], 9.0f);
  EXPECT_EQ(doc.channels[0][10], 20.0f);
}

// A delete that removes no sample (start at or past the length, an empty range, or no channels)
// leaves the revision at 0; any removal stamps it. Each channel clamps the range to its own
// length, so {5, 6} loses only its second sample.
TEST(DeleteAudioRange, Cases) {
  struct Case {
    const char* what;
    ChannelBuffers doc;
    uint64_t start, end;
    ChannelBuffers expected;
    bool stamps;
  } cases[] = {
      {"middle", {{1, 2, 3, 4}, {5, 6, 7, 8}}, 1, 3, {{1, 4}, {5, 8}}, true},
      {"end clamped", {{1, 2, 3, 4}}, 2, 99, {{1, 2}}, true},
      {"start at the length", {{1, 2, 3, 4}}, 4, 9, {{1, 2, 3, 4}}, false},
      {"start past the length", {{1, 2, 3, 4}}, 7, 9, {{1, 2, 3, 4}}, false},
      {"empty range", {{1, 2, 3, 4}}, 2, 2, {{1, 2, 3, 4}}, false},
      {"no channels", {}, 0, 9, {}, false},
      {"short channel clamped to its own length", {{1, 2, 3, 4}, {5, 6}}, 1, 3, {{1, 4}, {5}}, true},
      {"short channel ends before the range", {{1, 2, 3, 4}, {5}}, 2, 4, {{1, 2}, {5}}, true},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_with(c.doc);
    delete_audio_range(doc, c.start, c.end, false);
    EXPECT_EQ(doc.channels, c.expected) << c.what;
    EXPECT_EQ(doc.revision != 0, c.stamps) << c.what;
  }
}

// Deleting [0, end) with end at or past the length empties every channel but keeps the channel
// count. Markers, loops and the downbeat are removed rather than collapsed onto 0.
TEST(DeleteAudioRange, WholeAudioClearsPositions) {
  for (uint64_t end : {uint64_t{100}, uint64_t{5000}}) {
    SampleDoc doc = doc_with({ramp(100), ramp(100)});
    doc.markers = {plain(10), region(20, 30)};
    doc.loops = {{1, 2}};
    doc.downbeat = 3;
    delete_audio_range(doc, 0, end, true);
    EXPECT_EQ(doc.channels, (ChannelBuffers{{}, {}}));
    EXPECT_TRUE(doc.markers.empty());
    EXPECT_TRUE(doc.loops.empty());
    EXPECT_FALSE(doc.downbeat);
  }
}

TEST(DeleteAudioRange, SmoothsTheJoin) {
  SampleDoc doc = doc_with({Buf(1000, 0.0f)});
  for (size_t i = 400; i < 1000; ++i) doc.channels.write(0)[i] = 1.0f;
  delete_audio_range(doc, 300, 400, true);
  EXPECT_EQ(doc.channels[0][299], 0.5f);
  EXPECT_EQ(doc.channels[0][300], 0.5f);
  EXPECT_EQ(doc.channels[0][235], 0.0f);
  EXPECT_EQ(doc.channels[0][364], 1.0f);
}

// ---- keep_one_channel ------------------------------------------------------

TEST(KeepOneChannel, Cases) {
  SampleDoc stereo = doc_with({{1, 2}, {3, 4}});
  keep_one_channel(stereo, 1);
  EXPECT_EQ(stereo.channels, (ChannelBuffers{{3, 4}}));
  EXPECT_NE(stereo.revision, 0u);

  // Mono has no channel 1, so the document stays as it was and the revision stays 0.
  SampleDoc mono = doc_with({{1, 2}});
  keep_one_channel(mono, 1);
  EXPECT_EQ(mono.channels, (ChannelBuffers{{1, 2}}));
  EXPECT_EQ(mono.revision, 0u);
}

// ---- write_spliced ------------------------------------------------------------

// A range replaced by other samples (or zeros, or nothing), written in place
// or from the old channel into another buffer of every kind an edit meets:
// new memory, a spare buffer longer or a little shorter than the result, and
// long audio split across a pool's threads. Always the plain splice.
TEST(WriteSpliced, EveryWayTheSameChannel) {
  // Every case runs once with no pool and once on these three workers.
  ThreadPool pool(3);
  // Three times 2^20 plus 5. The long cut runs from 1,000,003 to 2^21 + 9, so neither end falls on
  // a round boundary.
  const size_t kLong = (size_t{1} << 20) * 3 + 5;
  const Buf clip = ramp(40, 1000.0f);
  const struct {
    const char* what;
    size_t len;
    uint64_t start, end;
    const float* src;
    uint64_t n;
  } cases[] = {
      {"cut", 100, 10, 30, nullptr, 0},
      {"insert", 100, 50, 50, clip.data(), 40},
      {"replace with fewer", 100, 5, 60, clip.data(), 7},
      {"replace with as many", 100, 0, 40, clip.data(), 40},
      {"silence at the end", 100, 100, 100, nullptr, 33},
      {"long cut", kLong, 1'000'003, 1'048'576 * 2 + 9, nullptr, 0},
      {"long insert", kLong, 2'500'000, 2'500'000, clip.data(), 40},
  };
  // Each target starts with a size, contents or capacity unlike the result, so write_spliced must
  // leave exactly the wanted samples whatever the destination held.
  const struct {
    const char* what;
    std::function<Buf(size_t len)> out;  // empty function: in place
    bool room;                           // in place: spare capacity for growth
  } targets[] = {
      {"in place", {}, false},
      {"in place with room", {}, true},
      {"new memory", [](size_t) { return Buf(); }, false},
      {"a longer spare buffer", [](size_t len) { return Buf(len + 100, 9.0f); }, false},
      {"a slightly shorter spare buffer",
       [](size_t len) {
         // Three samples short of the result, yet with spare capacity, so reaching the result's
         // length needs no new allocation.
         Buf b(len - 3, 9.0f);
         b.reserve(len + 100);
         return b;
       },
       false},
  };
  for (const auto& c : cases) {
    const Buf in = ramp(c.len);
    // want is the splice written out directly: the first start samples, then n samples from src or
    // zeros when src is null, then everything from end on.
    Buf want(in.begin(), in.begin() + static_cast<ptrdiff_t>(c.start));
    for (uint64_t i = 0; i < c.n; ++i) want.push_back(c.src ? c.src[i] : 0.0f);
    want.insert(want.end(), in.begin() + static_cast<ptrdiff_t>(c.end), in.end());
    for (const auto& t : targets) {
      // A null pool runs the splice on the calling thread; the pool may spread it over its
      // workers.
      for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &pool}) {
        Buf got;
        if (t.out) {
          got = t.out(want.size());
          write_spliced(in, got, c.start, c.end, c.src, c.n, p);
        } else {
          got = in;
          // Reserving in.size() + n lets any growth happen without a new allocation.
          if (t.room) got.reserve(in.size() + c.n);
          // Source and destination are the same vector, so the tail must be read before it is
          // overwritten.
          write_spliced(got, got, c.start, c.end, c.src, c.n, p);
        }
        EXPECT_TRUE(got == want) << c.what << ", " << t.what << (p ? ", split" : "");
      }
    }
  }
}

// ---- resample_linear and convert_sample_rate ------------------------------

// The formula, written out plainly for comparison.
Buf resample_reference(const Buf& in, double x) {
  // The output length is in.size() × x rounded half away from zero. Sample i reads input position
  // i / x and interpolates from floor to the next sample, holding the last sample past the end.
  // For {0, 1, 3, -1} at x 2, sample 7 reads 3.5 and gives -1.
  Buf out(static_cast<size_t>(std::llround(static_cast<double>(in.size()) * x)));
  for (size_t i = 0; i < out.size(); ++i) {
    double pos = static_cast<double>(i) / x;
    size_t k = static_cast<size_t>(pos);
    float a = k < in.size() ? in[k] : 0.0f;
    float b = k + 1 < in.size() ? in[k + 1] : a;
    // The comparisons against this are bit for bit, so this exact order of float operations is
    // what resample_linear must match; a rearranged formula could round differently.
    out[i] = (b - a) * static_cast<float>(pos - static_cast<double>(k)) + a;
  }
  return out;
}

TEST(ResampleLinear, Identity) {
  Buf in = {0.5f, -1.0f, 0.25f, 3.0f};
  EXPECT_EQ(resample_linear(in, 1.0), in);
}

// Doubling reads positions 0, 0.5, 1 and so on up to 3.5. Halfway points average their neighbours,
// and 3.5 has no next sample, so it holds -1.
TEST(ResampleLinear, DoubleRateAveragesNeighboursAndHoldsTheLast) {
  Buf in = {0.0f, 1.0f, 3.0f, -1.0f};
  EXPECT_EQ(resample_linear(in, 2.0), (Buf{0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 1.0f, -1.0f, -1.0f}));
}

// 3 × 0.5 = 1.5 gives 2, and 5 × 0.5 = 2.5 gives 3. A negative, NaN or infinite factor, or empty
// input, gives no samples.
TEST(ResampleLinear, Lengths) {
  struct Case {
    size_t in;
    double x;
    size_t out;
  } cases[] = {
      {44100, 48000.0 / 44100.0, 48000},
      {44100, 22050.0 / 44100.0, 22050},
      {3, 0.5, 2},  // 1.5 rounds away from zero
      {5, 0.5, 3},
      {10, -1.0, 0},
      {10, std::nan(""), 0},
      {10, INFINITY, 0},
      {0, 2.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(resample_linear(tight(ramp(c.in)), c.x).size(), c.out) << c.in << " x " << c.x;
}

TEST(ResampleLinear, MatchesTheFormulaExactly) {
  Buf in(5000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(static_cast<float>(i) * 0.37f) * 0.8f;
  for (double x : {48000.0 / 44100.0, 44100.0 / 48000.0, 96000.0 / 44100.0, 8000.0 / 44100.0, 1.0 / 3.0, 3.0,
                   0.999999, 1.000001, 0.5, 0.7, 44100.0 / 44099.0, std::sqrt(2.0), 1.0 / std::sqrt(2.0), 7.5}) {
    Buf got = resample_linear(in, x);
    Buf want = resample_reference(in, x);
    ASSERT_EQ(got.size(), want.size()) << x;
    size_t mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i) mismatches += got[i] != want[i];
    EXPECT_EQ(mismatches, 0u) << x;
  }
}

// Long audio split across a pool's threads, written into new memory or over
// a spare buffer: the same samples, bit for bit, as one thread makes them.
TEST(ResampleLinear, SplitAcrossThreadsTheSameSamples) {
  Buf in((size_t{1} << 20) * 3 + 11);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(static_cast<float>(i) * 0.37f) * 0.8f;
  ThreadPool pool(3);
  for (double x : {48000.0 / 44100.0, 44100.0 / 48000.0, 1.0 / 3.0}) {
    const Buf want = resample_linear(in, x);
    // fresh starts with no channel, and spare starts with one longer channel filled with 9.0. Both
    // must end up exactly as long as want, with every sample written.
    ChannelBuffers fresh, spare = {Buf(want.size() + 100, 9.0f)};
    resample_channels_into({in}, x, fresh, &pool);
    resample_channels_into({in}, x, spare, &pool);
    EXPECT_TRUE(fresh[0] == want) << x;
    EXPECT_TRUE(spare[0] == want) << x;
  }
}

// A document's channels (of any count and length) resampled by every thread
// of pools of any size at once: each the same, bit for bit, as one channel
// resampled alone by one thread.
TEST(ConvertSampleRate, AllChannelsOnThePoolTheSameSamples) {
  // 2^20 + 3 × 32768 + 11 samples, long enough to span several pieces of work.
  Buf in((size_t{1} << 20) + 32768 * 3 + 11);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(static_cast<float>(i) * 0.37f) * 0.8f;
  const double x = 48000.0 / 44100.0;
  // A mono document, and one whose three channels differ in length, so unequal amounts of work
  // share the pool.
  for (const ChannelBuffers& channels : {ChannelBuffers{in}, ChannelBuffers{in, ramp(5000), Buf(70001, 0.25f)}}) {
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
      // 0 threads means no pool, passed as nullptr.
      std::unique_ptr<ThreadPool> pool = threads ? std::make_unique<ThreadPool>(threads) : nullptr;
      SampleDoc doc = doc_with(channels);
      doc.markers = {plain(1'000'001)};
      ASSERT_TRUE(convert_sample_rate(doc, 48000, pool.get()));
      ASSERT_EQ(doc.channels.size(), channels.size());
      for (size_t c = 0; c < channels.size(); ++c)
        EXPECT_TRUE(doc.channels[c] == resample_linear(channels[c], x)) << threads << " threads, channel " << c;
      // 1,000,001 × 48000/44100 ≈ 1,088,436.46, giving 1,088,436.
      EXPECT_EQ(doc.markers[0].pos, 1'088'436u);
    }
  }
}

// Positions scale by truncation. At 48000, marker 1 becomes 1.09 → 1 and 44099 becomes 47998.9 →
// 47998. At 22050, 1 becomes 0.5 → 0 and 44099 becomes 22049.5 → 22049.
TEST(ConvertSampleRate, ResamplesAndScalesPositions) {
  struct Case {
    uint32_t to;
    uint64_t length, first, last;
  } cases[] = {
      {48000, 48000, 1, 47998},
      {22050, 22050, 0, 22049},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_with({ramp(44100), ramp(44100)});
    doc.markers = {plain(1), plain(44099)};
    EXPECT_TRUE(convert_sample_rate(doc, c.to));
    EXPECT_EQ(doc.rate, c.to);
    EXPECT_EQ(doc.channels[0].size(), c.length);
    EXPECT_EQ(doc.channels[1].size(), c.length);
    EXPECT_EQ(doc.markers[0].pos, c.first);
    EXPECT_EQ(doc.markers[1].pos, c.last);
    EXPECT_NE(doc.revision, 0u);
  }
}

// A target of 0 or of the current rate returns true but changes nothing, not even the revision.
TEST(ConvertSampleRate, NothingForZeroOrSameRate) {
  for (uint32_t to : {0u, 44100u}) {
    SampleDoc doc = doc_with({ramp(10)});
    doc.markers = {plain(5)};
    EXPECT_TRUE(convert_sample_rate(doc, to));
    EXPECT_EQ(doc.rate, 44100u);
    EXPECT_EQ(doc.channels[0], ramp(10));
    EXPECT_EQ(doc.markers[0].pos, 5u);
    EXPECT_EQ(doc.revision, 0u);
  }
}

// Two million frames at 1 Hz would become 88 billion at 44.1 kHz: refused
// before anything is allocated, the document as it was.
TEST(ConvertSampleRate, RefusesAudioNoMachineCouldHold) {
  // 2,000,000 × 44100 is 88.2 billion frames per channel.
  SampleDoc doc = doc_with({std::vector<float>(2'000'000, 0.5f), std::vector<float>(2'000'000, 0.5f)});
  doc.rate = 1;
  doc.markers = {plain(5)};
  EXPECT_FALSE(convert_sample_rate(doc, 44100));
  EXPECT_EQ(doc.rate, 1u);
  EXPECT_EQ(doc.channels[0].size(), 2'000'000u);
  EXPECT_EQ(doc.markers[0].pos, 5u);
  EXPECT_EQ(doc.revision, 0u);
  // 2^40 frames scaled by 1e9 yields no length, while 44100 scaled by 48000/44100 yields 48000.
  EXPECT_FALSE(resampled_length(uint64_t{1} << 40, 1e9, 1));
  EXPECT_EQ(resampled_length(44100, 48000.0 / 44100.0, 2), 48000u);
}

TEST(SampleRateRange, FromOneHertzToEightTimes192k) {
  // The upper bound 1,536,000 is 8 × 192,000.
  for (uint64_t ok : {1ull, 8000ull, 44100ull, 1'536'000ull}) EXPECT_TRUE(sample_rate_in_range(ok)) << ok;
  for (uint64_t bad : {0ull, 1'536'001ull, 4'000'000'000ull}) EXPECT_FALSE(sample_rate_in_range(bad)) << bad;
  EXPECT_EQ(sample_rate_out_of_range_text(4'000'000'000), "The sample rate of 4,000,000,000 Hz is outside 1 Hz to 1,536,000 Hz");
  EXPECT_EQ(sample_rate_out_of_range_text(0), "The sample rate of 0 Hz is outside 1 Hz to 1,536,000 Hz");
  EXPECT_EQ(sample_rate_out_of_range_text(1'536'001), "The sample rate of 1,536,001 Hz is outside 1 Hz to 1,536,000 Hz");
  // The literal is 1,920,000 despite its digit grouping, and the message regroups it by thousands.
  EXPECT_EQ(sample_rate_out_of_range_text(192'000'0), "The sample rate of 1,920,000 Hz is outside 1 Hz to 1,536,000 Hz");
}

// With a rate of 0 there is no source rate to convert from. Samples and markers stay, the rate
// becomes 48000, and the revision is stamped.
TEST(ConvertSampleRate, DocumentWithoutRateTakesTheNewRate) {
  SampleDoc doc = doc_with({ramp(10)});
  doc.rate = 0;
  doc.markers = {plain(5)};
  EXPECT_TRUE(convert_sample_rate(doc, 48000));
  EXPECT_EQ(doc.rate, 48000u);
  EXPECT_EQ(doc.channels[0], ramp(10));
  EXPECT_EQ(doc.markers[0].pos, 5u);
  EXPECT_NE(doc.revision, 0u);
}

// ---- mix_to_mono -----------------------------------------------------------

TEST(MixToMono, Cases) {
  // The mix is as long as channel 0 and divides by the channel count. A short channel adds 0 but
  // still counts, so {1, 1, 1} with {1} gives 1, then (1 + 0) / 2 = 0.5.
  struct Case {
    const char* what;
    ChannelBuffers channels;
    Buf expected;
  } cases[] = {
      {"opposites cancel", {{1, 1}, {-1, -1}}, {0, 0}},
      {"one channel", {{0.25f, -3}}, {0.25f, -3}},
      {"none", {}, {}},
      {"short channel leaves its share at 0", {{1, 1, 1}, {1}}, {1, 0.5f, 0.5f}},
      {"longer channel is cut to channel 0", {{1}, {1, 1, 1}}, {1}},
      {"three channels", {{3}, {3}, {3}}, {3}},
  };
  for (const Case& c : cases) {
    ChannelBuffers channels = c.channels;
    for (Buf& b : channels.write_all()) b = tight(b);
    EXPECT_EQ(mix_to_mono(channels), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace korvane

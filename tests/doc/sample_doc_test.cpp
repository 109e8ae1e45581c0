/*
 * Tests the document model: a fresh document's defaults, unique revision numbers, copy-on-write
 * sharing of channel buffers and whole documents, marker equality and kinds, and saturating
 * numeric conversions.
 */
#include "doc/sample_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <utility>

#include "doc/numeric.h"

namespace korvane {
namespace {

TEST(SampleDoc, FreshDocument) {
  SampleDoc doc = new_sample_doc();
  EXPECT_EQ(doc.channels.size(), 2u);
  EXPECT_EQ(doc.length(), 0u);
  EXPECT_EQ(doc.revision, 0u);
  EXPECT_EQ(doc.tempo, 120.0f);
  EXPECT_EQ(doc.rate, 44100u);
  EXPECT_EQ(doc.title, "Recording 01");
  EXPECT_EQ(doc.depth, SampleDepth::Float32);
  EXPECT_FALSE(doc.downbeat);
}

// 16,000 draws from 8 threads must all differ, and none may be 0, the revision a fresh document
// starts with.
TEST(SampleDoc, RevisionsAreDistinctAcrossThreads) {
  constexpr int kThreads = 8, kDraws = 2000;
  std::vector<std::vector<uint64_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(next_revision());
    });
  for (auto& th : threads) th.join();
  std::set<uint64_t> all;
  for (auto& v : drawn) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kDraws));
  EXPECT_EQ(all.count(0), 0u);
}

// A clone keeps the revision and shares every channel buffer. Reading through a non-const document
// copies nothing. Only write() on a shared channel copies that channel alone. After that the
// original holds its buffer alone and writes it in place.
TEST(SampleDoc, CloneKeepsRevisionAndSharesTheAudioUntilASampleChanges) {
  SampleDoc doc = new_sample_doc();
  doc.channels.set(0, {1, 2, 3});
  stamp_audio_change(doc);
  const float* left = doc.channels[0].data();
  const float* right = doc.channels[1].data();
  SampleDoc copy = clone_sample_doc(doc);
  EXPECT_EQ(copy.revision, doc.revision);
  copy.markers.push_back(Marker{});
  // Reading either, through a document that may be changed, copies nothing.
  EXPECT_EQ(std::as_const(copy).channels[0].data(), left);
  EXPECT_EQ(copy.channels[0].data(), left);
  EXPECT_TRUE(doc.channels.shared(0));

  copy.channels.write(0)[0] = 9;
  EXPECT_EQ(doc.channels[0][0], 1);
  EXPECT_EQ(doc.channels[0].data(), left);
  EXPECT_NE(copy.channels[0].data(), left);
  EXPECT_EQ(copy.channels[1].data(), right) << "a channel no sample of which changed stays shared";
  // Once nobody else holds it, a buffer is written in place.
  EXPECT_FALSE(doc.channels.shared(0));
  doc.channels.write(0)[1] = 7;
  EXPECT_EQ(doc.channels[0].data(), left);
  EXPECT_EQ(copy.channels[0], (std::vector<float>{9, 2, 3}));
}

// release() copies a buffer while another holder shares it. Once it is the sole holder it moves
// the buffer out, leaving the channel empty.
TEST(SampleDoc, ReleasingAChannelMovesOnlyABufferNobodyElseHolds) {
  ChannelBuffers a{{1, 2}, {3, 4}};
  ChannelBuffers b = a;
  const float* first = a[0].data();
  std::vector<float> copied = b.release(0);  // shared with a: copied
  EXPECT_NE(copied.data(), first);
  EXPECT_EQ(a[0], (std::vector<float>{1, 2}));
  b = ChannelBuffers{};
  std::vector<float> moved = a.release(0);  // a's own now: moved out
  EXPECT_EQ(moved.data(), first);
  EXPECT_TRUE(a[0].empty());
}

// make_doc_unique returns the same object when ref is the only holder, and a separate copy when
// another pointer shares it.
TEST(SampleDoc, CopyOnWriteCopiesOnlyWhenShared) {
  DocPtr ref = std::make_shared<SampleDoc>(new_sample_doc());
  SampleDoc* before = ref.get();
  EXPECT_EQ(&make_doc_unique(ref), before);  // sole holder: changed in place
  DocPtr other = ref;
  SampleDoc& mine = make_doc_unique(ref);
  EXPECT_NE(&mine, other.get());
  mine.title = "changed";
  EXPECT_EQ(other->title, "Recording 01");
}

// A NaN bpm makes a marker unequal to itself, so even a list compared with itself is unequal. A
// difference in end alone also makes lists unequal.
TEST(SampleDoc, MarkersEqual) {
  Marker a;
  a.bpm = std::nanf("");
  EXPECT_FALSE(markers_equal({a}, {a}));
  EXPECT_TRUE(markers_equal({}, {}));
  Marker b;
  b.name = "x";
  Marker c = b;
  EXPECT_TRUE(markers_equal({b}, {c}));
  c.end = 5;
  EXPECT_FALSE(markers_equal({b}, {c}));
}

// A region needs end strictly greater than pos. A tempo marker has a bpm and is not a region, so
// raising end to 11 turns it into a region.
TEST(SampleDoc, MarkerKinds) {
  Marker m;
  m.pos = 10;
  m.end = 10;
  m.bpm = 90.0f;
  EXPECT_FALSE(m.is_region());
  EXPECT_TRUE(m.is_tempo_marker());
  m.end = 11;
  EXPECT_TRUE(m.is_region());
  EXPECT_FALSE(m.is_tempo_marker());
}

// NaN gives 0. Negatives give 0 for unsigned results, and out-of-range values saturate. Rounding
// takes halves away from zero, so 1.5 gives 2 and -0.5 gives -1.
TEST(Numeric, ConversionsSaturate) {
  struct Case {
    double in;
    uint64_t trunc, round;
  } cases[] = {
      {-5.0, 0, 0},
      {std::nan(""), 0, 0},
      {1.5, 1, 2},
      {2.4999, 2, 2},
      {1e30, UINT64_MAX, UINT64_MAX},
      {INFINITY, UINT64_MAX, UINT64_MAX},
      {-INFINITY, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trunc_to_u64(c.in), c.trunc) << c.in;
    EXPECT_EQ(round_to_u64(c.in), c.round) << c.in;
  }
  EXPECT_EQ(round_to_i64(-0.5), -1);
  EXPECT_EQ(trunc_to_i64(std::nan("")), 0);
  EXPECT_EQ(trunc_to_i64(-1e300), INT64_MIN);
  EXPECT_EQ(trunc_to_i64(1e300), INT64_MAX);
}

}  // namespace
}  // namespace korvane

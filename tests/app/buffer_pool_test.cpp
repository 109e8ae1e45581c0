#include "app/buffer_pool.h"

#include <gtest/gtest.h>

#include <set>

#include "app/audio_edits.h"
#include "app_fixture.h"

namespace korvane {
namespace {

DocPtr doc_of(size_t len) {
  auto d = std::make_shared<SampleDoc>(new_sample_doc());
  d->channels.assign(2, std::vector<float>(len, 0.5f));
  return d;
}

TEST(BufferPool, TakesOnlyUnsharedLargeBuffers) {
  BufferPool pool;
  DocPtr shared = doc_of(BufferPool::kMinSamples);
  DocPtr other = shared;
  pool.give(shared);
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_EQ(other->channels[0].size(), BufferPool::kMinSamples);  // untouched

  pool.give(doc_of(BufferPool::kMinSamples - 1));
  EXPECT_EQ(pool.size(), 0u);

  pool.give(doc_of(BufferPool::kMinSamples * 2));
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_TRUE(pool.take(BufferPool::kMinSamples * 3).capacity() < BufferPool::kMinSamples * 3);
  std::vector<float> b = pool.take(BufferPool::kMinSamples);
  EXPECT_GE(b.capacity(), BufferPool::kMinSamples * 2);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(pool.size(), 1u);
}

TEST(BufferPool, CloneKeepsEverythingButWhereTheAudioLives) {
  BufferPool pool;
  pool.give(doc_of(BufferPool::kMinSamples * 2));
  SampleDoc src = new_sample_doc();
  src.channels = {std::vector<float>(BufferPool::kMinSamples, 0.25f), {1.0f, 2.0f}};
  src.markers.resize(2);
  src.markers[1].name = "Kick";
  src.loops = {{1, 2}};
  src.downbeat = 7;
  src.title = "Take";
  src.comments = "c";
  src.filename = "f.wav";
  src.tempo = 99.0f;
  src.beats = 3.0f;
  src.tempo_synced = true;
  src.frozen = true;
  src.depth = SampleDepth::Int16;
  src.rate = 22050;
  src.revision = 42;
  SampleDoc copy = clone_reusing(src, pool);
  SampleDoc plain = clone_sample_doc(src);
  EXPECT_EQ(copy.channels, plain.channels);
  EXPECT_TRUE(markers_equal(copy.markers, plain.markers));
  EXPECT_EQ(copy.loops, plain.loops);
  EXPECT_EQ(copy.downbeat, plain.downbeat);
  EXPECT_EQ(copy.title + copy.comments + copy.filename, plain.title + plain.comments + plain.filename);
  EXPECT_EQ(copy.tempo, plain.tempo);
  EXPECT_EQ(copy.beats, plain.beats);
  EXPECT_EQ(copy.tempo_synced, plain.tempo_synced);
  EXPECT_EQ(copy.frozen, plain.frozen);
  EXPECT_EQ(copy.depth, plain.depth);
  EXPECT_EQ(copy.rate, plain.rate);
  EXPECT_EQ(copy.revision, plain.revision);
  EXPECT_GE(copy.channels[0].capacity(), BufferPool::kMinSamples * 2);  // from the pool
}

TEST(BufferPool, EditsReuseMemoryOfDroppedHistoryWithoutTouchingKeptEntries) {
  AppFixture f;
  f.load(1, BufferPool::kMinSamples, 0.5f);
  std::set<const float*> seen;
  bool reused = false;
  for (int i = 0; i < 14; ++i) {
    edit_reverse_polarity(f.app, 0, 1);
    const float* data = f.app.doc->channels[0].data();
    reused = reused || seen.count(data);
    seen.insert(data);
  }
  EXPECT_TRUE(reused);
  ASSERT_EQ(f.app.undo_stack.size(), kUndoMaxEntries);
  for (const auto& e : f.app.undo_stack) {
    ASSERT_EQ(e.doc->channels[0].size(), BufferPool::kMinSamples);
    EXPECT_EQ(e.doc->channels[0][1], 0.5f);
  }
  EXPECT_EQ(engine_document(f.app.shared()), f.app.doc);
}

}  // namespace
}  // namespace korvane

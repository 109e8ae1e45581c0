/*
 * Tests for BufferPool, which holds large channel vectors from documents that are no longer shared
 * so that later copies can reuse memory that is already allocated. The first group drives the pool
 * directly: give accepts a document within a byte bound, take hands back a buffer, clone_reusing
 * copies a document through it, and make_ahead fills it on another thread. The later groups drive
 * it through the app: edits, undo and redo, cut and paste, new and opened documents, and
 * make_spare_buffers_ahead. Those tests check which buffer pointers end up where and how many
 * bytes the pool holds.
 */
#include "app/buffer_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "app/commands/audio_edits.h"
#include "app/dispatcher.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/open_file.h"
#include "app/commands/undo_redo.h"
#include "app/undo.h"
#include "doc/fresh_audio.h"
#include "app_fixture.h"
#include "io/wav_writer.h"
#include "project/project_file.h"
#include "project/project_test_support.h"

namespace korvane {
namespace {

// Two channels of len samples, all 0.5; as floats each channel takes len * 4 bytes, so
// doc_of(kMinSamples) offers two buffers of kMinSamples * 4 bytes.
DocPtr doc_of(size_t len) {
  auto d = std::make_shared<SampleDoc>(new_sample_doc());
  d->channels.assign(2, std::vector<float>(len, 0.5f));
  return d;
}

// Passed as give's byte bound, it lets the pool keep every buffer it accepts.
constexpr uint64_t kNoLimit = UINT64_MAX;

TEST(BufferPool, TakesOnlyUnsharedLargeBuffers) {
  BufferPool pool;
  DocPtr shared = doc_of(BufferPool::kMinSamples);
  // A second owner means the pool must leave the channels alone.
  DocPtr other = shared;
  pool.give(shared, kNoLimit);
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_EQ(other->channels[0].size(), BufferPool::kMinSamples);  // untouched

  // One sample short of kMinSamples is refused, although nothing else holds the document.
  pool.give(doc_of(BufferPool::kMinSamples - 1), kNoLimit);
  EXPECT_EQ(pool.size(), 0u);

  pool.give(doc_of(BufferPool::kMinSamples * 2), kNoLimit);
  EXPECT_EQ(pool.size(), 2u);
  // No buffer holds 3 * kMinSamples, so the result is too small; this take also leaves both
  // buffers in place, since the size drops only to 1 after the next take.
  EXPECT_TRUE(pool.take(BufferPool::kMinSamples * 3).capacity() < BufferPool::kMinSamples * 3);
  std::vector<float> b = pool.take(BufferPool::kMinSamples);
  EXPECT_GE(b.capacity(), BufferPool::kMinSamples * 2);
  EXPECT_EQ(b.size(), BufferPool::kMinSamples * 2) << "kept with its old samples, to be written over";
  EXPECT_EQ(pool.size(), 1u);
}

// The first give keeps two buffers with no bound; the second gives two more under max_bytes, and
// the count kept shows the bound holds over the whole pool: 3 * kBuffer - 1 keeps 2, and 0 keeps
// none, so older buffers are let go as well.
TEST(BufferPool, KeepsTheLargestBuffersThatFitItsBytes) {
  constexpr uint64_t kBuffer = BufferPool::kMinSamples * 4;  // bytes of one channel of doc_of(kMinSamples)
  struct Case {
    uint64_t max_bytes;
    size_t kept;
  } cases[] = {{0, 0}, {kBuffer - 1, 0}, {kBuffer, 1}, {3 * kBuffer - 1, 2}, {4 * kBuffer, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_bytes);
    BufferPool pool;
    pool.give(doc_of(BufferPool::kMinSamples), kNoLimit);
    pool.give(doc_of(BufferPool::kMinSamples), c.max_bytes);
    EXPECT_EQ(pool.size(), c.kept);
    EXPECT_LE(pool.bytes(), c.max_bytes);
  }
}

// Every field is compared against clone_sample_doc. Channel 0 has kMinSamples, so it is copied
// into the pool's larger buffer; the two-sample channel 1 is too short to take from the pool.
TEST(BufferPool, CloneKeepsEverythingButWhereTheAudioLives) {
  BufferPool pool;
  pool.give(doc_of(BufferPool::kMinSamples * 2), kNoLimit);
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
  src.audio_generation = 41;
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
  EXPECT_EQ(copy.audio_generation, plain.audio_generation);
  EXPECT_GE(copy.channels[0].capacity(), BufferPool::kMinSamples * 2);  // from the pool
}

// Cutting a second and pasting it back on long audio moved every channel to
// fresh memory: the pool was sized by the shortened document's samples, so
// it freed a buffer the paste needed, and the paste's copy had no room to
// grow. Both page-faulted hundreds of megabytes on an hour of audio.
TEST(BufferPool, ACutDocumentKeepsTheSpareMemoryAPasteGrowsBackInto) {
  AppFixture f;
  const size_t len = BufferPool::kMinSamples * 2, cut = 1000;
  f.load(2, len, 0.5f);
  edit_cut(f.app, 10, 10 + cut, false);
  ASSERT_EQ(f.app.doc->length(), len - cut);
  // Emptied so the count below holds only what give_spare_buffers keeps from doc_of(len).
  f.app.spare_buffers.clear();
  give_spare_buffers(f.app, doc_of(len));
  EXPECT_EQ(f.app.spare_buffers.size(), 2u) << "a buffer of the full length was freed";

  // The paste's copy is made with room for what it inserts, out of them.
  const ChannelBuffers clip(2, std::vector<float>(cut, 0.25f));
  // Both spare buffers go into the paste's two channels, and each ends at len samples with the
  // clip at 10 and the old audio after it.
  edit_paste_insert(f.app, 10, clip, false);
  EXPECT_EQ(f.app.spare_buffers.size(), 0u);
  for (const auto& ch : f.app.doc->channels) {
    ASSERT_EQ(ch.size(), len);
    EXPECT_EQ(ch[10], 0.25f);
    EXPECT_EQ(ch[10 + cut], 0.5f);
  }
}

// Fourteen edits run past kUndoMaxEntries, so dropped entries give their memory back to the pool.
// Each edit flips only sample 0, so sample 1 of every kept entry must still read 0.5 if reuse
// never wrote over a kept entry.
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
  // The engine is handed the same document the app now shows.
  EXPECT_EQ(engine_document(f.app.shared()), f.app.doc);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Audio just above the large-sample limit: two channels of 2,097,153 samples.
constexpr size_t kLargeChannel = kLargeAudioBytes / 8 + 1;

// With undo_large off, audio above the large limit gets no undo entry; the old document is neither
// pooled nor kept alive, so a second edit also leaves the pool empty.
TEST(BufferPool, WithoutUndoALargeDocumentIsNotKeptTwice) {
  AppFixture f;
  f.app.undo_large = false;
  f.load(2, kLargeChannel, 0.5f);
  std::weak_ptr<SampleDoc> before = f.app.doc;
  edit_reverse_polarity(f.app, 0, 1);
  EXPECT_TRUE(f.app.undo_stack.empty());
  EXPECT_EQ(f.app.spare_buffers.bytes(), 0u);
  EXPECT_TRUE(before.expired()) << "the replaced document is still in memory";
  edit_reverse_polarity(f.app, 0, 1);
  EXPECT_EQ(f.app.spare_buffers.bytes(), 0u);
}

// A sample file and a project are written first, so each case replaces the document in a different
// way; every case must leave the pool empty.
TEST(BufferPool, TheHistorysMemoryGoesWithANewDocument) {
  test::TempDir dir;
  const std::string wav = dir.file("next.wav");
  ASSERT_FALSE(write_wav(wav, 44100, ChannelBuffers(1, std::vector<float>(100, 0.25f)), 16, false));
  ProjectSave save;
  save.current = {1, test::make_test_doc(100, 44100, "Next")};
  const std::string project = dir.file("next.korvane");
  ASSERT_FALSE(write_project(project, save).failed);
  test::ConfigHome config;

  const struct {
    const char* what;
    std::function<void(AppState&)> run;
  } cases[] = {
      {"New", [](AppState& app) { new_document(app); }},
      {"opening a sample", [&](AppState& app) { open_file(app, wav); }},
      {"opening a project", [&](AppState& app) { open_file(app, project); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixture f;
    f.load(1, BufferPool::kMinSamples, 0.5f);
    edit_reverse_polarity(f.app, 0, 1);
    // Puts something in the pool, so the check after c.run shows it was emptied.
    f.app.spare_buffers.give(doc_of(BufferPool::kMinSamples), kNoLimit);  // a dropped entry's memory
    ASSERT_GT(f.app.spare_buffers.size(), 0u);
    c.run(f.app);
    EXPECT_EQ(f.app.spare_buffers.size(), 0u);
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Polls every millisecond until the pool's background making has finished.
void wait_made_ahead(const BufferPool& pool) {
  while (pool.making_ahead()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// make_ahead counts its n * 4 bytes at once. The give under max_bytes then finds no room for
// doc_of(n), so only the made-ahead buffer can remain, and that buffer is dropped as well when the
// bound is n * 4 - 1 or 0. A later take(n) receives it, full length, only if it was kept.
TEST(BufferPool, BuffersMadeAheadCountWithinItsBytesAndServeTheNextTake) {
  const uint64_t n = BufferPool::kMinSamples;
  const struct {
    uint64_t max_bytes;
    bool kept;
  } cases[] = {{n * 4, true}, {n * 4 - 1, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_bytes);
    BufferPool pool;
    pool.make_ahead({n});
    EXPECT_EQ(pool.bytes(), n * 4);
    pool.give(doc_of(n), c.max_bytes);  // no room left for these
    EXPECT_EQ(pool.size(), c.kept ? 1u : 0u);
    EXPECT_LE(pool.bytes(), c.max_bytes);
    wait_made_ahead(pool);
    std::vector<float> b = pool.take(n);
    EXPECT_EQ(b.capacity() >= n, c.kept);
    if (c.kept) {
      EXPECT_EQ(b.size(), n);
    }
    EXPECT_EQ(pool.size(), 0u);
  }
}

// Channels of 32 MiB: a document of kMakeAheadBytes.
constexpr size_t kAheadChannel = kMakeAheadBytes / 8;

// Copies are made ahead only for documents of at least kMakeAheadBytes, with undo of large audio
// on and no recording. One history entry still allows the copy; two put it outside the bound.
TEST(BufferPool, ALongDocumentGetsOneCopyMadeAheadWhereTheBoundAllowsIt) {
  const struct {
    const char* what;
    size_t channel;
    std::function<void(AppState&)> before;
    bool made;
  } cases[] = {
      {"opened", kAheadChannel, {}, true},
      {"shorter", kAheadChannel - 1, {}, false},
      {"undo off", kAheadChannel, [](AppState& app) { app.undo_large = false; }, false},
      {"recording", kAheadChannel, [](AppState& app) { app.recording = true; }, false},
      {"history holds a copy", kAheadChannel, [](AppState& app) { edit_reverse_polarity(app, 0, 1); }, true},
      {"history holds two",
       kAheadChannel,
       [](AppState& app) {
         edit_reverse_polarity(app, 0, 1);
         edit_reverse_polarity(app, 0, 1);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixture f;
    f.load(2, c.channel, 0.5f);
    if (c.before) c.before(f.app);
    f.app.spare_buffers.clear();
    make_spare_buffers_ahead(f.app);
    EXPECT_EQ(f.app.spare_buffers.bytes(), c.made ? kMakeAheadBytes : 0u);
    // The second call must add nothing, so the pool stays at the two channels made by the first
    // call or at none.
    make_spare_buffers_ahead(f.app);  // once made, never twice
    EXPECT_EQ(f.app.spare_buffers.size(), c.made ? 2u : 0u);
    // Reset so a recording case does not carry over into the fixture's teardown.
    f.app.recording = false;
  }
}

TEST(BufferPool, TheFirstEditWritesIntoTheCopyMadeAhead) {
  AppFixture f;
  f.load(2, kAheadChannel, 0.5f);
  make_spare_buffers_ahead(f.app);
  // Taken at once (partly made) and once made: the edit is whole either way.
  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait);
    if (wait) {
      undo(f.app);
      f.app.redo_stack.clear();
      f.app.spare_buffers.clear();
      make_spare_buffers_ahead(f.app);
      wait_made_ahead(f.app.spare_buffers);
    }
    ASSERT_EQ(f.app.spare_buffers.size(), 2u);
    edit_reverse_polarity(f.app, 0, kAheadChannel);
    EXPECT_EQ(f.app.spare_buffers.size(), 0u) << "both buffers served the copy";
    for (const auto& ch : f.app.doc->channels) {
      ASSERT_EQ(ch.size(), kAheadChannel);
      EXPECT_EQ(ch.front(), -0.5f);
      EXPECT_EQ(ch.back(), -0.5f);
    }
    // The undo entry keeps the unflipped audio, so the edit wrote only into pooled memory.
    EXPECT_EQ(f.app.undo_stack.back().doc->channels[1].back(), 0.5f);
    // A third copy only within the bound.
    make_spare_buffers_ahead(f.app);
    // The document and its undo copy already take 2 * kMakeAheadBytes, so any further copy must
    // fit under kSpareBoundTimesAudio times the audio plus kSpareBoundBytes.
    EXPECT_LE(2 * kMakeAheadBytes + f.app.spare_buffers.bytes(),
              kSpareBoundTimesAudio * kMakeAheadBytes + kSpareBoundBytes);
  }
}

// After Undo, the next edit of a long document writes into the memory of
// the history it empties (mapped in already), not into fresh memory beside
// it: a third copy of the audio is never made.
TEST(BufferPool, AnEditAfterUndoWritesIntoTheMemoryOfTheRedoHistory) {
  AppFixture f;
  f.app.undo_large = true;
  f.load(2, kAheadChannel, 0.5f);
  edit_reverse_polarity(f.app, 0, kAheadChannel);
  // Pointers of the edited channels; after undo they live in the redo history, and the next edit
  // should land in them.
  const float* redone[] = {f.app.doc->channels[0].data(), f.app.doc->channels[1].data()};
  ASSERT_TRUE(undo(f.app));
  collect_engine_leftovers(f.app);
  f.app.spare_buffers.clear();
  // As the window runs it: inside an action that a failure would undo.
  run_guarded(f.app, "edit", [&] { edit_reverse_polarity(f.app, 0, kAheadChannel); });
  EXPECT_TRUE(f.app.redo_stack.empty());
  for (size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(f.app.doc->channels[c].data(), redone[c]) << c;
    EXPECT_EQ(f.app.doc->channels[c].front(), -0.5f);
    EXPECT_EQ(f.app.doc->channels[c].back(), -0.5f);
  }
  ASSERT_TRUE(undo(f.app));
  EXPECT_EQ(f.app.doc->channels[1].back(), 0.5f);
}

// So does an edit whose history drops its oldest entry (here for want of
// memory): the copy is written into that entry's memory.
TEST(BufferPool, AnEditWhoseHistoryDropsAnEntryWritesIntoItsMemory) {
  AppFixture f;
  f.app.undo_large = true;
  f.load(2, kAheadChannel, 0.5f);
  const float* oldest[] = {f.app.doc->channels[0].data(), f.app.doc->channels[1].data()};
  edit_reverse_polarity(f.app, 0, kAheadChannel);
  collect_engine_leftovers(f.app);
  f.app.spare_buffers.clear();
  // Reports 32 MiB of fresh room, less than the 64 MiB copy, so the edit drops the oldest undo
  // entry and writes into its channels. The empty function passed next restores the default.
  set_fresh_room([] { return std::optional<uint64_t>(uint64_t{32} << 20); });
  // As the window runs it: inside an action that a failure would undo.
  run_guarded(f.app, "edit", [&] { edit_reverse_polarity(f.app, 0, kAheadChannel); });
  set_fresh_room({});
  ASSERT_EQ(f.app.undo_stack.size(), 1u) << "the oldest entry made way";
  for (size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(f.app.doc->channels[c].data(), oldest[c]) << c;
    EXPECT_EQ(f.app.doc->channels[c].back(), 0.5f);
  }
}

}  // namespace
}  // namespace korvane

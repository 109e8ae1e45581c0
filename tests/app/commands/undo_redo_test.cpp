#include "app/commands/undo_redo.h"

#include <gtest/gtest.h>

#include "app/commands/audio_edits.h"
#include "app/commands/edit_frame.h"
#include "app_fixture.h"
#include "doc/fresh_audio.h"
#include "window_fixture.h"

namespace korvane {
namespace {

constexpr uint64_t kGiB = 1'073'741'824;

TEST(UndoLimits, TheByteLimitCountsEveryEntryAndKeepsTheNewest) {
  struct Case {
    std::vector<uint64_t> bytes;  // oldest first
    size_t dropped;
  } cases[] = {
      {{kGiB, kGiB}, 1},                     // 2 GiB together: the older goes
      {{kGiB}, 0},                           // one entry of any size stays
      {{4 * kGiB}, 0},
      {{kGiB / 2, kGiB / 2, kGiB / 2}, 0},   // exactly 1.5 GiB
      {{kGiB / 2, kGiB / 2, kGiB / 2 + 4}, 1},
      {{kGiB, kGiB / 2, 1, 1}, 1},
      {std::vector<uint64_t>(11, 4), 1},     // eleven small entries: ten stay
  };
  for (const auto& c : cases) EXPECT_EQ(undo_entries_to_drop(c.bytes, kUndoMaxEntries, kUndoMaxBytes), c.dropped);
}

// Where the memory the window may use cannot hold the copy an edit makes,
// the oldest entries make way for it (the newest stays); where nothing
// says, only the byte limit holds.
TEST(UndoLimits, OlderEntriesMakeWayForACopyTheMemoryCannotHold) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const struct {
    uint64_t history, copy;
    std::optional<uint64_t> left;
    uint64_t allowed;
  } cases[] = {
      {kGiB, 600 * kMiB, std::nullopt, kUndoMaxBytes},
      {kGiB, 600 * kMiB, 4 * kGiB, kUndoMaxBytes},
      {kGiB, 600 * kMiB, 0, kGiB - 664 * kMiB},
      {kGiB, 600 * kMiB, 100 * kMiB, kGiB - 564 * kMiB},
      {100 * kMiB, 600 * kMiB, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(undo_bytes_within_room(c.history, c.copy, c.left), c.allowed);

  // Two edits of 64 MiB of audio, the history keeping large audio: the
  // second keeps both entries only where the memory holds one more copy.
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room);
    AppFixture f;
    f.app.undo_large = true;
    constexpr size_t n = size_t{8} << 20;
    f.load(2, n, 0.5f);
    set_fresh_room([] { return std::optional<uint64_t>(8 * kGiB); });
    edit_reverse_polarity(f.app, 0, n);
    // Then something else takes memory.
    set_fresh_room([room]() -> std::optional<uint64_t> { return room ? 8 * kGiB : 32 * kMiB; });
    edit_reverse_polarity(f.app, 0, n);
    EXPECT_EQ(f.app.undo_stack.size(), room ? 2u : 1u);
    EXPECT_EQ(f.app.doc->channels[1][n - 1], 0.5f);
    ASSERT_TRUE(undo(f.app));
    EXPECT_EQ(f.app.doc->channels[1][n - 1], -0.5f);
  }
  set_fresh_room({});
}

struct UndoRedo : WindowTest {
  // Samples 0, 1, 2, ... in one channel.
  void ramp(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    load(ChannelBuffers{v});
  }
};

TEST_F(UndoRedo, EmptyStacksDoNothing) {
  ramp(100);
  EXPECT_FALSE(undo(app));
  EXPECT_FALSE(redo(app));
  EXPECT_FALSE(app.modified);
}

TEST_F(UndoRedo, UndoRestoresTheSelectionRedoLeavesIt) {
  ramp(1000);
  app.view_start = 0;
  app.view_len = 1000;
  app.selection = SampleRange{100, 200};
  edit_cut(app, 100, 200, false);
  app.selection = SampleRange{100, 100};
  ASSERT_EQ(app.doc->length(), 900u);
  app.selected_item = 3;

  ASSERT_TRUE(undo(app));
  EXPECT_EQ(app.doc->length(), 1000u);
  EXPECT_EQ(app.selection, (SampleRange{100, 200}));
  EXPECT_FALSE(app.selected_item);
  EXPECT_TRUE(app.undo_stack.empty());
  ASSERT_EQ(app.redo_stack.size(), 1u);
  EXPECT_EQ(app.redo_stack.back().label, "Cut");
  EXPECT_EQ(engine_document(app.shared()), app.doc);

  ASSERT_TRUE(redo(app));
  EXPECT_EQ(app.doc->length(), 900u);
  EXPECT_EQ(app.selection, (SampleRange{100, 200}));
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Cut");
  EXPECT_TRUE(app.redo_stack.empty());
}

TEST_F(UndoRedo, TheWholeViewFollowsTheRestoredSampleAZoomedViewScrolls) {
  ramp(100'000);
  app.view_start = 0;
  app.view_len = 100'000;
  edit_cut(app, 0, 50'000, false);  // the view now shows the whole 50,000
  EXPECT_EQ(app.view_len, 50'000.0);
  undo(app);
  EXPECT_EQ(app.view_start, 0.0);
  EXPECT_EQ(app.view_len, 100'000.0);

  // Zoomed in: the view keeps its size and moves to the restored selection.
  app.selection = SampleRange{90'000, 91'000};
  edit_cut(app, 90'000, 91'000, false);
  app.view_start = 1000;
  app.view_len = 2000;
  undo(app);
  EXPECT_EQ(app.view_len, 2000.0);
  EXPECT_EQ(app.view_start, 90'000.0 - 200);
  // A restored start inside the view leaves it alone.
  app.view_start = 89'500;
  redo(app);
  undo(app);
  EXPECT_EQ(app.view_start, 89'500.0);
}

TEST_F(UndoRedo, UndoAndRedoSwapDocumentsWithoutCopyingTheAudio) {
  ramp(1000);
  const float* original = ch(0).data();
  edit_reverse_polarity(app, 0, 1000);
  const float* edited = ch(0).data();
  ASSERT_NE(edited, original);
  for (int round = 0; round < 2; ++round) {
    const uint64_t revision = app.doc->revision;
    ASSERT_TRUE(undo(app));
    EXPECT_EQ(ch(0).data(), original) << "undo copied the document";
    EXPECT_EQ(ch(0)[7], 7.0f);
    EXPECT_GT(app.doc->revision, revision);
    ASSERT_TRUE(redo(app));
    EXPECT_EQ(ch(0).data(), edited) << "redo copied the document";
    EXPECT_EQ(ch(0)[7], -7.0f);
  }
  EXPECT_EQ(engine_document(app.shared()), app.doc);
}

TEST_F(UndoRedo, ElevenEditsLeaveTen) {
  ramp(1000);
  for (int i = 0; i < 11; ++i) edit_reverse(app, 0, 1000);
  EXPECT_EQ(app.undo_stack.size(), 10u);
  int undone = 0;
  while (undo(app)) ++undone;
  EXPECT_EQ(undone, 10);
  EXPECT_EQ(app.doc->channels[0][0], 999.0f);  // the first reverse stays
}

TEST_F(UndoRedo, AChangeWithoutAnUndoEntryStillForgetsRedo) {
  load(1, kLargeAudioBytes / 4 + 1);  // large audio
  app.undo_large = false;
  app.redo_stack.push_back(UndoEntry{"Cut", app.doc, std::nullopt});
  begin_undoable_edit(app, "Move region");
  EXPECT_TRUE(app.undo_stack.empty());
  EXPECT_TRUE(app.redo_stack.empty());
  EXPECT_EQ(app.status_text, "");

  app.undo_large = true;
  app.redo_stack.push_back(UndoEntry{"Cut", app.doc, std::nullopt});
  begin_undoable_edit(app, "Move region");
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Move region");
  EXPECT_TRUE(app.redo_stack.empty());
}

}  // namespace
}  // namespace korvane

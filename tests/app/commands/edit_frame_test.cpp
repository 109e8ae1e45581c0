/*
 * Exercises the frame that every audio edit runs through, from `run_edit` and the `edit_*`
 * commands down to `trim_undo_history`. An edit is refused while a capture is triggered or a
 * punch-in is open. Otherwise it copies a document the engine holds, pushes the old one as an undo
 * entry and clears redo. It then clamps selection and view to the new length and hands the new
 * document to the engine. Undo is dropped for audio past 16 MiB unless `undo_large` is set, and
 * history is capped by entry count and bytes.
 */
#include "app/commands/edit_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "app/commands/audio_edits.h"
#include "app_fixture.h"

namespace korvane {
namespace {

struct EditFrame : AppFixture, ::testing::Test {
  // A body that shortens the audio to `len` samples and stamps the revision.
  void shorten_to(uint64_t len) {
    // The body resizes every channel and then stamps, so this helper also shows a changed length
    // reaching the selection and view clamps.
    run_edit(app, "Shorten", [len](SampleDoc& d) {
      for (auto& c : d.channels.write_all()) c.resize(len);
      // Without the stamp the revision stays as it was, as the Rename test shows for a body that
      // only touches markers.
      stamp_audio_change(d);
    });
  }
};

TEST_F(EditFrame, RefusedWhileCapturingOrPunchingIn) {
  // Pass 0 blocks edits by a triggered capture, pass 1 by an open punch-in session.
  for (int which = 0; which < 2; ++which) {
    load(2, 100, 0.5f);
    app.triggered = which == 0;
    if (which == 1) app.punch_in = PunchInSession{};
    // One entry on each stack lets the checks below show that the refusal neither pushed undo nor
    // cleared redo.
    app.undo_stack.push_back({"Older", app.doc, std::nullopt});
    app.redo_stack.push_back({"Redo", app.doc, std::nullopt});
    app.selection = SampleRange{10, 20};
    set_status(app, "before");
    const Moment status_time = app.status_time;
    // Advancing the clock means any new status would carry a different time, so an unchanged
    // `status_time` proves no status was set.
    clock->advance(std::chrono::seconds(3));
    DocPtr before = app.doc;
    const uint64_t revision = before->revision;

    edit_normalize(app, 0, 100);
    edit_trim(app, 10, 20, true);  // refused before its body could run

    EXPECT_EQ(app.doc, before);
    EXPECT_EQ(app.doc->revision, revision);
    EXPECT_EQ(app.doc->channels[0][0], 0.5f);
    EXPECT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.redo_stack.size(), 1u);
    EXPECT_FALSE(app.modified);
    EXPECT_EQ(app.status_text, "before");
    EXPECT_EQ(app.status_time, status_time);
    EXPECT_EQ(app.selection, (SampleRange{10, 20}));
    // The engine still holds the very same document, not a copy.
    EXPECT_EQ(engine_document(app.shared()), before);
    // Reset so the next pass starts without the previous block or history.
    app.triggered = false;
    app.punch_in.reset();
    app.undo_stack.clear();
    app.redo_stack.clear();
  }
}

// Samples are floats, so 4,194,304 × 4 bytes is exactly 16 MiB and one sample more is 16,777,220
// bytes. In stereo 2 × 2,097,152 × 4 is 16,777,216, so the limit counts every channel together and
// is inclusive.
TEST_F(EditFrame, LargeAudioLimit) {
  struct Case {
    size_t channels;
    size_t len;
    bool undo_large;
    bool keeps_undo;
  } cases[] = {
      {1, 4'194'304, false, true},   // exactly 16 MiB
      {1, 4'194'305, false, false},  // one sample more
      {1, 4'194'305, true, true},
      {2, 2'097'153, false, false},  // 16,777,224 bytes in stereo
      {2, 2'097'152, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << "x" << c.len << " undo_large=" << c.undo_large);
    load(c.channels, c.len);
    app.undo_large = c.undo_large;
    // A seeded older entry shows that, past the limit, the whole stack is cleared and not just the
    // new entry left out.
    app.undo_stack.assign(1, UndoEntry{"Older", std::make_shared<SampleDoc>(new_sample_doc()), std::nullopt});
    app.status_text.clear();
    clock->advance(std::chrono::seconds(1));
    DocPtr before = app.doc;

    // Flipping sample 0 turns 0.0f into -0.0f, which `signbit` tells apart from the untouched 0.0f
    // in `before`.
    edit_reverse_polarity(app, 0, 1);

    if (c.keeps_undo) {
      ASSERT_EQ(app.undo_stack.size(), 2u);
      EXPECT_EQ(app.undo_stack.back().label, "Reverse polarity");
      EXPECT_EQ(app.undo_stack.back().doc, before);
      EXPECT_EQ(app.status_text, "");
    } else {
      EXPECT_TRUE(app.undo_stack.empty());
      EXPECT_EQ(app.status_text, "Undo is off for large samples (Edit > Enable undo for large samples)");
      EXPECT_EQ(app.status_time, clock->now());
    }
    // The engine held the old document, so the edit worked on a copy.
    EXPECT_NE(app.doc, before);
    EXPECT_EQ(before->channels[0][0], 0.0f);
    EXPECT_TRUE(std::signbit(app.doc->channels[0][0]));
  }
}

TEST_F(EditFrame, RedoIsEmptiedEvenWhenNothingChanges) {
  load(2, 100, 0.0f);  // Normalize finds silence and changes nothing
  app.redo_stack.push_back({"Cut", app.doc, std::nullopt});
  const uint64_t revision = app.doc->revision;
  edit_normalize(app, 0, 100);
  EXPECT_TRUE(app.redo_stack.empty());
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack[0].label, "Normalize");
  EXPECT_TRUE(app.modified);
  // Silence gives Normalize nothing to scale, so no stamp happens, yet undo, redo and `modified`
  // are handled as for any edit.
  EXPECT_EQ(app.doc->revision, revision);
}

// [100, 200) cut to 150 keeps its start and ends at 150. Cut to 50, both ends collapse to 50. A
// longer length leaves it alone, and no selection stays none.
TEST_F(EditFrame, SelectionIsClampedToTheNewLength) {
  struct Case {
    Selection before;
    uint64_t len;
    Selection after;
  } cases[] = {
      {SampleRange{100, 200}, 150, SampleRange{100, 150}},
      {SampleRange{100, 200}, 50, SampleRange{50, 50}},
      {SampleRange{100, 200}, 500, SampleRange{100, 200}},
      {std::nullopt, 50, std::nullopt},
  };
  for (const auto& c : cases) {
    load(2, 1000);
    app.selection = c.before;
    shorten_to(c.len);
    EXPECT_EQ(app.selection, c.after) << c.len;
    // The undo entry keeps the selection from before the clamp.
    ASSERT_EQ(app.undo_stack.back().selection, c.before);
  }
}

// With 10 samples, a 220,500-sample view shrinks to 16 and a 2-sample view grows to 10 from 0. At
// 1000, a start of -30 moves to 0 and a view at 950 of 100 slides back to 900 to end at 1000. A
// 5000 view shrinks to 1000, and with no samples or no channels the view is untouched.
TEST_F(EditFrame, ViewIsClampedToTheNewLength) {
  struct Case {
    size_t channels;
    uint64_t len;
    double start, len_in;
    double start_out, len_out;
  } cases[] = {
      {2, 10, 0.0, 220'500.0, 0.0, 16.0},  // at most 16 on short audio
      {2, 10, 5.0, 2.0, 0.0, 10.0},        // at least the whole 10
      {2, 1000, -30.0, 100.0, 0.0, 100.0},
      {2, 1000, 950.0, 100.0, 900.0, 100.0},
      {2, 1000, 0.0, 5000.0, 0.0, 1000.0},
      {2, 0, 42.0, 7.0, 42.0, 7.0},  // empty audio: left alone
      {0, 0, 42.0, 7.0, 42.0, 7.0},  // no channels: left alone
  };
  for (const auto& c : cases) {
    load(c.channels, 2000);
    app.view_start = c.start;
    app.view_len = c.len_in;
    shorten_to(c.len);
    EXPECT_EQ(app.view_start, c.start_out) << c.len << " " << c.start;
    EXPECT_EQ(app.view_len, c.len_out) << c.len << " " << c.len_in;
  }
}

TEST_F(EditFrame, EngineGetsTheNewRevisionAndUndoKeepsTheOld) {
  SampleDoc& first = load(2, 100, 0.25f);
  const uint64_t old_revision = first.revision;
  DocPtr before = app.doc;
  edit_normalize(app, 0, 100);
  DocPtr now = engine_document(app.shared());
  EXPECT_EQ(now, app.doc);
  EXPECT_GT(now->revision, old_revision);
  EXPECT_EQ(now->channels[1][5], 1.0f);
  // The undo entry still points at the pre-edit document, whose revision and 0.25f samples are
  // unchanged, so Normalize wrote only to its copy.
  EXPECT_EQ(app.undo_stack.back().doc, before);
  EXPECT_EQ(before->revision, old_revision);
  EXPECT_EQ(before->channels[1][5], 0.25f);
}

TEST_F(EditFrame, RenameKeepsTheRevision) {
  SampleDoc& d = load(2, 100);
  Marker m;
  m.pos = 10;
  m.name = "Marker 1";
  d.markers.push_back(m);
  const uint64_t revision = d.revision;
  // The body sets no stamp, so the revision stays while the edit still reaches the engine and
  // undo.
  run_edit(app, "Rename", [](SampleDoc& doc) { doc.markers[0].name = "Kick"; });
  EXPECT_EQ(app.doc->revision, revision);
  EXPECT_EQ(engine_document(app.shared())->markers[0].name, "Kick");
  EXPECT_EQ(app.undo_stack.back().doc->markers[0].name, "Marker 1");
  EXPECT_TRUE(app.modified);
}

TEST(UndoHistory, AtMostTenEntriesOldestDropped) {
  AppState app;
  // Twelve pushes against a ten-entry cap drop "Edit 0" and "Edit 1".
  for (int i = 0; i < 12; ++i) push_undo_snapshot(app, "Edit " + std::to_string(i));
  ASSERT_EQ(app.undo_stack.size(), 10u);
  EXPECT_EQ(app.undo_stack.front().label, "Edit 2");
  EXPECT_EQ(app.undo_stack.back().label, "Edit 11");
}

// Each float is 4 bytes: three 10-sample entries are 120 bytes and fit a 120 limit, but at 119 the
// oldest goes. For {1000, 1, 1}, dropping the 4,000-byte entry leaves 8 bytes. The newest stays
// even when it alone exceeds the limit.
TEST(UndoHistory, ByteLimitNeverDropsTheNewest) {
  auto doc_of = [](size_t len) {
    auto d = std::make_shared<SampleDoc>(new_sample_doc());
    d->channels.assign(1, std::vector<float>(len));
    return d;
  };
  struct Case {
    std::vector<size_t> lens;  // oldest first
    uint64_t max_bytes;
    size_t left;
  } cases[] = {
      {{100}, 40, 1},                // one entry stays however large
      {{10, 10, 10}, 120, 3},        // exactly at the limit
      {{10, 10, 10}, 119, 2},        // past it: oldest goes
      {{1000, 1, 1}, 100, 2},        // dropping the big one is enough
      {{10, 1000}, 100, 1},          // only the newest stays
  };
  for (const auto& c : cases) {
    std::vector<UndoEntry> stack;
    for (size_t len : c.lens) stack.push_back({"e", doc_of(len), std::nullopt});
    DocPtr newest = stack.back().doc;
    // The 10 is the entry cap, never reached here, so only the byte limit trims.
    trim_undo_history(stack, 10, c.max_bytes);
    EXPECT_EQ(stack.size(), c.left) << c.max_bytes;
    EXPECT_EQ(stack.back().doc, newest);
  }
  // A document shared by two entries counts once (40 bytes).
  for (const auto& [max_bytes, left] : {std::pair<uint64_t, size_t>{40, 2}, {39, 1}}) {
    auto shared_doc = doc_of(10);
    std::vector<UndoEntry> stack{{"a", shared_doc, std::nullopt}, {"b", shared_doc, std::nullopt}};
    trim_undo_history(stack, 10, max_bytes);
    // Both entries share one 40-byte document, so a 40 limit keeps both and 39 keeps only the
    // newest.
    EXPECT_EQ(stack.size(), left) << max_bytes;
  }
}

}  // namespace
}  // namespace korvane

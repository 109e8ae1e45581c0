// Documents that differ only in their marks share their audio buffers: the
// window's marks edits copy no sample, and the history and the spare buffers
// count and take shared audio once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/buffer_pool.h"
#include "app/dialogs/document_dialogs.h"
#include "app/commands/edit_frame.h"
#include "app/undo.h"
#include "command_fixture.h"
#include "engine/engine_shared.h"

namespace korvane {
namespace {

using K = CommandKind;

std::vector<const float*> addresses(const SampleDoc& doc) {
  std::vector<const float*> out;
  for (const auto& ch : doc.channels) out.push_back(ch.data());
  return out;
}

struct SharedAudio : CommandTest {
  // Two channels of `len` samples of 0.5 with one region, loaded as opening
  // does, then the marks command run through the window's queue.
  void run_queued(const Command& c) {
    CommandQueue queue{c};
    dispatch_queue(app, queue, gui);
  }
};

Command quick_rename(uint64_t index, std::string name) {
  Command c = Command::with_index(K::QuickRename, index);
  c.name = std::move(name);
  return c;
}

TEST_F(SharedAudio, AMarksEditSharesTheAudioWithTheEntryBeforeIt) {
  const struct {
    const char* what;
    Command command;
  } commands[] = {
      {"add marker", Command(K::AddMarker)},
      {"rename", quick_rename(0, "Verse")},
      {"set purpose", Command::with_option(K::SetPurpose, static_cast<uint8_t>(MarkerPurpose::CdTrack))},
      {"delete marker", Command::with_index(K::DeleteMarker, 0)},
      {"turn into marker", Command::with_index(K::TurnIntoMarker, 0)},
  };
  // Short audio and audio above the large-sample limit (undo for it on, as by
  // default).
  for (size_t len : {size_t{1000}, size_t{kLargeAudioBytes / 8 + 1}}) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(len) + " samples");
      load(2, len, 0.5f);
      make_doc_unique(app.doc).markers.push_back(region_marker(10, 20, "Intro"));
      app.selected_item = 0;
      const DocPtr before = app.doc;
      const std::vector<const float*> audio = addresses(*before);
      const uint64_t generation = before->audio_generation;
      app.undo_stack.clear();

      run_queued(c.command);

      ASSERT_EQ(app.undo_stack.size(), 1u) << app.status_text;
      EXPECT_EQ(app.undo_stack.back().doc, before);
      ASSERT_NE(app.doc, before);
      EXPECT_EQ(addresses(*app.doc), audio) << "the audio was copied";
      EXPECT_EQ(addresses(*before), audio);
      EXPECT_EQ(app.doc->audio_generation, generation);
      EXPECT_EQ(engine_document(app.shared()), app.doc);
      EXPECT_EQ(before->channels[1][len - 1], 0.5f);
    }
  }
}

// Sample properties accepted with a new title, tempo or rate label (no
// resampling) changes no sample: the audio stays shared with the entry.
TEST_F(SharedAudio, PropertiesWithoutResamplingShareTheAudio) {
  for (bool new_rate : {false, true}) {
    SCOPED_TRACE(new_rate ? "the rate relabelled" : "texts and tempo");
    load(2, 1000, 0.5f);
    const DocPtr before = app.doc;
    const std::vector<const float*> audio = addresses(*before);
    app.undo_stack.clear();
    Dialog::SampleProperties d;
    d.title = "Verse take";
    d.bpm = 96.5f;
    d.rate = new_rate ? before->rate * 2 : before->rate;
    accept_sample_properties(app, d);
    ASSERT_EQ(app.undo_stack.size(), 1u) << app.status_text;
    EXPECT_EQ(app.undo_stack.back().doc, before);
    EXPECT_EQ(app.doc->title, "Verse take");
    EXPECT_EQ(app.doc->rate, d.rate);
    EXPECT_EQ(addresses(*app.doc), audio) << "the audio was copied";
  }
}

TEST_F(SharedAudio, AnAudioEditAfterAMarksEditLeavesTheEntriesAudioAsItWas) {
  load(2, 1000, 0.5f);
  const DocPtr opened = app.doc;
  const std::vector<const float*> audio = addresses(*opened);
  run_queued(Command(K::AddMarker));
  const DocPtr marked = app.doc;
  ASSERT_EQ(marked->markers.size(), 1u);

  run_queued(Command(K::Normalize));
  ASSERT_EQ(app.undo_stack.size(), 2u);
  EXPECT_EQ(app.undo_stack[1].doc, marked);
  EXPECT_EQ(app.doc->channels[0][0], 1.0f);
  EXPECT_EQ(app.doc->channels[1][999], 1.0f);
  EXPECT_NE(addresses(*app.doc)[0], audio[0]);
  // Both entries still hold the audio as it was, in the buffers they shared.
  for (const DocPtr& d : {opened, marked}) {
    EXPECT_EQ(addresses(*d), audio);
    EXPECT_EQ(d->channels[0][0], 0.5f);
    EXPECT_EQ(d->channels[1][999], 0.5f);
  }

  run_queued(Command(K::Undo));
  EXPECT_EQ(app.doc->markers.size(), 1u);
  EXPECT_EQ(addresses(*app.doc), audio);
  EXPECT_EQ(app.doc->channels[0][0], 0.5f);
}

// One document of 1,000 samples a channel, and documents that differ from it
// only in their marks.
std::vector<UndoEntry> entries_sharing(size_t n, bool shared) {
  auto first = std::make_shared<SampleDoc>(new_sample_doc());
  first->channels.assign(2, std::vector<float>(1000, 0.5f));
  std::vector<UndoEntry> stack;
  for (size_t i = 0; i < n; ++i) {
    auto d = std::make_shared<SampleDoc>(clone_sample_doc(*first));
    d->markers.push_back(plain_marker(i));
    if (!shared) d->channels.write(0), d->channels.write(1);
    stack.push_back(UndoEntry{"Add marker", d, {}});
  }
  return stack;
}

TEST(SharedAudioHistory, TheUndoLimitCountsSharedAudioOnce) {
  constexpr uint64_t kOneDoc = 2 * 1000 * 4;
  const struct {
    bool shared;
    uint64_t max_bytes;
    size_t kept;
  } cases[] = {
      {true, kOneDoc, 5},           // five entries, one copy of the audio
      {false, kOneDoc, 1},          // five copies: only the newest stays
      {false, 3 * kOneDoc, 3},      //
      {true, kOneDoc - 1, 1},       // even one copy passes the limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shared) + " " + std::to_string(c.max_bytes));
    std::vector<UndoEntry> stack = entries_sharing(5, c.shared);
    const DocPtr newest = stack.back().doc;
    const std::vector<DocPtr> dropped = trim_undo_history(stack, kUndoMaxEntries, c.max_bytes);
    EXPECT_EQ(stack.size(), c.kept);
    EXPECT_EQ(dropped.size(), 5 - c.kept);
    EXPECT_EQ(stack.back().doc, newest);
  }
}

TEST(SharedAudioHistory, TheSpareBuffersTakeOnlyAudioNobodyElseHolds) {
  auto kept = std::make_shared<SampleDoc>(new_sample_doc());
  kept->channels.assign(2, std::vector<float>(BufferPool::kMinSamples, 0.5f));
  auto dropped = std::make_shared<SampleDoc>(clone_sample_doc(*kept));
  dropped->channels.write(1);  // the second channel its own, the first shared
  BufferPool pool;
  pool.give(std::move(dropped), UINT64_MAX);
  EXPECT_EQ(pool.size(), 1u);
  ASSERT_EQ(kept->channels[0].size(), BufferPool::kMinSamples);
  EXPECT_EQ(kept->channels[0][0], 0.5f);
  EXPECT_EQ(kept->channels[1][0], 0.5f);
}

// Normalize, Undo, Redo, Undo, Normalize on audio larger than the fixed
// allowance: the spares left beside the document and its history stay within
// the bound (the last Normalize let go of the redone document, which the
// spares kept whole before).
TEST_F(SharedAudio, SpareBuffersStayWithinTheBoundAfterEditsUndosAndRedos) {
  const size_t len = 40'000'000;  // 160 MB a channel, mono
  load(1, len, 0.25f);
  app.undo_large = true;
  for (K kind : {K::Normalize, K::Undo, K::Redo, K::Undo, K::Normalize}) {
    run_queued(Command{kind});
    SCOPED_TRACE(static_cast<int>(kind));
    const uint64_t audio = audio_bytes(*app.doc);
    uint64_t held = uint64_t{app.doc->channels[0].capacity()} * 4;
    for (const auto* stack : {&app.undo_stack, &app.redo_stack})
      for (const UndoEntry& e : *stack)
        if (e.doc->channels.buffer_id(0) != app.doc->channels.buffer_id(0))
          held += uint64_t{e.doc->channels[0].capacity()} * 4;
    EXPECT_LE(held + app.spare_buffers.bytes(), kSpareBoundTimesAudio * audio + kSpareBoundBytes);
  }
  EXPECT_EQ(app.doc->channels[0][len - 1], 1.0f);
  EXPECT_EQ(app.undo_stack.size(), 1u);
}

}  // namespace
}  // namespace korvane

// Commands run the way the window runs them (dispatch_queue, default
// settings, the engine holding the document) cost what they change: Undo,
// Redo, Stop and a marker added while recording leave the audio where it
// was, Properties -> Resample copies nothing of the old audio, and a failure
// anywhere inside an action still puts the window back exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/dialogs/document_dialogs.h"
#include "app/commands/failure_boundary.h"
#include "app/dispatcher.h"
#include "command_fixture.h"
#include "recorder_fixture.h"
#include "support/replaced_new.h"

namespace korvane {
namespace {

constexpr size_t kFrames = 300'000;  // above the pool's smallest buffer

std::vector<const float*> audio_addresses(const SampleDoc& doc) {
  std::vector<const float*> out;
  for (const auto& ch : doc.channels) out.push_back(ch.data());
  return out;
}

void run_queued(AppState& app, CommandGui& gui, CommandKind kind) {
  CommandQueue q;
  q.push_back(Command{kind});
  dispatch_queue(app, q, gui);
}

struct QueuedCommands : RecorderTest {
  FakeCommandGui gui;
  void queue(CommandKind kind) { run_queued(app, gui, kind); }
};

// A stereo document with a history on both sides, as a working window has.
struct WorkingWindow : AppFixture {
  FakeCommandGui gui;
  WorkingWindow() {
    load(2, kFrames, 0.25f);
    for (CommandKind k : {CommandKind::Normalize, CommandKind::Reverse, CommandKind::Undo}) run_queued(app, gui, k);
    app.selection = SampleRange{100, 100};
    app.status_text.clear();
  }
};

TEST_F(QueuedCommands, UndoAndRedoLeaveTheAudioWhereItWas) {
  load(2, kFrames, 0.25f);
  const DocPtr original = app.doc;
  const auto original_audio = audio_addresses(*original);
  queue(CommandKind::Normalize);
  ASSERT_NE(app.doc, original);
  const DocPtr edited = app.doc;
  const auto edited_audio = audio_addresses(*edited);
  ASSERT_EQ(ch(0)[0], 1.0f);
  for (int round = 0; round < 2; ++round) {
    queue(CommandKind::Undo);
    EXPECT_EQ(app.doc, original);
    EXPECT_EQ(audio_addresses(*app.doc), original_audio);
    EXPECT_EQ(ch(1)[9], 0.25f);
    EXPECT_EQ(engine_document(app.shared()), app.doc);
    queue(CommandKind::Redo);
    EXPECT_EQ(app.doc, edited);
    EXPECT_EQ(audio_addresses(*app.doc), edited_audio);
    EXPECT_EQ(ch(1)[9], 1.0f);
    EXPECT_EQ(engine_document(app.shared()), app.doc);
  }
}

TEST_F(QueuedCommands, StopAndMarkersWhileRecordingLeaveTheRecordingInPlace) {
  input(2, 44100);
  load(2, 1000, 0.5f);
  queue(CommandKind::Record);
  ASSERT_TRUE(app.recording);
  feed_seconds(1.0, 0.25f, 44100, 4410, 2);
  poll_recorder(app);
  ASSERT_EQ(app.doc->length(), 44100u);
  const SampleDoc* recording = app.doc.get();
  const auto audio = audio_addresses(*app.doc);
  std::vector<size_t> room;
  for (const auto& c : app.doc->channels) room.push_back(c.capacity());

  queue(CommandKind::AddMarker);
  EXPECT_EQ(app.doc.get(), recording);
  EXPECT_EQ(audio_addresses(*app.doc), audio);
  ASSERT_EQ(app.doc->markers.size(), 1u);
  EXPECT_EQ(app.doc->markers[0].pos, 44100u);
  for (size_t c = 0; c < room.size(); ++c) EXPECT_EQ(app.doc->channels[c].capacity(), room[c]) << c;

  feed_seconds(0.5, 0.25f, 44100, 4410, 2);
  poll_recorder(app);
  const auto grown = audio_addresses(*app.doc);
  queue(CommandKind::Record);  // Stop of a recording
  ASSERT_FALSE(app.recording);
  EXPECT_EQ(app.doc.get(), recording);
  EXPECT_EQ(audio_addresses(*app.doc), grown);
  EXPECT_EQ(app.doc->length(), 66150u);
  EXPECT_EQ(engine_document(app.shared()), app.doc);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Record");
}

// Bytes asked of operator new while counting, on any thread.
std::atomic<size_t> g_allocated{0};
bool count_bytes(size_t n) {
  g_allocated += n;
  return true;
}

TEST_F(QueuedCommands, ResampleThroughPropertiesCopiesNoneOfTheOldAudio) {
  load(2, kFrames, 0.25f, 44100);
  const DocPtr original = app.doc;
  const auto original_audio = audio_addresses(*original);
  Dialog::SampleProperties d{"", "", "", 48000, 0.0f, 120.0f, true, false};
  g_allocated = 0;
  test::watch_allocations(count_bytes);
  run_guarded(app, "change the sample's properties", [&] { accept_sample_properties(app, d); });
  test::watch_allocations(nullptr);
  ASSERT_EQ(app.doc->rate, 48000u);
  const uint64_t new_bytes = audio_bytes(*app.doc);
  EXPECT_GT(new_bytes, audio_bytes(*original));
  // The new audio and little else: a copy of the old would add its bytes.
  EXPECT_LT(g_allocated.load(), new_bytes + audio_bytes(*original) / 4);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().doc, original);
  EXPECT_EQ(audio_addresses(*original), original_audio);
  EXPECT_EQ(engine_document(app.shared()), app.doc);
  queue(CommandKind::Undo);
  EXPECT_EQ(app.doc, original);
}

// What a failed action must leave as it was.
struct WindowShape {
  const SampleDoc* doc;
  std::vector<const float*> audio;
  uint64_t audio_generation;
  std::vector<std::pair<std::string, const SampleDoc*>> undo, redo;
  bool modified;
  Selection selection;
  const SampleDoc* engine_doc;
  bool operator==(const WindowShape&) const = default;
};

void PrintTo(const WindowShape& s, std::ostream* os) {
  *os << "doc " << s.doc << " (engine " << s.engine_doc << ") generation " << s.audio_generation << " modified "
      << s.modified << " undo";
  for (const auto& [label, doc] : s.undo) *os << " " << label << "@" << doc;
  *os << " redo";
  for (const auto& [label, doc] : s.redo) *os << " " << label << "@" << doc;
  *os << " audio";
  for (const float* a : s.audio) *os << " " << a;
}

WindowShape shape_of(AppState& app) {
  WindowShape s{app.doc.get(), audio_addresses(*app.doc), app.doc->audio_generation, {}, {}, app.modified,
                app.selection, engine_document(app.shared()).get()};
  for (const UndoEntry& e : app.undo_stack) s.undo.emplace_back(e.label, e.doc.get());
  for (const UndoEntry& e : app.redo_stack) s.redo.emplace_back(e.label, e.doc.get());
  return s;
}

// The N-th allocation made on the test's thread fails.
std::atomic<long> g_until_failure{0};
std::thread::id g_window_thread;
bool fail_nth(size_t) {
  if (std::this_thread::get_id() != g_window_thread) return true;
  return --g_until_failure != 0;
}

// What a completed action leaves: the history's labels and the status.
struct Outcome {
  std::vector<std::string> undo, redo;
  std::string status;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome_of(const AppState& app) {
  Outcome o{{}, {}, app.status_text};
  for (const UndoEntry& e : app.undo_stack) o.undo.push_back(e.label);
  for (const UndoEntry& e : app.redo_stack) o.redo.push_back(e.label);
  return o;
}

// Each action, with its N-th allocation failing for every N in turn: it
// either completes as it does with memory to spare (a failure after its
// work, while handing spare memory on, costs nothing) or leaves the
// document, its audio, both histories and the engine's document as they
// were, and says what failed.
TEST(QueuedCommandFailures, EveryAllocationThatFailsLeavesTheWindowAsItWas) {
  const std::pair<CommandKind, std::string> cases[] = {
      {CommandKind::Undo, "Undo"},
      {CommandKind::Redo, "Redo"},
      {CommandKind::Normalize, "Normalize"},
      {CommandKind::AddMarker, "Add marker"},
  };
  g_window_thread = std::this_thread::get_id();
  for (const auto& [kind, words] : cases) {
    Outcome done;
    {
      WorkingWindow w;
      run_queued(w.app, w.gui, kind);
      done = outcome_of(w.app);
    }
    bool reached_the_end = false;
    for (long n = 1; !reached_the_end && n < 2000; ++n) {
      SCOPED_TRACE(words + ", allocation " + std::to_string(n));
      WorkingWindow w;
      ASSERT_EQ(w.app.undo_stack.size(), 1u);
      ASSERT_EQ(w.app.redo_stack.size(), 1u);
      const WindowShape before = shape_of(w.app);
      bool escaped = false;
      g_until_failure = n;
      test::watch_allocations(fail_nth);
      try {
        run_queued(w.app, w.gui, kind);
      } catch (const std::bad_alloc&) {
        escaped = true;  // before the action began
      }
      test::watch_allocations(nullptr);
      reached_the_end = g_until_failure > 0;
      const Outcome after = outcome_of(w.app);
      if (reached_the_end || (!escaped && after == done)) {
        EXPECT_EQ(after, done);
        continue;
      }
      EXPECT_EQ(shape_of(w.app), before);
      if (!escaped) {
        EXPECT_EQ(after.status, "Not enough memory to carry out " + words);
      }
    }
    EXPECT_TRUE(reached_the_end) << words;
  }
}

}  // namespace
}  // namespace korvane

/*
 * Tests dropping files onto the window, one frame at a time. The fixture writes three WAV files
 * and one non-audio file into a temp directory, and `drop` sets the held modifiers and pushes one
 * `DropEvent` per name into the fake shell. It then runs a single `app_update`. Each test then
 * checks the document's title, length, markers and samples, plus the dialog, undo stack and status
 * text that the drop left behind. Together the cases cover plain open, Shift append, Alt replace
 * at a cursor, failed files, unsaved work and refusal during capture.
 */
#include "app/commands/dropped_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app_update.h"
#include "app/dialogs/message_box_texts.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "io/io_test_support.h"
#include "io/wav_writer.h"
#include "platform/fake_shell.h"

namespace korvane {
namespace {

// At 1000 frames per second, sample indices read as milliseconds: 2 * kRate is frame 2000, two
// seconds in.
constexpr uint32_t kRate = 1000;

struct DropFixture : ::testing::Test, AppFixture {
  DropFixture() {
    // Both host factories given here return an empty AudioHostPtr.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    // One second of 0.5 at the document's rate, one at twice the rate, half
    // a second of 0.25, and a file that is no audio at all.
    EXPECT_FALSE(write_wav(dir.file("one.wav"), kRate, {std::vector<float>(kRate, 0.5f)}, 32, true));
    // Holds 2000 frames at 2000 Hz, so it lasts one second; resampled to kRate it appends 1000
    // frames.
    EXPECT_FALSE(write_wav(dir.file("fast.wav"), 2 * kRate, {std::vector<float>(2 * kRate, 0.5f)}, 32, true));
    EXPECT_FALSE(write_wav(dir.file("half.wav"), kRate, {std::vector<float>(kRate / 2, 0.25f)}, 32, true));
    // Nine bytes of text with no WAV header, so reading this file fails.
    test::write_bytes(dir.file("bad.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  }

  // One frame with these files dropped and these modifiers held.
  void drop(const std::vector<std::string>& names, Modifiers mods) {
    // The modifiers are set before the frame runs, so the frame sees them while it handles the
    // drops.
    shell.window.mods = mods;
    for (const auto& n : names) shell.frame_events.push(DropEvent{dir.file(n)});
    app_update(app, shell);
    // Clearing the queue keeps any event the frame left unread from reaching the next drop.
    shell.frame_events.clear();
  }

  test::TempDir dir;
  FakeShell shell;
};

// Keeps only position and name, so whole marker lists compare with a single EXPECT_EQ.
struct MarkerAt {
  uint64_t pos;
  std::string name;
  bool operator==(const MarkerAt&) const = default;
};

std::vector<MarkerAt> markers_of(const SampleDoc& doc) {
  std::vector<MarkerAt> out;
  for (const Marker& m : doc.markers) out.push_back({m.pos, m.name});
  return out;
}

TEST_F(DropFixture, EachWayOfDropping) {
  const Modifiers none{}, shift{.shift = true}, alt{.alt = true};
  struct Case {
    const char* what;
    uint64_t doc_seconds;  // 0: the empty window
    std::optional<uint64_t> cursor;
    std::vector<std::string> files;
    Modifiers mods;
    std::string title;
    uint64_t length;
    std::vector<MarkerAt> markers;
    std::vector<std::pair<uint64_t, float>> samples;  // (index, value)
    // True when the drop should end with a Dialog::Error shown.
    bool error = false;
  };
  // Alt case: a 10000-frame document with the cursor at 2000; one.wav writes 0.5 over frames 2000
  // to 2999, the length stays 10000, and frame 3000 stays 0. Three files: 10000 + 1000 + 500 +
  // 1000 = 12500 frames, with markers at 10000, 11000 and 11500.
  const std::vector<Case> cases = {
      {"empty window opens", 0, {}, {"one.wav"}, none, "one", kRate, {}, {{0, 0.5f}}},
      {"empty window opens with Shift", 0, {}, {"one.wav"}, shift, "one", kRate, {}, {{0, 0.5f}}},
      {"no modifier opens over audio", 10, {}, {"half.wav"}, none, "half", kRate / 2, {}, {{0, 0.25f}}},
      {"Shift appends with a marker at the old end", 10, {}, {"one.wav"}, shift, "doc", 11 * kRate,
       {{10 * kRate, "one"}}, {{10 * kRate - 1, 0.0f}, {10 * kRate, 0.5f}, {11 * kRate - 1, 0.5f}}},
      {"Alt at a 2 s cursor replaces seconds 2 to 3", 10, 2 * kRate, {"one.wav"}, alt, "doc", 10 * kRate,
       {{2 * kRate, "one"}}, {{2 * kRate - 1, 0.0f}, {2 * kRate, 0.5f}, {3 * kRate - 1, 0.5f}, {3 * kRate, 0.0f}}},
      {"Alt without a cursor uses the play position", 10, {}, {"half.wav"}, alt, "doc", 10 * kRate,
       {{0, "half"}}, {{0, 0.25f}, {kRate / 2, 0.0f}}},
      {"another rate is resampled to the document's", 10, {}, {"fast.wav"}, shift, "doc", 11 * kRate,
       {{10 * kRate, "fast"}}, {}},
      {"three files append in drop order", 10, {}, {"one.wav", "half.wav", "one.wav"}, shift, "doc",
       12 * kRate + kRate / 2, {{10 * kRate, "one"}, {11 * kRate, "half"}, {11 * kRate + kRate / 2, "one"}},
       {{11 * kRate, 0.25f}}},
      {"an unreadable file shows the error and changes nothing", 10, {}, {"bad.wav"}, shift, "doc", 10 * kRate, {},
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.dialog.reset();
    app.undo_stack.clear();
    app.modified = false;
    // The empty window still gets the title "doc", so an open shows up as the title changing to
    // the file's stem.
    if (c.doc_seconds) {
      load(1, c.doc_seconds * kRate, 0.0f, kRate).title = "doc";
    } else {
      auto empty = std::make_shared<SampleDoc>(new_sample_doc());
      empty->title = "doc";
      app.doc = empty;
    }
    app.selection.reset();
    // A cursor is an empty range at that frame.
    if (c.cursor) app.selection = SampleRange{*c.cursor, *c.cursor};
    // Position 0 is where Alt inserts when there is no cursor.
    app.shared().position = 0.0;
    drop(c.files, c.mods);
    EXPECT_EQ(app.doc->title, c.title);
    EXPECT_EQ(app.doc->length(), c.length);
    EXPECT_EQ(markers_of(*app.doc), c.markers);
    for (auto [i, v] : c.samples) EXPECT_FLOAT_EQ(app.doc->channels[0].at(i), v) << "sample " << i;
    EXPECT_EQ(app.dialog && std::holds_alternative<Dialog::Error>(app.dialog->kind), c.error);
    // Only a drop that kept the title "doc" and showed no error edited the document in place. Such
    // a drop must mark it modified and publish the same document pointer to the engine's shared
    // state.
    const bool inserted = c.title == "doc" && !c.error;
    EXPECT_EQ(app.modified, inserted);
    if (inserted) {
      EXPECT_EQ(app.shared().doc.with([](DocPtr& d) { return d.get(); }), app.doc.get());
    }
  }
}

// Several files that fail are all named, in drop order; the good one between
// them is still added.
TEST_F(DropFixture, EveryFailedDropIsNamed) {
  // Four bytes, so this file is unreadable as well.
  test::write_bytes(dir.file("worse.wav"), {'n', 'o', 'n', 'e'});
  for (Modifiers mods : {Modifiers{}, Modifiers{.shift = true}}) {
    load(1, 10 * kRate, 0.0f, kRate).title = "doc";
    app.dialog.reset();
    drop({"bad.wav", "one.wav", "worse.wav"}, mods);
    ASSERT_TRUE(app.dialog);
    const auto* error = std::get_if<Dialog::Error>(&app.dialog->kind);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.starts_with("Could not open 2 of the 3 dropped files: bad.wav ")) << error->message;
    EXPECT_NE(error->message.find("\nworse.wav "), std::string::npos) << error->message;
    // Shift appends one.wav's 1000 frames to 10000, giving 11000; with no modifier the good file
    // is opened on its own, giving 1000.
    EXPECT_EQ(app.doc->length(), mods.shift ? 11 * kRate : kRate);
  }
}

// Two files dropped over unsaved work: the question comes once, and its
// Don't Save opens both in turn, the first one Undo away.
TEST_F(DropFixture, FilesDroppedOverUnsavedWorkAllOpenAfterTheQuestion) {
  load(1, 100, 0.1f, kRate);
  app.modified = true;
  drop({"one.wav", "half.wav"}, {});
  ASSERT_TRUE(app.dialog);
  const auto* ask = std::get_if<Dialog::SaveBeforeOpen>(&app.dialog->kind);
  ASSERT_TRUE(ask);
  // The first file goes through the question; `then` holds the rest in drop order.
  EXPECT_EQ(ask->then, std::vector<std::string>{dir.file("half.wav")});
  const Dialog d = *app.dialog;
  app.dialog.reset();
  answer_message_box(app, shell, d, 0);
  // Opening runs as a job that frames advance; this waits up to 500 frames of 5 ms until it
  // finishes.
  for (int frame = 0; frame < 500 && app.open_job; ++frame) {
    app_update(app, shell);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(app.doc->title, "half");
  ASSERT_FALSE(app.undo_stack.empty());
  // The first opened file is the step one Undo returns to.
  EXPECT_EQ(app.undo_stack.back().doc->title, "one");
}

TEST_F(DropFixture, UndoRestoresTheDocumentBeforeTheDrop) {
  // Two channels of four frames. Alt at cursor 1 writes 1000 frames from index 1, so the length
  // grows to 1001.
  load({{0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}}, kRate);
  const DocPtr before = app.doc;
  app.selection = SampleRange{1, 1};
  drop({"one.wav"}, Modifiers{.alt = true});
  ASSERT_EQ(app.doc->length(), 1 + kRate);
  EXPECT_EQ(app.doc->channels[1].at(1), 0.5f) << "a mono file fills every channel";
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Drop sample");
  // Undo goes through the command queue and is run by the next frame.
  app.commands.push_back(Command{CommandKind::Undo});
  app_update(app, shell);
  EXPECT_EQ(app.doc->channels, before->channels);
  EXPECT_TRUE(app.doc->markers.empty());
  EXPECT_EQ(app.status_text, "Undid Drop sample");
}

// While the input is captured a drop says why it did nothing; the compact
// view takes no drops at all.
TEST_F(DropFixture, NothingActsWhileRecordingPunchingInOrCompact) {
  // 0 is recording, 1 is punch-in, 2 is the compact view.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    load(1, 10, 0.0f, kRate).title = "doc";
    app.recording = which == 0;
    app.compact = which == 2;
    if (which == 1) app.punch_in.emplace();
    for (Modifiers m : {Modifiers{}, Modifiers{.shift = true}}) {
      app.status_text.clear();
      drop({"one.wav"}, m);
      EXPECT_EQ(app.doc->title, "doc");
      EXPECT_EQ(app.doc->length(), 10u);
      EXPECT_FALSE(app.dialog);
      // The compact view ignores drops without a message; capture explains the refusal.
      EXPECT_EQ(app.status_text, which == 2 ? "" : "Stop recording first");
    }
    // The capture and compact state is reset so the next pass starts from an idle window.
    app.recording = app.compact = false;
    app.punch_in.reset();
  }
}

}  // namespace
}  // namespace korvane

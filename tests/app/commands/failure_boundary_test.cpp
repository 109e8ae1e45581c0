// An action that fails (memory running out above all) leaves the window's
// document, history and marks as they were, and says so; the window goes on.
#include "app/commands/failure_boundary.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_update.h"
#include "app/commands/audio_edits.h"
#include "app/commands/open_file.h"
#include "app/undo.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "io/io_test_support.h"
#include "io/wav_writer.h"
#include "platform/fake_shell.h"
#include "support/replaced_new.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = 44100;
constexpr std::size_t kFrames = 2 * kRate;  // two seconds on the window

struct Snapshot {
  const SampleDoc* doc;
  std::vector<std::pair<std::string, const SampleDoc*>> undo, redo;
  bool modified;
  Selection selection;
  bool operator==(const Snapshot&) const = default;
};

struct FailureFixture : ::testing::Test, AppFixture {
  FailureFixture() {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    EXPECT_FALSE(write_wav(dir.file("one.wav"), kRate, {std::vector<float>(kRate / 10, 0.5f)}, 16, false));
    // Two million frames at 1 Hz: 88 billion once resampled to the window's rate.
    EXPECT_FALSE(write_wav(dir.file("slow.wav"), 1, {std::vector<float>(2'000'000, 0.25f)}, 16, false));
    load(2, kFrames, 0.1f, kRate);
    // A history on both sides and unsaved changes, as a working window has.
    app.commands.push_back(Command{CommandKind::Reverse});
    app.commands.push_back(Command{CommandKind::ReversePolarity});
    app.commands.push_back(Command{CommandKind::Undo});
    app_update(app, shell);
    app.selection = SampleRange{100, 100};
  }

  Snapshot snapshot() const {
    Snapshot s{app.doc.get(), {}, {}, app.modified, app.selection};
    for (const UndoEntry& e : app.undo_stack) s.undo.emplace_back(e.label, e.doc.get());
    for (const UndoEntry& e : app.redo_stack) s.redo.emplace_back(e.label, e.doc.get());
    return s;
  }

  const SampleDoc* engine_doc() { return app.shared().doc.with([](DocPtr& d) { return d.get(); }); }

  void drop(const std::string& name, Modifiers mods) {
    shell.window.mods = mods;
    shell.frame_events.push(DropEvent{dir.file(name)});
    app_update(app, shell);
    shell.frame_events.clear();
  }

  test::TempDir dir;
  FakeShell shell;
};

TEST_F(FailureFixture, HistoryIsThereToLoseBeforeEachCase) {
  ASSERT_EQ(app.undo_stack.size(), 1u);
  ASSERT_EQ(app.redo_stack.size(), 1u);
  EXPECT_TRUE(app.modified);
}

// Each way in which an action can run out of memory: the 1 Hz file is
// refused before anything is allocated; the others meet an allocation that
// throws partway.
TEST_F(FailureFixture, FailedActionChangesNothingAndSaysWhat) {
  const std::size_t channel_bytes = kFrames * sizeof(float);
  struct Case {
    const char* what;
    std::size_t fail_from;  // SIZE_MAX: no allocation fails
    std::function<void(FailureFixture&)> act;
    std::string status;  // empty: an error box instead
  } cases[] = {
      {"Alt-drop of a 1 Hz file", SIZE_MAX, [](FailureFixture& f) { f.drop("slow.wav", Modifiers{.alt = true}); },
       "Not enough memory to resample the dropped file"},
      {"an edit whose copy cannot be made", channel_bytes,
       [](FailureFixture& f) {
         f.app.commands.push_back(Command{CommandKind::Reverse});
         app_update(f.app, f.shell);
       },
       "Not enough memory to carry out Reverse"},
      {"a Shift-drop whose insertion cannot be made", channel_bytes,
       [](FailureFixture& f) { f.drop("one.wav", Modifiers{.shift = true}); },
       "Not enough memory to add the dropped file"},
      {"an open whose samples cannot be held", kRate / 10 * sizeof(float),
       [](FailureFixture& f) { open_file(f.app, f.dir.file("one.wav")); }, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.dialog.reset();
    app.status_text.clear();
    app.spare_buffers.clear();  // an edit must really need new memory
    const Snapshot before = snapshot();
    {
      test::FailingAllocations failing(c.fail_from);
      c.act(*this);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(engine_doc(), before.doc);
    if (!c.status.empty()) {
      EXPECT_EQ(app.status_text, c.status);
      EXPECT_FALSE(app.dialog);
    } else {
      ASSERT_TRUE(app.dialog && std::holds_alternative<Dialog::Error>(app.dialog->kind));
      EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message, "Not enough memory to open " + dir.file("one.wav"));
    }
  }
  // The window goes on: the same edit succeeds once memory is there.
  app.commands.push_back(Command{CommandKind::Reverse});
  app_update(app, shell);
  EXPECT_EQ(app.undo_stack.size(), 2u);
  EXPECT_TRUE(app.redo_stack.empty());
  EXPECT_NE(app.doc.get(), snapshot().undo.back().second);
}

// An edit at the history's limit drops its oldest entry before it makes its
// copy. Memory running out at any allocation after that gives the whole
// history back, each entry with its own audio.
TEST(FailureBoundary, AFailedEditAtTheHistoryLimitGivesItsOldestEntryBack) {
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    AppFixture f;
    f.load(2, 1000, 0.25f);
    const auto edit = [&] {
      run_guarded(f.app, "carry out Reverse polarity", [&] { edit_reverse_polarity(f.app, 0, 1); });
    };
    while (f.app.undo_stack.size() < kUndoMaxEntries) edit();
    std::vector<std::pair<std::string, std::vector<float>>> before;
    for (const UndoEntry& e : f.app.undo_stack) before.emplace_back(e.label, e.doc->channels[0]);
    const SampleDoc* oldest = f.app.undo_stack.front().doc.get();
    f.app.status_text.clear();
    bool failed = false;
    {
      test::FailingNthAllocation failing(n);
      edit();
      failed = failing.failed();
    }
    if (!failed) {
      EXPECT_EQ(f.app.undo_stack.size(), kUndoMaxEntries);
      EXPECT_NE(f.app.undo_stack.front().doc.get(), oldest) << "the edit, with no allocation failing, drops it";
      break;
    }
    if (f.app.status_text != "Not enough memory to carry out Reverse polarity") continue;  // done all the same
    std::vector<std::pair<std::string, std::vector<float>>> after;
    for (const UndoEntry& e : f.app.undo_stack) after.emplace_back(e.label, e.doc->channels[0]);
    EXPECT_EQ(after, before);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(FailureMessage, NamesWhatFailedInWords) {
  auto message = [](auto e) { return failure_message("open x.wav", std::make_exception_ptr(e)); };
  EXPECT_EQ(message(std::bad_alloc()), "Not enough memory to open x.wav");
  EXPECT_EQ(message(std::length_error("vector")), "Not enough memory to open x.wav");
  EXPECT_EQ(message(std::runtime_error("disk on fire")), "Could not open x.wav: disk on fire");
  EXPECT_EQ(message(42), "Could not open x.wav");
}

}  // namespace
}  // namespace korvane

#pragma once
// The allocation-failure sweep: an action is run once for every allocation
// it makes, each time in a fresh window, with that one allocation failing
// (support/replaced_new.h). Every run must end with the action done, or
// with the window as it was before it and a message saying what failed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/commands/save_commands.h"
#include "engine/engine_shared.h"
#include "support/replaced_new.h"

namespace korvane::test {

// A document by value: its audio, marks, texts and stamps, copied out (a
// copy of the document would share its audio and make the action copy it
// on write). A failed action that changed a document in place, or gave up
// one and made another like it, shows here where a pointer would not.
struct DocValue {
  bool present = false;
  uint32_t rate = 0;
  std::vector<std::vector<float>> channels;
  std::vector<std::tuple<uint64_t, std::optional<uint64_t>, std::string, std::string, MarkerPurpose,
                         std::optional<uint8_t>, std::optional<float>, std::optional<uint32_t>, bool>>
      markers;
  std::vector<LoopSpan> loops;
  std::optional<uint64_t> downbeat;
  std::string title, comments, filename;
  float tempo = 0.0f, beats = 0.0f;
  bool tempo_synced = false, frozen = false;
  uint64_t revision = 0, audio_generation = 0, marks_generation = 0;
  bool operator==(const DocValue&) const = default;

  explicit DocValue(const SampleDoc* doc) {
    if (!doc) return;
    present = true;
    rate = doc->rate;
    for (size_t c = 0; c < doc->channels.size(); ++c) channels.push_back(doc->channels[c]);
    for (const Marker& m : doc->markers)
      markers.emplace_back(m.pos, m.end, m.name, m.info, m.purpose, m.trigger_note, m.bpm, m.beats_per_bar, m.ramp);
    loops = doc->loops;
    downbeat = doc->downbeat;
    title = doc->title;
    comments = doc->comments;
    filename = doc->filename;
    tempo = doc->tempo;
    beats = doc->beats;
    tempo_synced = doc->tempo_synced;
    frozen = doc->frozen;
    revision = doc->revision;
    audio_generation = doc->audio_generation;
    marks_generation = doc->marks_generation;
  }
};

// What an action may change and a failed one must leave as it was, every
// document by value.
struct WindowSnapshot {
  DocValue doc;
  std::vector<std::pair<std::string, DocValue>> undo, redo;
  std::vector<std::pair<uint32_t, DocValue>> takes;
  uint32_t current_take = 0;
  Settings settings;
  Selection selection;
  std::optional<std::filesystem::path> project_path, sample_path;
  bool modified = false;
  DocValue engine_doc;
  bool operator==(const WindowSnapshot&) const = default;

  explicit WindowSnapshot(AppState& app)
      : doc(app.doc.get()),
        current_take(app.current_take),
        settings(settings_from_app(app)),
        selection(app.selection),
        project_path(app.project_path),
        sample_path(app.sample_path),
        modified(app.modified),
        engine_doc(engine_document(app.shared()).get()) {
    settings.playhead = 0.0;  // the engine's, moved by playing
    for (const UndoEntry& e : app.undo_stack) undo.emplace_back(e.label, DocValue(e.doc.get()));
    for (const UndoEntry& e : app.redo_stack) redo.emplace_back(e.label, DocValue(e.doc.get()));
    for (const Take& t : app.takes) takes.emplace_back(t.number, DocValue(t.doc.get()));
  }
};

inline void PrintTo(const DocValue& d, std::ostream* os) {
  *os << "{rev " << d.revision << " gen " << d.audio_generation << " length "
      << (d.channels.empty() ? 0 : d.channels[0].size()) << " markers " << d.markers.size() << "}";
}

inline void PrintTo(const WindowSnapshot& s, std::ostream* os) {
  *os << "doc ";
  PrintTo(s.doc, os);
  *os << " undo " << s.undo.size() << " redo " << s.redo.size() << " takes " << s.takes.size() << " engine ";
  PrintTo(s.engine_doc, os);
  *os << " modified " << s.modified;
}

// What the window told the user: the status, or else the text of an error
// box.
inline std::string told(const AppState& app) {
  if (app.status_text.empty() && app.dialog) {
    if (const auto* e = std::get_if<Dialog::Error>(&app.dialog->kind)) return e->message;
  }
  return app.status_text;
}

// A fresh window for one run, the action, and whether it got done.
template <class World>
struct SweptAction {
  std::function<std::unique_ptr<World>()> fresh;
  std::function<void(World&)> act;
  std::function<bool(World&)> done;
  std::function<AppState&(World&)> app;
  // After the run and its checks: the window goes on (its next frame).
  std::function<void(World&)> settle = nullptr;
  // The words every failure of this action is told in, when there are such.
  std::string words = {};
};

// Runs the sweep; returns the number of allocations the action made when
// none failed.
template <class World>
std::size_t sweep_allocations(const SweptAction<World>& a) {
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    std::unique_ptr<World> world = a.fresh();
    AppState& app = a.app(*world);
    app.status_text.clear();
    const WindowSnapshot before(app);
    bool failed = false;
    {
      FailingNthAllocation failing(n);
      a.act(*world);
      failed = failing.failed();
    }
    if (!failed) {
      EXPECT_TRUE(a.done(*world)) << "the action, with no allocation failing";
      return n - 1;
    }
    // Done: a part that may fail on its own (the spectrum's picture, the
    // recent files) has said so or been left for later.
    if (!a.done(*world)) {
      const std::string said = told(app);
      EXPECT_EQ(WindowSnapshot(app), before);
      EXPECT_TRUE(said.starts_with("Not enough memory to ")) << '"' << said << '"';
      if (!a.words.empty()) {
        EXPECT_EQ(said, a.words);
      }
    }
    if (a.settle) a.settle(*world);
    if (::testing::Test::HasFailure()) return n;
  }
}

}  // namespace korvane::test

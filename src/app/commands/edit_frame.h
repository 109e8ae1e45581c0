#pragma once
// The frame every undoable edit of the window's document runs in: refuse
// while the input is captured (capture_rule.h), keep the old document for
// undo (or give up undo for large audio), forget redo, copy on write, run
// the body, mark the window modified, keep selection and view inside the
// audio, and hand the new document to the engine.
#include <cstdint>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "doc/edits_value.h"

namespace korvane {

// Audio above this many bytes (4 per sample) keeps no undo unless
// `undo_large` is on.
inline constexpr uint64_t kLargeAudioBytes = 16'777'216;

inline constexpr const char* kUndoOffStatus = "Undo is off for large samples (Edit > Enable undo for large samples)";

// Whether an edit may run now.
bool edits_allowed(const AppState& app);
// Whether edits of the current document keep undo entries.
bool keeps_undo(const AppState& app);

// Steps before the body: undo snapshot or giving up undo, redo cleared.
// Returns the document to change (made unique; with `copy`, its audio
// written through it while copied, or through `ranged` as well where given
// (own_audio, app/buffer_pool.h); a copy has room to grow by `grow_by`).
SampleDoc& begin_edit(AppState& app, std::string label, const ChannelCopy* copy = nullptr, uint64_t grow_by = 0,
                      const ChannelRangeCopy* ranged = nullptr);
// The same for an edit whose new audio was made beforehand (from the
// document, read only): the document to change holds `audio` instead of a
// copy of the old.
SampleDoc& begin_edit_with_audio(AppState& app, std::string label, ChannelBuffers audio);
// The same for an edit that leaves every sample as it was (marks, loops,
// texts, tempo): the document returned shares its audio with the one the
// undo entry keeps, so the edit costs what the marks cost.
SampleDoc& begin_marks_edit(AppState& app, std::string label);
// Steps after the body: modified, clamping, hand-over to the engine.
void finish_edit(AppState& app);
// Hands the current document to the engine; what the engine let go of
// goes to the window's spare buffers.
void hand_document_to_engine(AppState& app);
// Lets go of what the engine no longer holds; its documents' audio goes to
// the window's spare buffers. Once a frame.
void collect_engine_leftovers(AppState& app);

// Keeps the view inside audio of `length` samples (left alone when empty).
void clamp_view(double& view_start, double& view_len, uint64_t length);

// Runs body(SampleDoc&) as one edit under `label`; nothing happens when the
// edit is refused. A body that inserts says how many samples with `grow_by`.
template <class Body>
void run_edit(AppState& app, std::string label, Body&& body, uint64_t grow_by = 0) {
  if (!edits_allowed(app)) return;
  SampleDoc& doc = begin_edit(app, std::move(label), nullptr, grow_by);
  std::forward<Body>(body)(doc);
  finish_edit(app);
}

// Runs an edit whose new audio was made beforehand, from the document read
// only (a conversion into fresh channels): the old audio is not copied;
// finish(document) does the rest.
template <class Finish>
void run_edit_with_audio(AppState& app, std::string label, ChannelBuffers audio, Finish&& finish) {
  SampleDoc& doc = begin_edit_with_audio(app, std::move(label), std::move(audio));
  std::forward<Finish>(finish)(doc);
  finish_edit(app);
}

// run_edit for a body that changes no sample (see begin_marks_edit).
template <class Body>
void run_marks_edit(AppState& app, std::string label, Body&& body) {
  if (!edits_allowed(app)) return;
  SampleDoc& doc = begin_marks_edit(app, std::move(label));
  std::forward<Body>(body)(doc);
  finish_edit(app);
}

// Runs an edit whose audio `write` writes channel by channel while the
// document is copied (or in place when nobody else holds it), and whose
// finish(document) does the rest; `grow_by` as for run_edit.
template <class Finish>
void run_copy_edit(AppState& app, std::string label, const ChannelCopy& write, Finish&& finish, uint64_t grow_by = 0) {
  SampleDoc& doc = begin_edit(app, std::move(label), &write, grow_by);
  std::forward<Finish>(finish)(doc);
  finish_edit(app);
}

// Runs a value edit, made by make(document) before the edit, as one edit
// under `label`: the new audio is written in the pass that reads the old.
template <class Make>
void run_value_edit(AppState& app, std::string label, Make&& make) {
  if (!edits_allowed(app)) return;
  const ValueEdit e = std::forward<Make>(make)(std::as_const(*app.doc));
  const ChannelCopy write = [&](size_t c, const std::vector<float>& in, std::vector<float>& out) {
    write_value_edit(e, c, in, out, app.pool.get());
  };
  const ChannelRangeCopy write_range = [&](size_t c, const std::vector<float>& in, uint64_t lo, uint64_t hi,
                                           float* into) { write_value_range(e, c, in, lo, hi, into); };
  SampleDoc& doc = begin_edit(app, std::move(label), &write, 0, &write_range);
  if (e.block) stamp_audio_change(doc);
  finish_edit(app);
}

}  // namespace korvane

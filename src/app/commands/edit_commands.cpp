// The audio edit and clipboard commands: the window's own clipboard, the
// edits on the selection or the whole audio, undo and redo, and the declick
// ramps at every slice.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/commands/audio_edits.h"
#include "app/dispatcher.h"
#include "app/commands/edit_frame.h"
#include "app/commands/folder_wait.h"
#include "app/positions.h"
#include "app/commands/undo_redo.h"
#include "doc/buffer_ops.h"
#include "doc/edits_channel.h"
#include "doc/marker_list.h"

namespace korvane {

namespace {

using K = CommandKind;

// Only this fixed text goes to the system clipboard; the audio itself stays in app.clipboard, so
// other programs never receive samples.
constexpr const char* kSystemClipboardText = "Korvane audio";

// Sets the status to "Make a selection first" and returns false when the frame has no range.
// Callers test it before anything else, so a missing selection starts no edit.
bool needs_range(AppState& app, const CommandFrame& f) {
  if (!f.has_range) set_status(app, "Make a selection first");
  return f.has_range;
}

// Replaces app.clipboard with the frame's range, edit_start to edit_end, taken from every channel.
void fill_clipboard(AppState& app, const CommandFrame& f, CommandGui& gui) {
  app.clipboard = copy_audio_range(app.doc->channels, f.edit_start, f.edit_end);
  gui.set_clipboard_text(kSystemClipboardText);
}

// The paste goes in at the selection's start, or at the play position when nothing is selected.
// The choice between insert, replace and mix comes from the command kind.
void paste(AppState& app, K kind) {
  if (!app.clipboard || app.clipboard->empty()) {
    set_status(app, "Clipboard is empty");
    return;
  }
  // A refused paste changes nothing, the selection included.
  if (!edits_allowed(app)) return;
  const ChannelBuffers clip = *app.clipboard;
  const uint64_t pos = app.selection ? app.selection->start : play_position_index(app);
  if (kind == K::PasteInsert)
    edit_paste_insert(app, pos, clip, app.smooth);
  else if (kind == K::PasteReplace)
    edit_paste_replace(app, pos, clip, app.smooth);
  else
    edit_paste_mix(app, pos, clip);
  // The new selection covers exactly the pasted audio, with its length taken from the first
  // clipboard channel. For example, pos 1000 and 500 samples select 1000..1500. The end stops at
  // UINT64_MAX instead of wrapping, then is clamped to the document length.
  const uint64_t len = clip[0].size();
  const uint64_t end = pos > UINT64_MAX - len ? UINT64_MAX : pos + len;
  app.selection = clamp_selection(SampleRange{pos, end}, app.doc->length());
}

// Every slice in the selection (or in all the audio) is measured. The loudest peak becomes the
// common target, and NaN peaks are skipped.
void normalize_all_regions(AppState& app, const CommandFrame& f) {
  const auto slices = list_slices(*app.doc);
  const auto spans = slice_spans_in_selection(slices, f.has_range, f.edit_start, f.edit_end);
  const auto peaks = peaks_of_ranges(spans, *app.doc);
  float target = 0.0f;
  for (float p : peaks)
    if (!std::isnan(p)) target = std::max(target, p);
  // When every peak is zero or NaN, there is no level to reach and nothing is edited.
  if (!(target > 0.0f)) return;
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  pairs.reserve(spans.size());
  for (const Span& s : spans) pairs.emplace_back(s.start, s.end);
  edit_normalize_all_regions(app, pairs, peaks, target);
}

// Ramps of up to 2 ms at the start and/or end of every slice, in every
// channel, inside the edit frame.
void declick_regions(AppState& app, bool at_start, bool at_end) {
  // This body calls begin_edit and finish_edit itself instead of going through run_edit, so it
  // must make the capture check on its own.
  if (!edits_allowed(app)) return;
  SampleDoc& doc = begin_edit(app, "Declick regions");
  // This is 2 ms of audio: at 44100 Hz, 44100 / 500 = 88 samples.
  const uint64_t max_ramp = doc.rate / 500;
  for (const Slice& slice : list_slices(doc)) {
    for (size_t c = 0; c < doc.channels.size(); ++c) {
      const uint64_t len = doc.channels[c].size();
      const uint64_t s = std::min(len, slice.start);
      const uint64_t e = std::min(len, slice.end);
      // A slice that lies past this channel's end has nothing to ramp.
      if (s >= e) continue;
      std::vector<float>& ch = doc.channels.write(c);
      // Each ramp is at most half the slice, so start and end ramps never overlap, and it is never
      // less than one sample. A 1000-sample slice at 44100 Hz gets min(500, 88) = 88. A 3-sample
      // slice gets 1, which just zeroes its edge sample.
      const uint64_t n = std::max<uint64_t>(std::min((e - s) / 2, max_ramp), 1);
      const float fn = static_cast<float>(n);
      if (at_start)
        for (uint64_t i = 0; i < n; ++i) ch[s + i] *= static_cast<float>(i) / fn;
      if (at_end)
        for (uint64_t i = 0; i < n; ++i) ch[e - 1 - i] *= static_cast<float>(i) / fn;
    }
    stamp_audio_change(doc);
  }
  finish_edit(app);
}

// When the entry to undo brings back other work, the undo is refused while a save waits. The label
// is read before undo(app) changes the stack.
void undo_command(AppState& app) {
  if (app.undo_stack.empty()) {
    set_status(app, "Nothing to undo");
    return;
  }
  if (brings_other_work(app.undo_stack, app.undo_stack.size() - 1) &&
      refuse_while_save_waits(app, "undoing an open"))
    return;
  const std::string label = app.undo_stack.back().label;
  undo(app);
  set_status_owned(app, "Undid " + label);
}

void redo_command(AppState& app) {
  if (app.redo_stack.empty()) {
    set_status(app, "Nothing to redo");
    return;
  }
  if (brings_other_work(app.redo_stack, app.redo_stack.size() - 1) &&
      refuse_while_save_waits(app, "redoing an open"))
    return;
  const std::string label = app.redo_stack.back().label;
  redo(app);
  set_status_owned(app, "Redid " + label);
}

// Returns true when any take still carries this number.
bool keeps_take(const AppState& app, uint32_t number) {
  return std::any_of(app.takes.begin(), app.takes.end(), [&](const Take& t) { return t.number == number; });
}

}  // namespace

void dispatch_audio_edit(AppState& app, const Command& c, const CommandFrame& f, CommandGui& gui) {
  const uint64_t s = f.edit_start, e = f.edit_end;
  switch (c.kind) {
    case K::SetPrecision:
      // Option 0 selects 16-bit integer samples; any other value selects 32-bit float.
      edit_set_resolution(app, c.option == 0 ? SampleDepth::Int16 : SampleDepth::Float32);
      break;
    case K::ConvertToMono: edit_convert_to_mono(app); break;
    case K::ConvertToStereo: edit_convert_to_stereo(app); break;
    case K::Undo: undo_command(app); break;
    case K::Redo: redo_command(app); break;
    case K::UndoTo:
      // Undoes step by step until the stack holds c.index entries, so an index at or above its
      // size does nothing. The save check looks only at the entry at c.index.
      if (brings_other_work(app.undo_stack, c.index) && refuse_while_save_waits(app, "undoing an open")) break;
      while (app.undo_stack.size() > c.index) undo(app);
      break;
    case K::ToggleUndoLarge: app.undo_large = !app.undo_large; break;
    case K::Cut:
      // A refused cut leaves the clipboard and the selection as they were.
      if (!needs_range(app, f) || !edits_allowed(app)) break;
      fill_clipboard(app, f, gui);
      edit_cut(app, s, e, f.smooth);
      // After a cut or delete, the selection collapses to a cursor at the cut point.
      app.selection = SampleRange{s, s};
      break;
    case K::Copy:
      if (!needs_range(app, f)) break;
      fill_clipboard(app, f, gui);
      set_status(app, "Copied");
      break;
    case K::PasteInsert:
    case K::PasteReplace:
    case K::PasteMix: paste(app, c.kind); break;
    case K::Clear:
      if (needs_range(app, f)) edit_clear(app, s, e, f.smooth);
      break;
    case K::Delete:
      // With a take row selected and that take still present, Delete only asks for confirmation of
      // DeleteTake and leaves the audio alone.
      if (app.take_row_selected && keeps_take(app, app.take_row_number)) {
        app.dialog = Dialog{Dialog::Confirm{"Delete this take? It cannot be brought back.",
                                            Command::with_index(K::DeleteTake, app.take_row_number)}};
        break;
      }
      if (!needs_range(app, f) || !edits_allowed(app)) break;
      edit_delete(app, s, e, f.smooth);
      app.selection = SampleRange{s, s};
      break;
    case K::Trim:
      if (!needs_range(app, f) || !edits_allowed(app)) break;
      edit_trim(app, s, e, f.smooth);
      app.selection.reset();
      // Trim shows all the remaining audio, at least 16 samples wide.
      app.view_start = 0;
      app.view_len = std::max<double>(static_cast<double>(app.doc->length()), 16);
      break;
    case K::DeleteAfterLoop:
      // A current_loop index past the loop list means no loop is set.
      if (app.current_loop < app.doc->loops.size()) {
        // The loop's far end, whichever way round it is held: the loop itself is kept.
        const LoopSpan& loop = app.doc->loops[app.current_loop];
        edit_delete_after_loop(app, std::max(loop.start, loop.end), app.doc->length());
      } else {
        set_status(app, "Set a loop first");
      }
      break;
    case K::InsertSilence:
      if (needs_range(app, f)) edit_insert_silence(app, s, e);
      break;
    case K::OpenInsertSilence: app.dialog = Dialog{Dialog::InsertSilence{4.0, 0}}; break;
    case K::ToggleSmoothEditing: app.smooth = !app.smooth; break;
    case K::OpenAmp: app.dialog = Dialog{Dialog::Amp{}}; break;
    case K::ReversePolarity: edit_reverse_polarity(app, s, e); break;
    case K::Normalize:
    case K::LossyNormalize: edit_normalize(app, s, e); break;
    case K::FadeIn: edit_fade_in(app, s, e); break;
    case K::FadeOut: edit_fade_out(app, s, e); break;
    case K::DeclickIn: edit_declick_in(app, s, e); break;
    case K::DeclickOut: edit_declick_out(app, s, e); break;
    case K::Center: edit_center(app, s, e); break;
    case K::Reverse: edit_reverse(app, s, e); break;
    case K::SwapChannels: edit_swap_channels(app); break;
    case K::LeftToMono: edit_left_to_mono(app); break;
    case K::RightToMono: edit_right_to_mono(app); break;
    case K::MonoFormat:
      // The mono format is only applied when both channels hold the same samples; otherwise the
      // status says they differ.
      if (channels_identical(*app.doc))
        edit_mono_format(app);
      else
        set_status(app, "Left and right channels differ");
      break;
    case K::NormalizeAllRegions: normalize_all_regions(app, f); break;
    // The three all-regions declicks differ only in which slice ends get a ramp; Perfect ramps
    // both ends.
    case K::DeclickInAllRegions: declick_regions(app, true, false); break;
    case K::DeclickOutAllRegions: declick_regions(app, false, true); break;
    case K::PerfectAllRegions: declick_regions(app, true, true); break;
    default: break;
  }
}

}  // namespace korvane

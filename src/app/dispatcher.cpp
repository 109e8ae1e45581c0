/*
 * Carries out user commands. dispatch_queue swaps out the pending queue and runs each command
 * inside run_guarded, with words describing it for use if it fails. dispatch_command refuses
 * commands while the input is being captured, builds a CommandFrame, which is the selection or
 * else the whole document, and picks the family handler by the enum range the kind falls in. Each
 * family then switches on the kind. new_document resets the window to a fresh, empty sample and
 * hands the old document and takes to keep_until_done and keep_takes_until_done.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <utility>

#include "app/dialogs/audio_settings.h"
#include "app/commands/capture_rule.h"
#include "app/duties/link_duties.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/folder_wait.h"
#include "app/mini_mode.h"
#include "app/commands/open_file.h"
#include "app/positions.h"
#include "app/record/punch_in_control.h"
#include "app/record/recorder.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/settings_windows.h"
#include "app/dialogs/save_dialogs.h"
#include "app/commands/take_commands.h"
#include "app/transport.h"
#include "doc/marker_list.h"
#include "doc/numeric.h"
#include "engine/audio_devices.h"
#include "io/png_export.h"
#include "io/region_export.h"

namespace korvane {

namespace {

// "PasteInsert" as words: "Paste insert".
std::string command_words(CommandKind kind) {
  // Each capital after the first is lowered and preceded by a space, so "PasteInsert" becomes
  // "Paste insert".
  std::string out;
  for (char ch : command_name(kind)) {
    if (ch >= 'A' && ch <= 'Z' && !out.empty()) {
      out += ' ';
      ch = static_cast<char>(ch - 'A' + 'a');
    }
    out += ch;
  }
  return out;
}

using K = CommandKind;

void confirm(AppState& app, std::string question, Command command) {
  app.dialog = Dialog{Dialog::Confirm{std::move(question), std::move(command)}};
}

void export_regions(AppState& app, CommandGui& gui, bool sampler_use) {
  // With no slices the folder chooser is never opened.
  if (list_slices(*app.doc).empty()) {
    set_status(app, "Add markers or regions first");
    return;
  }
  FolderDialogRequest request;
  request.title = "Export regions to folder";
  const auto folder = gui.file_dialogs().pick_folder(request);
  if (!folder) return;
  // A command option of 1 asks for sampler use.
  const RegionExport outcome = export_regions_to_folder(*app.doc, folder->string(), sampler_use);
  if (!outcome.ok()) {
    show_error(app, region_export_failure_text(outcome));
    return;
  }
  set_status_owned(app, "Exported " + std::to_string(outcome.written) + " regions");
}

void export_display(AppState& app, CommandGui& gui) {
  SaveDialogRequest request;
  request.filters = {{"PNG image", {"png"}}};
  request.proposed_name = "waveform.png";
  const auto path = gui.file_dialogs().save_file(request);
  if (!path) return;
  // The view's fractional edges are truncated to whole samples, and the end is start plus length.
  const uint64_t start = trunc_to_u64(app.view_start);
  const uint64_t end = trunc_to_u64(app.view_start + app.view_len);
  if (auto err = export_display_png(app.doc->channels, start, end, path->string(), app.dark)) {
    show_error(app, *err);
    return;
  }
  set_status(app, "Display exported");
}

void open_sample_properties(AppState& app) {
  const SampleDoc& d = *app.doc;
  app.dialog = Dialog{Dialog::SampleProperties{d.title, d.comments, d.filename, d.rate, d.beats, app.bpm, false,
                                               d.tempo_synced}};
}

void dispatch_file_command(AppState& app, const Command& c, CommandGui& gui) {
  FileDialogs& dialogs = gui.file_dialogs();
  switch (c.kind) {
    case K::New:
      if (refuse_while_save_waits(app, "starting a new sample")) break;
      // The question comes only when audio would be lost, and it mentions takes only when there
      // are some.
      if (has_unsaved_audio(app))
        confirm(app, app.takes.empty() ? "Discard the current sample?" : "Discard the current sample and its takes?",
                K::New);
      else
        new_document(app);
      break;
    case K::DiscardAndNew:
      // This path skips the unsaved-audio question but still waits for a pending save.
      if (!refuse_while_save_waits(app, "starting a new sample")) new_document(app);
      break;
    case K::LoadSample:
      if (!refuse_open_behind_dialog(app, "a file")) load_sample_dialog(app, dialogs);
      break;
    case K::OpenFile: open_file_asking(app, c.path.string()); break;
    case K::SaveSampleAs: save_sample_as(app, dialogs, false, false); break;
    case K::SaveSampleAs24Bit: save_sample_as(app, dialogs, true, false); break;
    case K::PackageProject: package_project(app, dialogs, false); break;
    case K::PackageProjectAs: save_project_dialog(app, dialogs, false); break;
    case K::NewTake: new_take(app); break;
    // flag is close_after; index and option travel together as a pair.
    case K::SaveProjectTo: save_project(app, c.path.string(), c.flag, {c.index, c.option}); break;
    case K::LoadTake: switch_to_take(app, c.index); break;
    case K::AskDeleteTake:
      // The question holds the take's number: keys act while it is shown,
      // and a take added or loaded meanwhile moves the others in the list.
      if (c.index < app.takes.size())
        confirm(app, "Delete this take? It cannot be brought back.",
                Command::with_index(K::DeleteTake, app.takes[c.index].number));
      break;
    case K::DeleteTake: delete_take(app, c.index); break;
    case K::ExportRegions: export_regions(app, gui, c.option == 1); break;
    case K::ExportDisplay: export_display(app, gui); break;
    case K::ExportTakes: export_takes(app, gui); break;
    case K::EditProperties: open_sample_properties(app); break;
    default: break;
  }
}

void toggle_snap(AppState& app, uint8_t target) {
  Snap& s = app.snap;
  // Targets 0..4 are grid, regions, samples, zero and pitch; anything larger picks pitch.
  bool* flags[] = {&s.grid, &s.regions, &s.samples, &s.zero, &s.pitch};
  bool* flag = flags[std::min<uint8_t>(target, 4)];
  const bool was_on = *flag;
  // Snap modes are exclusive: all are cleared, then the chosen one turns on only if it was off.
  // For example, with grid on, toggling regions leaves only regions on, and toggling grid again
  // turns every mode off.
  s = Snap{};
  if (!was_on) *flag = true;
}

void record_append(AppState& app) {
  if (app.recording) {
    stop_recording(app);
    return;
  }
  // Append is forced on for this recording only. If recording does not start, the user's setting
  // comes back; if it starts, the saved value is kept.
  app.saved_rec_append = app.rec_append;
  app.rec_append = true;
  start_recording(app);
  if (!app.recording) {
    if (app.saved_rec_append) app.rec_append = *app.saved_rec_append;
    app.saved_rec_append.reset();
  }
}

void zoom_around(AppState& app, double start) {
  // Shows a 16-sample view from `start`; the callers pass an edge minus 8, so that edge sits in
  // the middle, for example 992..1008 for an edge at 1000.
  app.view_len = 16;
  app.view_start = start;
  clamp_view(app);
}

void dispatch_transport_command(AppState& app, const Command& c, const CommandFrame& f, CommandGui& gui) {
  const uint64_t length = app.doc->length();
  switch (c.kind) {
    case K::Deselect:
      app.selection.reset();
      app.selected_item.reset();
      break;
    case K::SelectBefore:
      // Selects from 0 up to the selection's start.
      if (app.selection) app.selection = SampleRange{0, app.selection->start};
      break;
    case K::SelectAfter:
      // The start is clamped to the length in case the selection reaches past the end.
      if (app.selection) app.selection = SampleRange{std::min(app.selection->end, length), length};
      break;
    case K::SelectZoomed: {
      const uint64_t s = trunc_to_u64(app.view_start);
      const uint64_t e = std::min(length, trunc_to_u64(app.view_start + app.view_len));
      // When the view starts past the end, min keeps the start no later than the end, giving an
      // empty range at the end.
      app.selection = SampleRange{std::min(s, e), e};
      break;
    }
    case K::SelectPreviousRegion: select_adjacent_region(app, false); break;
    case K::SelectNextRegion: select_adjacent_region(app, true); break;
    case K::GoToPreviousRegion: step_to_region(app, false); break;
    case K::GoToNextRegion: step_to_region(app, true); break;
    case K::ZoomIn: zoom_view(app, 0.5); break;
    case K::ZoomOut: zoom_view(app, 2.0); break;
    case K::ZoomFull:
      app.view_start = 0;
      // Full zoom is at least 16 samples wide, so an empty document still has a view.
      app.view_len = std::max<double>(static_cast<double>(length), 16);
      break;
    case K::ZoomToSelection:
      // Without a non-empty selection these zooms do nothing.
      if (f.has_range) zoom_to_range(app, f.edit_start, f.edit_end);
      break;
    case K::ZoomOnSelectionLeft:
      if (f.has_range) zoom_around(app, static_cast<double>(f.edit_end) - 8);
      break;
    case K::ZoomOnSelectionRight:
      if (f.has_range) zoom_around(app, static_cast<double>(f.edit_start) - 8);
      break;
    case K::Play: play_pause(app, 1.0f); break;
    case K::PunchIn: start_punch_in(app); break;
    case K::PlayLooped:
      // Like Play, it ends a recording or punch-in, keeping it.
      if (app.recording || app.punch_in) {
        play_pause(app, 1.0f);
      } else {
        const bool was_on = app.loop_on;
        app.loop_on = true;
        if (!app.shared().playing) play_pause(app, 1.0f);
        // Refused (no output device, say): Loop stays as the user left it.
        if (!app.shared().playing) app.loop_on = was_on;
      }
      break;
    case K::PlayHalfSpeed: play_pause(app, 0.5f); break;
    case K::ToStart:
      // Here To start only sends a rewind to the linked window.
      if (app.linked_playback) send_link_message(app, app.linked_peer_pid, LinkCommand::rewind());
      break;
    case K::Stop: stop_transport(app); break;
    case K::Record: toggle_recording(app); break;
    case K::CancelRecording: cancel_recording(app); break;
    case K::RecordAppend: record_append(app); break;
    case K::ExportRegionWav:
      if (f.has_range)
        export_region_wav(app, gui.file_dialogs(), f.edit_start, f.edit_end,
                          region_export_name(*app.doc, f.edit_start, f.edit_end));
      else
        set_status(app, "Select a region first");
      break;
    case K::ToggleLoop:
      app.loop_on = !app.loop_on;
      set_status(app, app.loop_on ? "Loop on" : "Loop off");
      break;
    case K::NextLoop: step_loop(app, +1); break;
    case K::PreviousLoop: step_loop(app, -1); break;
    case K::SelectLoop: select_loop(app, c.index); break;
    case K::ToggleAutoScroll: app.auto_scroll = !app.auto_scroll; break;
    case K::ToggleSnap: toggle_snap(app, c.option); break;
    case K::SnapOff: app.snap = Snap{}; break;
    default: break;
  }
}

void dispatch_view_command(AppState& app, const Command& c, CommandGui& gui) {
  switch (c.kind) {
    case K::SetDisplay: {
      // The option is clamped to 2; choosing the mode already shown goes back to the waveform.
      const auto mode = static_cast<DisplayMode>(std::min<uint8_t>(c.option, 2));
      app.display = app.display == mode ? DisplayMode::Waveform : mode;
      break;
    }
    case K::SetWaveLayout: app.wf_mode = static_cast<WaveLayout>(std::min<uint8_t>(c.option, 5)); break;
    case K::SetSpectrumBands: app.bands = c.index; break;
    case K::ToggleSpectrumOption: {
      bool* flags[] = {&app.natural_scale, &app.natural_weight, &app.enhanced, &app.draft};
      // The options are natural scale, natural weight, enhanced and draft; larger options pick
      // draft.
      bool& flag = *flags[std::min<uint8_t>(c.option, 3)];
      flag = !flag;
      break;
    }
    case K::SetGradient: app.gradient = static_cast<SpecGradient>(std::min<uint8_t>(c.option, 7)); break;
    case K::ToggleRegions: app.show_regions = !app.show_regions; break;
    case K::ToggleLoopDisplay: app.show_loop = !app.show_loop; break;
    case K::SetTimeFormat: app.time_fmt = static_cast<TimeFormat>(std::min<uint8_t>(c.option, 2)); break;
    case K::ToggleScrollerAbove: app.scroller_above = !app.scroller_above; break;
    case K::ToggleBackgroundGradient: app.bg_gradient = !app.bg_gradient; break;
    case K::ToggleInvertGrid: app.invert_grid = !app.invert_grid; break;
    case K::ToggleTheme: app.dark = !app.dark; break;
    case K::ToggleAlwaysOnTop:
      app.always_on_top = !app.always_on_top;
      // The window is told after the flag flips, so the two stay the same.
      gui.set_always_on_top(app.always_on_top);
      break;
    case K::ToggleCompactView: switch_mini_mode(app, gui); break;
    case K::About: app.dialog = Dialog{Dialog::About{}}; break;
    case K::CheckForUpdates: check_for_updates_now(app, gui); break;
    case K::CloseWindow: close_window(app, gui); break;
    case K::Preferences:
      // Device lists and host facts are refreshed each time Preferences opens.
      app.input_device_names = list_input_device_names();
      app.output_device_names = list_output_device_names();
      refresh_host_facts(app);
      app.dialog = Dialog{Dialog::Preferences{}};
      break;
    default: break;
  }
}

void dispatch_family(AppState& app, const Command& c, const CommandFrame& f, CommandGui& gui) {
  // Depends on the enum order: each family is a contiguous range ending at EditProperties,
  // PerfectAllRegions, ToggleFreeze and SnapOff, and anything after that is a view command. A new
  // kind must be placed inside its family's range.
  const auto n = static_cast<int>(c.kind);
  if (n <= static_cast<int>(K::EditProperties))
    dispatch_file_command(app, c, gui);
  else if (n <= static_cast<int>(K::PerfectAllRegions))
    dispatch_audio_edit(app, c, f, gui);
  else if (n <= static_cast<int>(K::ToggleFreeze))
    dispatch_marker_command(app, c, f);
  else if (n <= static_cast<int>(K::SnapOff))
    dispatch_transport_command(app, c, f, gui);
  else
    dispatch_view_command(app, c, gui);
}

}  // namespace

CommandFrame command_frame(const AppState& app) {
  CommandFrame f;
  // Only a non-empty selection counts as a range; otherwise the edit range is the whole document,
  // [0, length).
  f.has_range = app.selection && app.selection->start < app.selection->end;
  f.edit_start = f.has_range ? app.selection->start : 0;
  f.edit_end = f.has_range ? app.selection->end : app.doc->length();
  f.smooth = app.smooth;
  return f;
}

void dispatch_command(AppState& app, const Command& c, CommandGui& gui) {
  // A redraw is asked for even when the command is refused.
  if (!refuse_while_capturing(app, c.kind)) dispatch_family(app, c, command_frame(app), gui);
  gui.request_redraw();
}

void dispatch_queue(AppState& app, CommandQueue& queue, CommandGui& gui) {
  CommandQueue taken;
  // Swapping first means that commands queued during dispatch land in the emptied queue for the
  // next call instead of in this loop.
  taken.swap(queue);
  for (const Command& c : taken) {
    // Record ends a recording running: the user took Stop.
    const bool stops = c.kind == K::Record && app.recording;
    auto words = [&] { return "carry out " + (stops ? std::string("Stop") : command_words(c.kind)); };
    run_guarded(app, words, [&] { dispatch_command(app, c, gui); });
  }
}

void new_document(AppState& app) {
  EngineShared& e = app.shared();
  e.playing = false;
  // work_serial, the number dialogs carry from the work they were opened for, changes with the new
  // document.
  ++app.work_serial;
  keep_takes_until_done(app, app.takes);
  app.current_take = 1;
  app.take_counter = 1;
  app.project_path.reset();
  app.sample_path.reset();
  // std::exchange installs the new document and passes the old one to keep_until_done with
  // AfterAction::free.
  keep_until_done(app, std::exchange(app.doc, std::make_shared<SampleDoc>(new_sample_doc())), AfterAction::free);
  clear_undo_history(app, app.undo_stack);
  clear_undo_history(app, app.redo_stack);
  app.selection.reset();
  app.modified = false;
  e.position = 0.0;
  app.view_start = 0;
  app.view_len = 220'500;
  // The engine is given the new document only after the state is reset.
  publish_document_to_engine(e, app.doc);
}

}  // namespace korvane

/*
 * Opens a named file into the window. The extension, compared in ASCII lower case, sends "korvane"
 * and "korv" to the project path and everything else to the audio path, where a "kor" side file is
 * first resolved to the audio it names. Both paths split into a read, which may run on a
 * background open job, and a step that puts the result in place on the window's thread:
 * open_read_audio for audio and open_project_read for projects. Both steps swap the document
 * through take_document and reset the undo stacks, project state, view and status line.
 * open_file_asking and open_after_save_step put a save question in front of an open over unsaved
 * audio.
 */
#include "app/commands/open_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/folder_wait.h"
#include "app/commands/open_job.h"
#include "app/commands/undo_redo.h"
#include "app/dialogs/save_dialogs.h"
#include "app/duties/recent_list.h"
#include "app/positions.h"
#include "app/window_tempo.h"
#include "io/audio_loader.h"
#include "io/path_names.h"
#include "project/project_file.h"
#include "project/side_file.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Changes only the bytes A to Z, so multibyte UTF-8 passes through as it is: "Beat 90BPM.WAV"
// becomes "beat 90bpm.wav".
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty when the path has no file name part; otherwise the name is made displayable by utf8_lossy
// for status lines and error boxes.
std::string shown_file_name(const std::string& path) {
  auto name = path_file_name(path);
  return name ? utf8_lossy(*name) : std::string();
}

// A stored 0 becomes 1 and 40 becomes 32, so the grid always has between 1 and 32 beats to a bar.
uint32_t clamp_beats_per_bar(uint32_t b) { return std::clamp<uint32_t>(b, 1, 32); }

// The part every load shares once the new document is in hand.
void open_named_file(AppState& app, const std::string& path);

// An audio file opened over a project is a sample of its own: the project
// stays on disk as it was saved, and no take takes this audio in on the next
// save (that save asks for a place of its own).
void leave_project(AppState& app) {
  // Nothing to leave when no project is open and there are no takes.
  if (!app.project_path && app.takes.empty()) return;
  // Takes and shared markers are handed on first so that pending work can keep what it uses; then
  // the shared and synced markers and play-along are emptied and take numbering restarts at 1.
  keep_takes_until_done(app, app.takes);
  keep_shared_markers_until_done(app);
  app.shared_markers.clear();
  app.synced_markers.clear();
  app.play_along.clear();
  app.current_take = 1;
  app.take_counter = 1;
  app.project_path.reset();
}

// Each swap of the document goes through here: playback stops, work_serial grows by one so the new
// document has a serial of its own, and the old document goes to keep_until_done rather than being
// released here.
void take_document(AppState& app, DocPtr doc) {
  app.shared().playing = false;
  ++app.work_serial;
  keep_until_done(app, std::exchange(app.doc, std::move(doc)), AfterAction::free);
  app.selected_item.reset();
  app.modified = false;
}

}  // namespace

// Anything without a project or side file extension counts as audio, including a path with no
// extension at all. The test ignores ASCII case, so "Mix.KORV" is not audio.
bool opens_as_audio(const std::string& path) {
  const std::string ext = ascii_lower(path_extension(path).value_or(""));
  return ext != "korvane" && ext != "korv" && ext != "kor";
}

AudioOpenRead read_audio_to_open(const std::string& path, ThreadPool* pool, bool block_peaks,
                                 const KeepReading& keep) {
  AudioOpenRead out{read_audio_file(path, pool, block_peaks, keep), std::nullopt};
  // A side file is looked for only after the audio read produced a document, because applying the
  // side file needs that document.
  if (out.read.doc) out.side = load_side_file(path, out.read.doc.value());
  return out;
}

void open_read_audio(AppState& app, const std::string& path, AudioOpenRead opened) {
  AudioFileRead& read = opened.read;
  // A failed read shows its error and returns before anything in the window has changed.
  if (!read.doc) {
    show_error(app, audio_read_error_text(path, read));
    return;
  }
  // Told from the document read, before it moves into the window.
  const std::string short_note = audio_read_note(path, read);
  auto doc = std::make_shared<SampleDoc>(std::move(read.doc).value());
  const auto& side = opened.side;
  // At most one of applied and left_out is set, as both come from the one variant; with no side
  // file both are null.
  const SideFileApplied* applied = side ? std::get_if<SideFileApplied>(&*side) : nullptr;
  const SideFileLeftOut* left_out = side ? std::get_if<SideFileLeftOut>(&*side) : nullptr;
  // A tempo in the file name is looked for only when no side file was applied, so an applied side
  // file's tempo always wins over the name.
  const std::optional<NamedTempo> named = applied ? std::nullopt : tempo_from_file_name(ascii_lower(doc->title));

  app.shared().playing = false;
  const SampleDoc& old = *app.doc;
  // Loading is undoable only over a non-empty document that is small enough, or when undo of large
  // audio is on; otherwise the whole undo history is dropped, and redo is cleared in both cases.
  // The snapshot is taken here, before leave_project and take_document, so it holds the old
  // document and the project state around it.
  if (old.length() > 0 && (audio_bytes(old) <= kLargeAudioBytes || app.undo_large)) {
    // Undo brings back the work around the document too: a project's take
    // comes back as that take, with the project's other takes and place.
    auto work = std::make_shared<const HeldWork>(held_work_of(app));
    push_undo_snapshot(app, "Load sample", false);
    app.undo_stack.back().work = std::move(work);
  } else
    clear_undo_history(app, app.undo_stack, AfterAction::free);
  clear_undo_history(app, app.redo_stack, AfterAction::free);
  app.spare_buffers.clear();  // sized for the old document

  leave_project(app);
  take_document(app, doc);
  // named and applied never both hold, so only one of these two sets the tempo.
  if (named) app.bpm = tempo_rule(static_cast<float>(named->value));
  if (applied) {
    app.bpm = tempo_rule(applied->bpm);
    app.beats_per_bar = clamp_beats_per_bar(applied->beats_per_bar);
    // The regions view is switched on only when the side file brought markers; this step never
    // switches it off.
    app.had_markers = !doc->markers.empty();
    if (app.had_markers) app.show_regions = true;
  }
  app.varispeed = 1.0f;
  app.sample_path = fs::path(path);
  app.selection.reset();
  app.shared().position = 0.0;
  app.view_start = 0;
  // The whole file is in view, but the view is never less than 16 wide: a file of length 10, or an
  // empty one, gets a view length of 16.
  app.view_len = std::max<double>(static_cast<double>(doc->length()), 16);
  publish_document_to_engine(app.shared(), app.doc);
  remember_recent_file(app, path);

  // Each path appears in the left-out list at most once: an applied side file is taken out of it,
  // and a left-out one joins it unless it is already there.
  if (applied) std::erase(app.left_out_side_files, applied->path);
  if (left_out && std::find(app.left_out_side_files.begin(), app.left_out_side_files.end(), left_out->path) ==
                      app.left_out_side_files.end())
    app.left_out_side_files.push_back(left_out->path);

  const std::string name = shown_file_name(path);
  // Only one status line is shown. A read note comes first, with any left-out message after it;
  // then a left-out message alone; then a tempo taken from the file name; then an applied side
  // file.
  if (!short_note.empty())
    set_status_owned(app, "Loaded " + name + ". " + short_note + (left_out ? ". " + left_out->message : ""));
  else if (left_out)
    set_status_owned(app, "Loaded " + name + ". " + left_out->message);
  else if (named)
    set_status_owned(app, "Loaded " + name + " (tempo set to " + named->digits + " BPM from the file name)");
  else if (applied)
    set_status_owned(app, "Loaded " + name + " with its markers and settings");
  else
    set_status_owned(app, "Loaded " + name);
}

// Walks runs of digits from left to right, leaving i past each run so the scan goes on after it.
// For "take 4 loop 128 bpm", the run "4" has one digit and fails; then "128" has its space skipped
// and "bpm" found, giving 128 with digits "128". "1280bpm" fails as four digits and "15bpm" as
// below 20, and the scan moves on to later runs.
std::optional<NamedTempo> tempo_from_file_name(std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    if (!is_digit(t[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    const size_t digits = i - start;
    size_t j = i;
    while (j < t.size() && t[j] == ' ') ++j;
    // substr at the end of the text gives an empty view, so a run of digits that ends the title
    // never matches.
    if ((digits == 2 || digits == 3) && t.substr(j, 3) == "bpm") {
      std::string text(t.substr(start, digits));
      unsigned value = 0;
      // With at most three digits the value always fits; the digits are also kept as written, for
      // the status line.
      std::from_chars(text.data(), text.data() + text.size(), value);
      if (value >= 20) return NamedTempo{static_cast<double>(value), std::move(text)};
    }
  }
  return std::nullopt;
}

void open_file(AppState& app, const std::string& path) {
  // A pending save refuses the open outright; the failure words are built only if run_guarded
  // needs them.
  if (refuse_while_save_waits(app, "opening another file")) return;
  auto words = [&] { return "open " + path; };  // made only when the open failed
  run_guarded(app, words, [&] { open_named_file(app, path); }, true);
}

namespace {

// Reads the audio `path` names (itself, or a side file's audio) and hands
// over what puts it in place.
void start_audio_open(AppState& app, const std::string& path) {
  OpenPool pool = pool_for_open(app);
  const bool side_file = ascii_lower(path_extension(path).value_or("")) == "kor";
  // The work captures path, flag and pool by value because it may run on the open job's thread
  // after this function has returned; holding the OpenPool keeps an owned pool alive while the
  // work reads.
  OpenWork work = [path, side_file, pool](const std::atomic<bool>& given_up) -> OpenApply {
    std::optional<std::string> audio = path;
    // For a side file, the audio it names is found first; if no audio is found, the work returns
    // an error step instead of a read.
    if (side_file) {
      const std::optional<fs::path> found = side_file_audio(path);
      audio = found ? std::optional(found->string()) : std::nullopt;
    }
    if (!audio) {
      // The message names the side file's stem with .wav: for "take.kor" it reports take.wav
      // missing next to take.kor.
      const fs::path wav = fs::path(path).replace_extension("wav");
      return [text = "Could not find " + utf8_lossy(wav.filename().string()) + " next to " + path](AppState& app) {
        show_error(app, text);
      };
    }
    auto read =
        std::make_shared<AudioOpenRead>(read_audio_to_open(*audio, pool.pool, false, keep_while_wanted(given_up)));
    // Runs later on the window's thread and only then moves the read out of the shared holder.
    return [audio = *audio, read](AppState& app) { open_read_audio(app, audio, std::move(*read)); };
  };
  // The empty action makes apply_guarded word a failure as "open" followed by the path.
  start_open_job(app, {path, shown_file_name(path), {}, std::move(work)});
}

void open_named_file(AppState& app, const std::string& path) {
  const std::string ext = ascii_lower(path_extension(path).value_or(""));
  // Only the two project extensions go to open_project; "kor" side files take the audio route,
  // where start_audio_open resolves them.
  if (ext == "korvane" || ext == "korv") {
    open_project(app, path);
    return;
  }
  start_audio_open(app, path);
}

}  // namespace

void apply_project_settings(AppState& app, const Settings& s) {
  // The stored tempo is kept as it is; only one the reader could not take
  // as a tempo (not finite, not above 0) gives way to the default.
  app.bpm = std::isfinite(s.bpm) && s.bpm > 0.0f ? s.bpm : Settings{}.bpm;
  // Beats per bar get the same 1 to 32 clamp as a side file's.
  app.beats_per_bar = clamp_beats_per_bar(s.beats_per_bar);
  app.metronome = s.metronome;
  app.time_fmt = s.time_fmt;
  app.display = s.display;
  app.wf_mode = s.wf_mode;
  app.bands = s.spec.bands;
  app.gradient = s.spec.gradient;
  app.natural_scale = s.spec.natural_scale;
  app.natural_weight = s.spec.natural_weight;
  app.enhanced = s.spec.enhanced;
  app.draft = s.spec.draft;
  app.snap = s.snap;
  app.smooth = s.smooth;
  app.auto_scroll = s.auto_scroll;
  app.show_regions = s.show_regions;
  app.show_loop = s.show_loop;
  app.scroller_above = s.scroller_above;
  app.bg_gradient = s.bg_gradient;
  app.invert_grid = s.invert_grid;
  app.undo_large = s.undo_large;
  app.loop_on = s.loop_on;
  app.rec_append = s.rec_append;
  app.rec_mode = s.rec_mode;
  app.rec_duration = s.rec_duration;
  app.rec_threshold = s.rec_threshold;
  // The stored view is taken as it is; open_project_read clamps it to the new document afterwards.
  app.view_start = s.view_start;
  app.view_len = s.view_len;
  // Reset first, so a project without a stored selection does not keep the previous one.
  app.selection.reset();
  if (s.selection) app.selection = SampleRange{s.selection->start, s.selection->end};
  app.shared().position = s.playhead;
  // Varispeed is not a stored setting and always restarts at 1.
  app.varispeed = 1.0f;
}

void open_project(AppState& app, const std::string& path) {
  // The folder is held while it is read: a save in another window is not
  // read half way, nor its files cleared away. Held by another window, the
  // open goes on once it lets go, the window painting meanwhile.
  if (!app.open_in_background) {
    with_folder_lock(app, project_folder_of(path), "opening",
                     [path](AppState& app, ProjectFolderLock lock) { open_project_locked(app, path, lock); });
    return;
  }
  // Read off the window's thread, the lock taken there too. Given up, the
  // folder is let go at once, even while a read waits on a disk that does
  // not answer; only a save being completed keeps it until it is written.
  auto hold = std::make_shared<FolderHold>();
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  OpenPool pool = pool_for_open(app);
  OpenWork work = [path, hold, waiting, pool](const std::atomic<bool>& given_up) -> OpenApply {
    std::optional<ProjectFolderLock> lock = wait_for_folder_lock(project_folder_of(path), given_up, waiting.get());
    const ProjectFolderLock* held = lock ? hold->hold(std::move(*lock)) : nullptr;
    // With no lock held, because the wait was given up, the work yields an empty step, which the
    // job skips when applying.
    if (!held) return {};
    const auto written = [&] { return hold->written(); };
    auto read = std::make_shared<ProjectRead>(
        read_project_locked(path, *held, pool.pool, written, keep_while_wanted(given_up)));
    // The folder is let go as soon as reading ends, before the result is put in place on the
    // window's thread.
    hold->let_go();
    return [path, read](AppState& app) { open_project_read(app, path, std::move(*read)); };
  };
  start_open_job(app, {path, shown_file_name(path), {}, std::move(work), [hold] { hold->give_up(); }, waiting});
}

ProjectRead read_project_locked(const std::string& path, const ProjectFolderLock& lock, ThreadPool* pool,
                                const std::function<bool()>& written, const KeepReading& keep) {
  ProjectRead out;
  // A save stopped half way is completed, or its files cleared, first. One
  // a folder that cannot be written keeps from being completed is read as
  // its journal says.
  out.unsettled = settle_project_folder_to_read(path, lock);
  // A written callback that answers false stops here with neither error nor project, so putting
  // the result in place does nothing.
  if (written && !written()) return out;
  // A settle that failed with no journal to read from is an error; one that has journal files
  // reads the project from them instead.
  if (out.unsettled && !out.unsettled->journal_files) {
    out.error = "Could not open " + path + ": " + out.unsettled->text;
    return out;
  }
  const auto* instead = out.unsettled ? &*out.unsettled->journal_files : nullptr;
  std::string text_path = path;
  // The journal entry under the empty key names the project text to read in place of the project
  // file.
  if (instead)
    if (auto it = instead->find(""); it != instead->end()) text_path = it->second.string();
  // The stamp is taken only when the project file itself is read, so the stamp of a journal copy
  // is never recorded.
  if (text_path == path) out.stamp = project_stamp(path);
  auto bytes = read_file_bytes(text_path, UINT64_MAX, keep);
  // A given-up read returns with no error, so giving up stays silent.
  if (!bytes && bytes.error() == kReadGivenUp) return out;
  if (!bytes) {
    out.error = "Could not open " + path + ": " + bytes.error();
    return out;
  }
  auto loaded = load_project(path, bytes.value(), pool, instead, keep);
  if (!loaded && loaded.error() == kReadGivenUp) return out;
  if (!loaded) {
    out.error = "Could not open " + path + ": " + loaded.error();
    return out;
  }
  out.loaded = std::move(loaded.value());
  return out;
}

void open_project_locked(AppState& app, const std::string& path, const ProjectFolderLock& lock) {
  open_project_read(app, path, read_project_locked(path, lock, app.pool.get()));
}

void open_project_read(AppState& app, const std::string& path, ProjectRead read) {
  // An error shows a box and changes nothing; a read with neither an error nor a project was given
  // up and is dropped quietly.
  if (read.error) {
    show_error(app, *read.error);
    return;
  }
  if (!read.loaded) return;  // given up
  const std::optional<Unsettled>& unsettled = read.unsettled;
  const bool instead = unsettled && unsettled->journal_files;
  LoadedProject& p = *read.loaded;
  take_document(app, std::make_shared<SampleDoc>(std::move(p.doc)));
  // Unlike loading audio, opening a project is not undoable: both stacks are emptied.
  clear_undo_history(app, app.undo_stack, AfterAction::free);
  clear_undo_history(app, app.redo_stack, AfterAction::free);
  app.spare_buffers.clear();
  apply_project_settings(app, p.settings);
  app.current_take = p.current;
  app.take_counter = p.max_take;

  // The current takes go to keep_takes_until_done before the project's takes are appended;
  // stable_sort then orders them by number, and takes with equal numbers keep their order.
  keep_takes_until_done(app, app.takes);
  for (LoadedTake& t : p.takes) {
    Take take;
    take.doc = std::make_shared<SampleDoc>(std::move(t.doc));
    take.overview = take_overview(take.doc->channels);
    take.number = t.no;
    app.takes.push_back(std::move(take));
  }
  std::stable_sort(app.takes.begin(), app.takes.end(),
                   [](const Take& a, const Take& b) { return a.number < b.number; });
  app.play_along.clear();
  keep_shared_markers_until_done(app);
  // Without takes there is nothing to share markers with. With takes, the shared list holds only
  // point markers, not regions, taken from the project's stored shared markers when present and
  // from the document otherwise, with the matching rate; synced_markers starts as a copy of the
  // document's markers.
  if (app.takes.empty()) {
    app.shared_markers.clear();
    app.synced_markers.clear();
  } else {
    app.show_takes = true;
    const std::vector<Marker>& source = p.shared_markers ? p.shared_markers->markers : app.doc->markers;
    app.shared_markers.clear();
    for (const Marker& m : source)
      if (!m.is_region()) app.shared_markers.push_back(m);
    app.shared_markers_rate = p.shared_markers ? p.shared_markers->rate : app.doc->rate;
    app.synced_markers = clone_markers(app.doc->markers);
  }
  // Only a project in the current form becomes the window's project path; otherwise the window is
  // left without one.
  if (p.current_form)
    app.project_path = fs::path(path);
  else
    app.project_path.reset();
  // Keyed by the normalized path, so "a/./p.korvane" and "a/p.korvane" share one entry.
  if (read.stamp) app.projects_seen[fs::path(path).lexically_normal()] = *read.stamp;
  app.had_markers = !app.doc->markers.empty();
  // The stored selection and view may not fit the new document, so both are clamped to it.
  app.selection = clamp_selection(app.selection, app.doc->length());
  clamp_view(app);
  publish_document_to_engine(app.shared(), app.doc);
  remember_recent_file(app, path);
  set_status_owned(app, "Loaded project " + shown_file_name(path));
  // A take whose file could not be read opened empty: say which, in a box
  // that stays until it is read.
  std::string note = p.missing.empty() ? std::string() : missing_takes_text(p.missing);
  // A project opened from its journal gets this warning, with any missing-takes text after it, in
  // the same error box.
  if (instead)
    note = "Opened " + shown_file_name(path) +
           " as its last save left it: this folder cannot be written, so that save could not be put in place and "
           "the project cannot be saved here (" +
           unsettled->text + ")" + (note.empty() ? "" : ". " + note);
  if (!note.empty()) show_error(app, note);
}

void load_sample_dialog(AppState& app, FileDialogs& dialogs) {
  OpenDialogRequest request;
  request.title = "Load sample";
  request.filters = {{"Audio and projects", {"wav", "mp3", "ogg", "flac", "korvane", "korv", "kor"}}};
  // The chosen file goes through open_file_asking, so unsaved audio is asked about first.
  if (auto chosen = dialogs.open_file(request)) open_file_asking(app, chosen->string());
}

bool refuse_open_behind_dialog(AppState& app, std::string_view what) {
  // A waiting save is checked first, so its refusal takes precedence over the dialog's.
  if (refuse_while_save_waits(app, "opening another file")) return true;
  if (!app.dialog) return false;
  set_status_owned(app, "Did not open " + std::string(what) + ": answer or close the dialog first");
  return true;
}

void open_file_asking(AppState& app, const std::string& path) {
  if (refuse_open_behind_dialog(app, shown_file_name(path))) return;
  if (!has_unsaved_audio(app)) {
    open_file(app, path);
    return;
  }
  // Nothing opens now: the question holds the path and the serial of the work it asks about, and
  // the open waits on the answer.
  app.dialog = Dialog{Dialog::SaveBeforeOpen{path, {}, app.work_serial}};
}

void open_after_save_step(AppState& app) {
  // There is nothing to do until an open has been queued and the dialog is gone.
  if (app.open_after_save.empty() || app.dialog) return;
  // The queue is taken before the unsaved check, so if the work is still unsaved, each waiting
  // open is dropped rather than kept for a later frame.
  const std::vector<std::string> paths = std::exchange(app.open_after_save, {});
  if (has_unsaved_audio(app)) return;
  for (const std::string& path : paths) open_file(app, path);
}

}  // namespace korvane

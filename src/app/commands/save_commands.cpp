#include "app/commands/save_commands.h"

#include <filesystem>

#include "app/commands/edit_frame.h"
#include "app/commands/folder_wait.h"
#include "app/commands/left_out_side_files.h"
#include "app/commands/open_file.h"
#include "app/commands/take_commands.h"
#include "app/dialogs/save_fallback.h"
#include "app/duties/recent_list.h"
#include "io/atomic_file.h"
#include "io/path_names.h"
#include "io/wav_writer.h"
#include "project/project_file.h"
#include "project/project_places.h"
#include "project/side_file.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

Settings settings_from_app(const AppState& app) {
  Settings s;
  s.bpm = app.bpm;
  s.beats_per_bar = app.beats_per_bar;
  s.metronome = app.metronome;
  s.time_fmt = app.time_fmt;
  s.display = app.display;
  s.wf_mode = app.wf_mode;
  s.spec = SpecSettings{app.bands, app.natural_scale, app.natural_weight, app.enhanced, app.draft, app.gradient};
  s.snap = app.snap;
  s.show_regions = app.show_regions;
  s.show_loop = app.show_loop;
  s.smooth = app.smooth;
  s.auto_scroll = app.auto_scroll;
  s.scroller_above = app.scroller_above;
  s.bg_gradient = app.bg_gradient;
  s.invert_grid = app.invert_grid;
  s.undo_large = app.undo_large;
  s.loop_on = app.loop_on;
  s.rec_append = app.rec_append;
  s.rec_mode = app.rec_mode;
  s.rec_duration = app.rec_duration;
  s.rec_threshold = app.rec_threshold;
  s.view_start = app.view_start;
  s.view_len = app.view_len;
  if (app.selection) s.selection = PositionPair{app.selection->start, app.selection->end};
  s.playhead = app.engine.shared->position.load(std::memory_order_relaxed);
  return s;
}

namespace {

// ". Take 2 has no audio; ..." for the takes saved naming a file they could
// not read.
std::string kept_references_note(const std::vector<uint32_t>& takes) {
  if (takes.empty()) return {};
  std::string list;
  for (size_t i = 0; i < takes.size(); ++i)
    list += (i == 0 ? "" : i + 1 == takes.size() ? " and " : ", ") + std::to_string(takes[i]);
  if (takes.size() == 1) return ". Take " + list + " has no audio; the project still names its file";
  return ". Takes " + list + " have no audio; the project still names their files";
}

}  // namespace

namespace {

// Whether the window still holds the work `save` was made from: edits made
// while the save waited for the folder are not on disk.
bool holds_saved_work(const AppState& app, const ProjectSave& save) {
  if (app.doc != save.current.doc || app.takes.size() != save.kept_takes.size()) return false;
  for (size_t i = 0; i < app.takes.size(); ++i)
    if (app.takes[i].doc != save.kept_takes[i].doc) return false;
  return true;
}

// A save written when the window holds other work than it was asked for
// would give that work the project's name, and the next save would write
// it over the takes.
bool refuse_other_work(AppState& app, const std::string& path, uint64_t work) {
  if (app.work_serial == work) return false;
  set_status_owned(app, "Did not save project " + utf8_lossy(fs::path(path).filename().string()) +
                            ": the window holds other work since that save was asked for");
  return true;
}

// The window's own project, saved by another window or program since this
// one read or wrote it: replaced unasked, that save's work would be lost.
bool changed_since_seen(const AppState& app, const std::string& path) {
  if (!app.project_path || app.project_path->lexically_normal() != fs::path(path).lexically_normal()) return false;
  const auto seen = app.projects_seen.find(fs::path(path).lexically_normal());
  if (seen == app.projects_seen.end()) return false;
  const std::optional<ProjectStamp> now = project_stamp(path);
  return now && *now != seen->second;
}

// The files of this save that other projects of the folder name as their
// takes' audio: two projects may share a folder, and a take this one
// gains later takes a file name the other one's take has.
std::vector<FileInTheWay> takes_of_others_in_the_way(const std::string& path, const ProjectSave& save) {
  std::vector<std::string> stored;
  for (const TakeToWrite& t : takes_to_write(save.kept_takes, save.current))
    if (t.stored) stored.push_back(*t.stored);
  std::vector<FileInTheWay> out = files_in_the_way(path, stored);
  std::erase_if(out, [](const FileInTheWay& f) { return f.project.empty(); });
  return out;
}

void save_project_locked(AppState& app, const std::string& path, const ProjectSave& save, uint64_t work,
                         bool close_after, uint8_t agreed, const ProjectFolderLock& lock) {
  // A save that waited for the folder writes only while the window still
  // holds the work it was asked for.
  if (refuse_other_work(app, path, work)) return;
  auto ask = [&](std::string question, uint8_t agreeing) {
    app.dialog = Dialog{
        Dialog::Confirm{std::move(question), Command::save_project_to(path, close_after, work, agreed | agreeing)}};
  };
  if (!(agreed & kSaveReplacesChanged) && changed_since_seen(app, path)) {
    const std::string stem = utf8_lossy(fs::path(path).stem().string());
    ask("Replace the project \"" + stem + "\" as it is on disk? Another window or program saved it after this window "
        "opened or saved it; replacing it loses what that save holds.",
        kSaveReplacesChanged);
    return;
  }
  if (!(agreed & kSaveWritesOverTakes))
    if (const auto in_the_way = takes_of_others_in_the_way(path, save); !in_the_way.empty()) {
      ask(files_in_the_way_question(utf8_lossy(project_folder_of(path).filename().string()), in_the_way),
          kSaveWritesOverTakes);
      return;
    }
  const ProjectSaveOutcome outcome = write_project(path, save, lock);
  if (outcome.failed) {
    show_error(app, "Could not save the project: " + *outcome.failed);
    return;
  }
  // Made: the project on disk is this one, whatever is left to tidy.
  const bool unchanged = holds_saved_work(app, save);
  if (unchanged) {
    app.modified = false;
    for (Take& take : app.takes) take.modified = false;
  }
  app.project_path = path;
  remember_project_seen(app, path);
  remember_recent_file(app, path);
  const std::string name = utf8_lossy(fs::path(path).filename().string());
  std::string status = "Saved project " + name;
  if (!save.kept_takes.empty()) status += " with " + std::to_string(save.kept_takes.size() + 1) + " takes";
  status += kept_references_note(outcome.kept_references);
  set_status_owned(app, std::move(status));
  app.close_after_save = close_after && unchanged;
  if (outcome.left_to_tidy) {
    // Said in a box that stays, so the window does not close over it.
    app.close_after_save = false;
    show_error(app, "Saved project " + name + ", but some of its files are not in place yet: " + *outcome.left_to_tidy +
                        ". They are put in place when the project is next opened or saved");
  }
}

}  // namespace

void save_project(AppState& app, const std::string& path, bool close_after, SaveAnswered answered) {
  // A question answered holds the work it asked about.
  if (answered.work && refuse_other_work(app, path, *answered.work)) return;
  // A marker set just now reaches the other takes before they are written.
  sync_shared_markers(app);
  ProjectSave save;
  for (const Take& take : app.takes) save.kept_takes.push_back({take.number, take.doc});
  save.current = {app.current_take, app.doc};
  save.take_counter = app.take_counter;
  if (!app.takes.empty()) save.shared_markers = SharedMarkers{app.shared_markers_rate, app.shared_markers};
  save.settings = settings_from_app(app);

  if (auto err = make_project_folder(path)) {
    show_error(app, "Could not save the project: " + *err);
    return;
  }
  // Another window opening or saving the project holds its folder: the save
  // goes on once it lets go, the window painting meanwhile.
  with_folder_lock(app, project_folder_of(path), "saving",
                   [path, save = std::move(save), work = app.work_serial, close_after,
                    agreed = answered.agreed](AppState& app, ProjectFolderLock lock) {
                     save_project_locked(app, path, save, work, close_after, agreed, lock);
                   });
}

void remember_project_seen(AppState& app, const std::string& path) {
  const fs::path key = fs::path(path).lexically_normal();
  if (auto stamp = project_stamp(path))
    app.projects_seen[key] = *stamp;
  else
    app.projects_seen.erase(key);
}

void save_sample_as(AppState& app, FileDialogs& dialogs, bool as_24_bit, bool close_after_save) {
  sync_shared_markers(app);
  SaveDialogRequest request;
  request.filters = {{"Microsoft wave file (*.wav)", {"wav"}}};
  request.proposed_name = (app.doc->title.empty() ? std::string("sample") : app.doc->title) + ".wav";
  if (app.sample_path && !app.sample_path->parent_path().empty()) request.start_folder = app.sample_path->parent_path();
  std::optional<fs::path> chosen = dialogs.save_file(request);
  if (!chosen) {
    if (auto why = dialogs.take_failure()) offer_save_without_chooser(app, *why, false, as_24_bit, close_after_save);
    return;
  }
  save_sample_to(app, *chosen, as_24_bit, close_after_save);
}

namespace {

void name_document_after(AppState& app, const fs::path& path) {
  // As loading the file names it.
  const std::optional<std::string> stem = path_stem(path.string());
  const std::optional<std::string> name = path_file_name(path.string());
  std::string title = stem ? *stem : "Sample";
  const std::string filename = name && is_valid_utf8(*name) ? *name : std::string();
  if (app.doc->title == title && app.doc->filename == filename) return;
  SampleDoc& doc = make_doc_unique(app.doc);
  doc.title = std::move(title);
  doc.filename = filename;
  stamp_marks_change(doc);
  hand_document_to_engine(app);
}

}  // namespace

std::optional<std::string> sample_name_problem(const fs::path& path) {
  // Opened again, such a name is read as a markers file or a project, not
  // as audio; and the markers file of a ".kor" would be the sample's own.
  if (opens_as_audio(path.string())) return std::nullopt;
  const std::string ext = utf8_lossy(path.extension().string());
  const bool markers = ext.size() == 4 && (ext[1] | 0x20) == 'k' && (ext[2] | 0x20) == 'o' && (ext[3] | 0x20) == 'r';
  return "a name ending in \"" + ext + "\" opens as Korvane's own " + (markers ? "markers file" : "project") +
         ", not as audio; choose a name ending in \".wav\"";
}

void save_sample_to(AppState& app, const fs::path& path, bool as_24_bit, bool close_after_save) {
  // Nor does it land on a file of a project: a take's audio, the journal
  // its next open completes, a temporary it clears.
  std::optional<std::string> problem = sample_name_problem(path);
  if (!problem) problem = project_place_problem(path, app.project_path);
  if (problem) {
    show_error(app, "Did not save " + utf8_lossy(path.filename().string()) + ": " + *problem);
    return;
  }
  if (ask_before_replacing_side_file(app, path, as_24_bit, close_after_save)) return;
  // What killed saves of these files left beside them goes, as a project
  // save clears its own.
  remove_dead_temps(kTempPrefix, path.string());
  remove_dead_temps(kTempPrefix, side_file_path(path).string());
  const SampleDoc& doc = *app.doc;
  uint16_t bits = as_24_bit ? 24 : doc.depth == SampleDepth::Float32 ? 32 : 16;
  bool is_float = !as_24_bit && doc.depth == SampleDepth::Float32;
  if (auto err = write_wav(path.string(), doc.rate, doc.channels, bits, is_float)) {
    show_error(app, "Save failed: " + *err);
    return;
  }
  app.sample_path = path;
  remember_recent_file(app, path.string());
  // The sample is now the file it was saved as: its title and the name its
  // markers file records are that file's, as an open of it would give.
  name_document_after(app, path);

  const std::string wav_name = utf8_lossy(path.filename().string());
  if (auto err = write_side_file(path, make_sample_file(*app.doc, app.bpm, app.beats_per_bar))) {
    // The markers and settings are not on disk, so the work still counts as
    // unsaved.
    show_error(app, "Saved " + wav_name + ", but could not save its .kor file: " + *err);
    return;
  }
  app.modified = false;
  const fs::path side = side_file_path(path);
  forget_left_out_side_file(app, side);
  set_status_owned(app, "Saved " + wav_name + " and " + utf8_lossy(side.filename().string()));
  app.close_after_save = close_after_save;
}

}  // namespace korvane

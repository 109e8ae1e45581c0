#include "app/dialogs/save_dialogs.h"

#include <algorithm>
#include <optional>

#include "app/commands/capture_rule.h"
#include "app/commands/folder_wait.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/save_fallback.h"
#include "doc/marker_list.h"
#include "io/path_names.h"
#include "io/wav_writer.h"
#include "project/project_file.h"
#include "project/project_places.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

bool holds_audio(const DocPtr& doc) { return doc && doc->length() > 0; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string trim_white_space(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

bool same_file(const fs::path& a, const fs::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace

bool has_unsaved_audio(const AppState& app) {
  if (app.modified && holds_audio(app.doc)) return true;
  return std::any_of(app.takes.begin(), app.takes.end(),
                     [](const Take& t) { return t.modified && holds_audio(t.doc); });
}

void package_project(AppState& app, FileDialogs& dialogs, bool close_after) {
  if (app.project_path)
    save_project(app, app.project_path->string(), close_after);
  else
    save_project_dialog(app, dialogs, close_after);
}

void save_project_dialog(AppState& app, FileDialogs& dialogs, bool close_after) {
  if (app.recording || app.triggered || app.punch_in) {
    set_status(app, "Stop recording before saving the project");
    return;
  }
  std::string name;
  if (app.project_path)
    name = path_stem(app.project_path->string()).value_or("");
  else
    name = app.doc->title.empty() ? "Untitled" : app.doc->title;

  SaveDialogRequest request;
  request.filters = {{"Korvane project (*.korvane)", {"korvane"}}};
  request.proposed_name = name + ".korvane";
  if (app.project_path) {
    const fs::path grandparent = app.project_path->parent_path().parent_path();
    if (!grandparent.empty()) request.start_folder = grandparent;
  }
  const std::optional<fs::path> chosen = dialogs.save_file(request);
  if (!chosen) {
    if (auto why = dialogs.take_failure()) offer_save_without_chooser(app, *why, true, false, close_after);
    return;
  }
  const std::string stem = path_stem(chosen->string()).value_or("");
  const fs::path folder = chosen->parent_path();
  if (stem.empty() || folder.empty()) return;

  const std::string file = stem + ".korvane";
  std::error_code ec;
  // The file itself, picked inside its project's folder, or a folder for it.
  const bool picked_file = folder.filename() == stem && fs::exists(folder / file, ec);
  const fs::path target = picked_file ? folder / file : folder / stem / file;
  // A project this window did not open or save is someone's takes: the
  // chooser asked about the project's file only, so ask about its audio.
  const bool own = app.project_path && same_file(*app.project_path, target);
  if (fs::exists(target, ec) && !own) {
    app.dialog = Dialog{Dialog::Confirm{
        "A project called \"" + stem + "\" is already here. Replace it and the audio files of its takes?",
        Command::save_project_to(target, close_after, app.work_serial)}};
    return;
  }
  // A folder whose audio folder holds the takes of another project (or
  // files of nobody's) that this save would write over: asked first, naming
  // them, and nothing written until answered.
  if (!own) {
    std::vector<std::string> stored;
    std::vector<ProjectTake> kept;
    for (const Take& t : app.takes) kept.push_back({t.number, t.doc});
    for (const TakeToWrite& t : takes_to_write(kept, {app.current_take, app.doc}))
      if (t.stored) stored.push_back(*t.stored);
    if (const auto in_the_way = files_in_the_way(target, stored); !in_the_way.empty()) {
      app.dialog = Dialog{Dialog::Confirm{
          files_in_the_way_question(stem, in_the_way),
          Command::save_project_to(target, close_after, app.work_serial, kSaveWritesOverTakes)}};
      return;
    }
  }
  save_project(app, target.string(), close_after);
}

std::string region_export_name(const SampleDoc& doc, uint64_t start, uint64_t end) {
  for (const Slice& s : list_slices(doc)) {
    if (s.start != start || s.end != end) continue;
    std::string name = trim_white_space(doc.markers[s.index].name);
    if (!name.empty()) return name;
    break;
  }
  return (doc.title.empty() ? std::string("Sample") : doc.title) + " selection";
}

void write_region_wav(AppState& app, const fs::path& path, uint64_t start, uint64_t end) {
  // A question answered after a recording started would export the take
  // half made, from where the region was before.
  if (refuse_edit_while_capturing(app)) return;
  if (auto problem = project_place_problem(path, app.project_path)) {
    show_error(app, "Did not export " + utf8_lossy(path.filename().string()) + ": " + *problem);
    return;
  }
  const SampleDoc& doc = *app.doc;
  const bool is_float = doc.depth == SampleDepth::Float32;
  if (auto err = write_wav_range(path.string(), doc.rate, doc.channels, start, end, is_float ? 32 : 16, is_float)) {
    show_error(app, "Export failed: " + *err);
    return;
  }
  set_status_owned(app, "Exported " + utf8_lossy(path.filename().string()));
}

void export_region_wav(AppState& app, FileDialogs& dialogs, uint64_t start, uint64_t end, const std::string& name) {
  if (start >= end) return;
  SaveDialogRequest request;
  request.title = "Export region";
  request.filters = {{"Microsoft wave file (*.wav)", {"wav"}}};
  request.proposed_name = name + ".wav";
  std::optional<fs::path> chosen = dialogs.save_file(request);
  if (!chosen) return;
  const auto ext = path_extension(chosen->string());
  if (ext && ascii_iequal(*ext, "wav")) {
    write_region_wav(app, *chosen, start, end);
    return;
  }
  // The dialog asked about the name as typed, not about the ".wav" file we
  // write instead, so ask before that one is replaced.
  chosen->replace_extension("wav");
  std::error_code ec;
  if (fs::exists(*chosen, ec)) {
    app.dialog = Dialog{Dialog::ReplaceExport{
        "A file called \"" + utf8_lossy(chosen->filename().string()) + "\" is already here. Replace it?", *chosen,
        start, end, app.work_serial}};
    return;
  }
  write_region_wav(app, *chosen, start, end);
}

void close_window(AppState& app, CommandGui& gui) {
  // Closed, the window would drop the save the user is waiting for.
  if (refuse_while_save_waits(app, "closing")) return;
  // A capture that cannot end yet is unsaved work too: the question comes
  // now, and its Save waits for the end.
  if (!end_capture_or_stop_later(app) || has_unsaved_audio(app)) {
    app.dialog = Dialog{Dialog::SaveBeforeQuit{app.work_serial}};
    return;
  }
  app.close_allowed = true;
  gui.close_window();
}

}  // namespace korvane

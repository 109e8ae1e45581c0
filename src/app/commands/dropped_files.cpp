#include "app/commands/dropped_files.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "app/commands/capture_rule.h"
#include "app/commands/edit_frame.h"
#include "app/commands/open_file.h"
#include "app/commands/open_job.h"
#include "app/commands/failure_boundary.h"
#include "app/positions.h"
#include "doc/buffer_ops.h"
#include "io/audio_loader.h"
#include "io/path_names.h"
#include "project/utf8_text.h"

namespace korvane {

namespace {

// Puts audio read from a dropped file in at the play position or the
// selection's start (the end with Shift), as one edit, and says what it did.
void insert_read(AppState& app, SampleDoc dropped, bool append, const std::string& name) {
  const uint64_t length = app.doc->length();
  uint64_t pos = length;
  if (!append) pos = std::min(app.selection ? app.selection->start : play_position_index(app), length);
  const uint64_t n = dropped.length();
  const std::string before = app.status_text;
  bool done = false;
  run_edit(app, kDropUndoLabel, [&](SampleDoc& doc) {
    // Alt: the dropped audio takes the place of as much audio as it brings.
    if (!append) delete_audio_range(doc, pos, pos > UINT64_MAX - n ? UINT64_MAX : pos + n, false);
    insert_audio_at(doc, pos, dropped.channels, false);
    Marker m;
    m.pos = pos;
    m.name = dropped.title;
    doc.markers.push_back(std::move(m));
    done = true;
  });
  if (!done) return;  // refused, and said why
  const double seconds = app.doc->rate > 0 ? static_cast<double>(n) / app.doc->rate : 0.0;
  std::string said = append ? fmt::format("Appended {} ({:.2f} s)", name, seconds)
                            : fmt::format("Inserted {} ({:.2f} s) in place of the audio there", name, seconds);
  // What the edit itself said (undo off for large samples) stays said.
  if (app.status_text != before) said += ". " + app.status_text;
  set_status_owned(app, std::move(said));
}

// Reads (and converts to the document's rate) as an open does, then inserts.
void insert_dropped(AppState& app, const std::string& path, bool append) {
  OpenPool pool = pool_for_open(app);
  const std::optional<std::string> file_name = path_file_name(path);
  const std::string name = file_name ? utf8_lossy(*file_name) : path;
  OpenWork work = [path, append, pool, name, rate = app.doc->rate](const std::atomic<bool>& given_up) -> OpenApply {
    auto read = std::make_shared<AudioFileRead>(read_audio_file(path, pool.pool, false, keep_while_wanted(given_up)));
    if (!read->doc) return [path, read](AppState& app) { show_error(app, audio_read_error_text(path, *read)); };
    if (!convert_sample_rate(read->doc.value(), rate, pool.pool))
      return [](AppState& app) { set_status(app, kNoMemoryToResampleDropStatus); };
    return [read, append, name](AppState& app) { insert_read(app, std::move(read->doc).value(), append, name); };
  };
  start_open_job(app, {path, name, "add the dropped file", std::move(work)});
}

}  // namespace

void handle_dropped_files(AppState& app, const std::vector<std::string>& paths, Modifiers mods) {
  if (refuse_edit_while_capturing(app)) return;
  // Nothing is opened or added behind a dialog, which holds the work it
  // asks about, nor while a save waits.
  if (!paths.empty()) {
    const std::optional<std::string> name = path_file_name(paths.front());
    const std::string what = paths.size() == 1 ? (name ? utf8_lossy(*name) : paths.front())
                                               : "the " + std::to_string(paths.size()) + " dropped files";
    if (refuse_open_behind_dialog(app, what)) return;
  }
  // Each file that fails is named in one box at the end, not each box
  // replacing the one before.
  std::vector<std::string> failures;
  for (auto it = paths.begin(); it != paths.end(); ++it) {
    const std::string& path = *it;
    const bool has_audio = !app.doc->channels.empty() && !app.doc->channels[0].empty();
    if ((!mods.alt && !mods.shift) || !has_audio) {
      open_file_asking(app, path);
      // A question about unsaved work waits for its answer, and the rest of
      // the files with it: they open in turn once it is answered.
      if (auto* ask = app.dialog ? std::get_if<Dialog::SaveBeforeOpen>(&app.dialog->kind) : nullptr)
        ask->then.assign(it + 1, paths.end());
      if (app.dialog && !std::holds_alternative<Dialog::Error>(app.dialog->kind)) return;
    } else {
      run_guarded(app, "add the dropped file", [&] { insert_dropped(app, path, mods.shift); });
    }
    if (const auto* error = app.dialog ? std::get_if<Dialog::Error>(&app.dialog->kind) : nullptr) {
      failures.push_back(error->message);
      app.dialog.reset();
    }
  }
  if (failures.size() == 1) show_error(app, failures.front());
  if (failures.size() > 1)
    show_error(app, fmt::format("Could not open {} of the {} dropped files: {}", failures.size(), paths.size(),
                                fmt::join(failures, "\n")));
}

}  // namespace korvane

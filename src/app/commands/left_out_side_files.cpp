/*
 * Keeps app.left_out_side_files, the side files found beside samples but not applied, in step with
 * saves. ask_before_replacing_side_file turns a save that would overwrite one of them into a
 * ReplaceSideFile question. The question carries the save's arguments and app.work_serial. Its
 * answer reaches save_sample_replacing_side_file, which drops the entry and saves, but only while
 * the serial still matches.
 */
#include "app/commands/left_out_side_files.h"

#include <algorithm>
#include <system_error>

#include "app/commands/save_commands.h"
#include "project/side_file.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The entry naming the file at `side`, however either path was spelt.
auto entry_of(AppState& app, const fs::path& side) {
  return std::find_if(app.left_out_side_files.begin(), app.left_out_side_files.end(), [&](const fs::path& p) {
    std::error_code ec;
    // With an error_code, fs::equivalent gives false when either path cannot be checked, for
    // example when it does not exist, so such paths match only when spelt the same.
    return p == side || fs::equivalent(p, side, ec);
  });
}

}  // namespace

bool ask_before_replacing_side_file(AppState& app, const fs::path& path, bool as_24_bit, bool close_after_save) {
  const fs::path side = side_file_path(path);
  // No entry means nothing to ask, and the caller goes on with the save itself.
  if (entry_of(app, side) == app.left_out_side_files.end()) return false;
  const std::string name = utf8_lossy(side.filename().string());
  app.dialog = Dialog{Dialog::ReplaceSideFile{
      "Replace \"" + name + "\"? Its markers and settings were left out when the sample was opened. Saving replaces "
      "them with this sample's.",
      path, as_24_bit, close_after_save, app.work_serial}};
  return true;
}

void forget_left_out_side_file(AppState& app, const fs::path& side) {
  const auto it = entry_of(app, side);
  if (it != app.left_out_side_files.end()) app.left_out_side_files.erase(it);
}

void save_sample_replacing_side_file(AppState& app, const Dialog::ReplaceSideFile& d) {
  // The serial was stamped into the question when it was asked; a different one means the window's
  // work changed while the question was up.
  if (app.work_serial != d.work) {
    set_status(app, "Did not save " + utf8_lossy(d.sample.filename().string()) +
                        ": the window holds other work than the one the question was about");
    return;
  }
  // With the entry gone, a later question about this sample finds nothing to ask.
  forget_left_out_side_file(app, side_file_path(d.sample));
  save_sample_to(app, d.sample, d.as_24_bit, d.close_after);
}

}  // namespace korvane

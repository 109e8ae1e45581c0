/*
 * Lets the user save when the file chooser could not be shown, and reports chooser failures that
 * nothing else took up. offer_save_without_chooser fills a SaveWithoutChooser dialog with up to
 * two targets: a fresh place in the home folder, from generated_save_place and work_stem, and the
 * sample's own file. save_without_chooser_box turns that dialog into a message box.
 * answer_save_without_chooser rebuilds the same box to turn the clicked index back into a target,
 * so the two functions must keep the same button order.
 */
#include "app/dialogs/save_fallback.h"

#include <time.h>

#include <cctype>
#include <cmath>

#include "app/commands/capture_rule.h"
#include "app/commands/save_commands.h"
#include "platform/folders.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The name is run through utf8_lossy so that a file name that is not valid UTF-8 can still be
// shown.
std::string shown_name(const fs::path& p) { return "\u201c" + utf8_lossy(p.filename().string()) + "\u201d"; }

// The home folder's name for the work: the project's or the sample's.
std::string work_stem(const AppState& app, bool project) {
  if (project && app.project_path) {
    const std::string stem = app.project_path->stem().string();
    if (!stem.empty()) return stem;
  }
  const std::string title = app.doc->title;
  // A title holding '/' would turn the generated name into a subfolder, so such a title falls back
  // to the generic name; for example, "Kick/Snare" gives "Untitled".
  if (title.empty() || title.find('/') != std::string::npos) return project ? "Untitled project" : "Untitled";
  return title;
}

}  // namespace

fs::path generated_save_place(const fs::path& folder, const std::string& stem, double unix_seconds, bool project) {
  // `when` stays empty for a time that is not finite, is zero or less, or that localtime_r cannot
  // convert, so the name is then only the stem and its number.
  char when[32] = "";
  if (std::isfinite(unix_seconds) && unix_seconds > 0) {
    const time_t t = static_cast<time_t>(unix_seconds);
    tm local{};
    if (::localtime_r(&t, &local)) ::strftime(when, sizeof when, " %Y-%m-%d %H.%M.%S", &local);
  }
  // The first try has no number, and later tries add " (n)" from 2 up: with no time,
  // "Untitled.wav", then "Untitled (2).wav", and so on until a free name turns up.
  for (int n = 1;; ++n) {
    const std::string name = stem + when + (n == 1 ? std::string() : " (" + std::to_string(n) + ")");
    const fs::path place = project ? folder / name / (name + ".korvane") : folder / (name + ".wav");
    std::error_code ec;
    // For a project the folder must be free, because the project file goes inside it;
    // symlink_status makes a dangling link count as taken.
    const fs::path taken = project ? folder / name : place;
    if (!fs::exists(fs::symlink_status(taken, ec))) return place;
  }
}

void offer_save_without_chooser(AppState& app, const std::string& reason, bool project, bool as_24_bit,
                                bool close_after) {
  const std::optional<fs::path> home = home_folder();
  Dialog::SaveWithoutChooser d;
  d.reason = reason;
  d.project = project;
  d.as_24_bit = as_24_bit;
  d.close_after = close_after;
  d.work = app.work_serial;
  if (home) d.home_target = generated_save_place(*home, work_stem(app, project), app.wall_clock(), project);
  // A place over the sample's own file is offered only for a sample save whose path ends in a file
  // name.
  if (!project && app.sample_path && !app.sample_path->filename().empty()) d.own_target = *app.sample_path;
  // With neither a home folder nor the sample's own file there is nothing to offer, so the chooser
  // failure is shown as an error instead.
  if (!home && !d.own_target) {
    show_error(app, "Could not show the file chooser: " + reason);
    return;
  }
  app.dialog = Dialog{std::move(d)};
}

MessageBoxSpec save_without_chooser_box(const Dialog::SaveWithoutChooser& d) {
  MessageBoxSpec box;
  box.icon = MessageIcon::Warning;
  box.title = "The file chooser could not open";
  std::string offer;
  // A project target is home/name/name.korvane, so the folder's name is the one shown.
  if (!d.home_target.empty()) offer = "into your home folder as " + shown_name(d.project ? d.home_target.parent_path() : d.home_target);
  if (d.own_target) offer += (offer.empty() ? "" : ", or ") + std::string("over ") + shown_name(*d.own_target);
  std::string reason = d.reason;
  // Only the first byte is raised to upper case, because the reason begins a sentence.
  if (!reason.empty()) reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
  box.message = reason + ". The work can still be saved " + offer + ".";
  box.buttons = {{"Cancel", ButtonStyle::Secondary}};
  if (d.own_target) box.buttons.push_back({"Replace " + utf8_lossy(d.own_target->filename().string()), ButtonStyle::Secondary});
  if (!d.home_target.empty()) box.buttons.push_back({"Save in home folder", ButtonStyle::Primary});
  // The buttons are Cancel, then an optional Replace, then an optional home save; Enter picks the
  // last button, so it picks the home save when one is offered.
  box.default_index = box.buttons.size() - 1;
  box.cancel_index = 0;
  return box;
}

void answer_save_without_chooser(AppState& app, const Dialog::SaveWithoutChooser& d, size_t index) {
  // Cancel (index 0) writes nothing, and neither does any answer while the input is being
  // captured.
  if (index == 0 || refuse_edit_while_capturing(app)) return;
  // With both targets the buttons number three: 2 is home and 1 is Replace. With only a home
  // target, 1 is home. Any other nonzero index means the sample's own file.
  const bool home = !d.home_target.empty() && index == save_without_chooser_box(d).buttons.size() - 1;
  const fs::path target = home ? d.home_target : d.own_target.value_or(fs::path());
  if (target.empty()) return;
  if (d.project) {
    std::error_code ec;
    // The generated project folder does not exist yet. Its error code is not checked here.
    fs::create_directories(target.parent_path(), ec);
    save_project(app, target.string(), d.close_after);
    return;
  }
  save_sample_to(app, target, d.as_24_bit, d.close_after);
}

void report_file_dialog_failure(AppState& app) {
  // Does nothing when the window has no file dialogs object.
  if (!app.file_dialogs) return;
  if (auto why = app.file_dialogs->take_failure()) show_error(app, "Could not show the file chooser: " + *why);
}

}  // namespace korvane

#pragma once
// Saving when the desktop's file chooser cannot be shown (it could not
// start, ran out of memory, or its module was refused): the window says why
// and offers to save into the home folder under a name made for the work,
// or a sample over the file it came from, so that the work is never out of
// reach for want of a dialog.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/dialogs/message_box_texts.h"

namespace korvane {

// Opens the offer for a sample (`project` false) or a project save that
// found no chooser, for `reason`.
void offer_save_without_chooser(AppState& app, const std::string& reason, bool project, bool as_24_bit,
                                bool close_after);

MessageBoxSpec save_without_chooser_box(const Dialog::SaveWithoutChooser& d);
void answer_save_without_chooser(AppState& app, const Dialog::SaveWithoutChooser& d, size_t index);

// "<stem> <date> <time><extension>" in `folder` (a project: that name as a
// folder with the project in it), numbered on when a file is there.
std::filesystem::path generated_save_place(const std::filesystem::path& folder, const std::string& stem,
                                           double unix_seconds, bool project);

// Every frame: a dialog that could not be shown and that no offer took up
// is said in the error box.
void report_file_dialog_failure(AppState& app);

}  // namespace korvane

#pragma once
// Side files the window found beside a sample but did not apply: a save
// that would write over one asks first, so that marks the window could not
// read are never lost without a word.
#include <filesystem>

#include "app/app_state.h"

namespace korvane {

// True when saving the sample at `path` would replace a side file this
// window left out: the question is then up and nothing is written yet.
bool ask_before_replacing_side_file(AppState& app, const std::filesystem::path& path, bool as_24_bit,
                                    bool close_after_save);
// The side file at `side` now holds what the window wrote.
void forget_left_out_side_file(AppState& app, const std::filesystem::path& side);
// The question's Replace: the save it held, while the window still holds
// the work it asked about.
void save_sample_replacing_side_file(AppState& app, const Dialog::ReplaceSideFile& d);

}  // namespace korvane

#pragma once
// GTK's native file chooser behind FileDialogs. GTK is started on the first
// dialog, not before, so a window that never asks for a file never loads it;
// where GTK cannot start (no display), every dialog answers "cancelled".
#include <memory>

#include "platform/file_dialogs.h"

namespace korvane {

std::unique_ptr<FileDialogs> make_gtk_file_dialogs();

}  // namespace korvane

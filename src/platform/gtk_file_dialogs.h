#pragma once
// GTK's native file chooser behind FileDialogs. It lives in a module of its
// own, libkorvane_file_dialogs.so (built from platform/gtk/), loaded with GTK
// on the first dialog, not before: a window that never asks for a file never
// loads GTK. Where the module or GTK cannot start (no display), every dialog
// answers "cancelled".
#include <memory>

#include "platform/file_dialogs.h"

namespace korvane {

std::unique_ptr<FileDialogs> make_gtk_file_dialogs();

// The dialogs shown from now on take GTK's dark variant while `dark` (the
// window's theme). Only kept until a dialog loads the module.
void set_file_dialogs_dark(bool dark);
bool file_dialogs_dark();

// The module and its entry, which makes the dialogs (owned by the caller).
inline constexpr const char* kFileDialogsModule = "libkorvane_file_dialogs.so";
inline constexpr const char* kFileDialogsEntry = "korvane_gtk_file_dialogs";
using FileDialogsEntry = FileDialogs* (*)();
// The module's switch for the dark variant, called before each dialog.
inline constexpr const char* kFileDialogsDarkEntry = "korvane_gtk_file_dialogs_dark";
using FileDialogsDarkEntry = void (*)(bool);

}  // namespace korvane

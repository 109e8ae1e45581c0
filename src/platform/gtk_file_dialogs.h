#pragma once
// GTK's native file chooser behind FileDialogs. Each dialog runs in a
// process of its own, started at need from the program's own file: GTK and
// the hundred libraries it pulls in never load into the window, so a
// chooser that cannot get memory or threads, or fails in any other way,
// ends only that process; the window hears why and goes on. The chooser
// process loads GTK from a module of its own, libkorvane_file_dialogs.so
// (built from platform/gtk/), the very file the window held since its start
// (doc/program_module.h).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doc/program_module.h"
#include "platform/file_dialogs.h"

namespace korvane {

// The window's dialogs: each runs `/proc/self/exe --korvane-file-chooser`.
std::unique_ptr<FileDialogs> make_gtk_file_dialogs();
// The same, with another command in its place (tests): the program and its
// first arguments; the request comes on standard input, the answer is read
// from standard output.
std::unique_ptr<FileDialogs> make_chooser_process_dialogs(std::vector<std::string> command);

// The dialogs shown from now on take GTK's dark variant while `dark` (the
// window's theme).
void set_file_dialogs_dark(bool dark);
bool file_dialogs_dark();

// The chooser process: main hands it the command line when its first
// argument is kFileChooserArgument. It reads one request, shows the dialog
// and writes the answer; its exit code is main's.
inline constexpr std::string_view kFileChooserArgument = "--korvane-file-chooser";
int run_file_chooser_process(int argc, char** argv);

// What passes between the window and its chooser process.
struct ChooserRequest {
  enum class Kind { Save, Open, Folder } kind = Kind::Open;
  std::string title;
  std::vector<FileFilter> filters;
  std::string proposed_name;
  std::string start_folder;  // empty: the dialog's own choice
  bool dark = false;
};
struct ChooserAnswer {
  enum class Kind { Chosen, Cancelled, Failed } kind = Kind::Cancelled;
  std::string text;  // the path chosen, or why the chooser failed
};
std::string encode_chooser_request(const ChooserRequest& request);
std::optional<ChooserRequest> decode_chooser_request(std::string_view bytes);
std::string encode_chooser_answer(const ChooserAnswer& answer);
std::optional<ChooserAnswer> decode_chooser_answer(std::string_view bytes);

// The module and its entry, which makes the dialogs (owned by the caller).
inline constexpr const char* kFileDialogsModule = kFileDialogsModuleFile;
inline constexpr const char* kFileDialogsEntry = "korvane_gtk_file_dialogs";
using FileDialogsEntry = FileDialogs* (*)();
// The module's switch for the dark variant, called before each dialog.
inline constexpr const char* kFileDialogsDarkEntry = "korvane_gtk_file_dialogs_dark";
using FileDialogsDarkEntry = void (*)(bool);
// Whether GTK can start here (a display it can reach); starts it when it can.
inline constexpr const char* kFileDialogsReadyEntry = "korvane_gtk_file_dialogs_ready";
using FileDialogsReadyEntry = bool (*)();

}  // namespace korvane

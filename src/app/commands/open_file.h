#pragma once
// Opening whatever the user names: a file given on the command line, a
// dropped file, a recent file or one chosen in the "Load sample" dialog. The
// extension decides between a project, a side file and audio.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "project/save_journal.h"
#include "io/audio_loader.h"
#include "io/result.h"
#include "platform/file_dialogs.h"
#include "project/project_file.h"
#include "project/side_file.h"
#include "project/stored_records.h"

namespace korvane {

// Replaces the window's document with the file's audio, a side file's audio
// or a whole project; a failure opens the error dialog and changes nothing.
// Audio opened over a project leaves the project (its takes and its place):
// the files the project saved change only through the project's own takes.
// A failure of any kind, memory running out included, is such an error.
void open_file(AppState& app, const std::string& path);
// Opening as the user asks for it (the "Load sample" dialog, a recent file,
// a drop): over unsaved audio, a recording included, it first asks "Save
// before opening?" as closing does. Save opens once the save succeeded;
// Cancel leaves everything as it was.
void open_file_asking(AppState& app, const std::string& path);
// While a dialog is up, the window keeps the work it asks about, as the
// menu behind it is out of reach: opening `what` (a file's name) is refused
// with a word, and true returned; so is every open while a save waits.
bool refuse_open_behind_dialog(AppState& app, std::string_view what);
// Every frame: an open waiting on the save chosen before it goes ahead once
// that save succeeded, and is dropped when it failed or was cancelled (its
// question or error box closed, the work still unsaved).
void open_after_save_step(AppState& app);
// Whether open_file reads `path` as audio (not as a project or a side file).
bool opens_as_audio(const std::string& path);
// An audio file read for opening, with its side file (markers, tempo)
// applied: all that opening it reads, so that it can run off the window's
// thread.
struct AudioOpenRead {
  AudioFileRead read;
  std::optional<SideFileOutcome> side;
};
// `keep` as read_audio_file takes it.
AudioOpenRead read_audio_to_open(const std::string& path, ThreadPool* pool, bool block_peaks = false,
                                 const KeepReading& keep = {});
// open_file's work for an audio file, once read_audio_to_open has read it.
void open_read_audio(AppState& app, const std::string& path, AudioOpenRead read);
// Opens a project once its folder is locked: now when it is free, or in a
// later frame when another window lets it go (app/commands/folder_wait.h).
void open_project(AppState& app, const std::string& path);
// The open itself, with the folder locked.
void open_project_locked(AppState& app, const std::string& path, const ProjectFolderLock& lock);
// What opening a project reads with its folder locked: the error that
// stops it, or the project and what settling its folder said.
struct ProjectRead {
  std::optional<std::string> error;
  std::optional<Unsettled> unsettled;
  std::optional<LoadedProject> loaded;
  std::optional<ProjectStamp> stamp;  // of the project file read, while the folder was held
};
// Settles and reads; `written`, when given, is told once settling (the only
// writing) is over, and stops the read when it answers false. `keep` as
// load_project takes it: given up, the read brings neither an error nor a
// project.
ProjectRead read_project_locked(const std::string& path, const ProjectFolderLock& lock, ThreadPool* pool,
                                const std::function<bool()>& written = {}, const KeepReading& keep = {});
// Puts a project read in place, on the window's thread.
void open_project_read(AppState& app, const std::string& path, ProjectRead read);
// The "Load sample" dialog; a chosen file goes to open_file.
void load_sample_dialog(AppState& app, FileDialogs& dialogs);

// A tempo written into a file name: the first run of 2 or 3 digits followed
// (after any spaces) by "bpm", with a value of at least 20; the digits as
// written come with it.
struct NamedTempo {
  double value = 0;
  std::string digits;
};
std::optional<NamedTempo> tempo_from_file_name(std::string_view lower_title);

// Applies a project's stored settings to the window.
void apply_project_settings(AppState& app, const Settings& settings);

}  // namespace korvane

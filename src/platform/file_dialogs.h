#pragma once
// The system's open, save and folder dialogs. The program shows GTK's native
// file chooser; tests hand in a scripted fake. Every dialog is modal and
// returns none when the user cancels.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct FileFilter {
  std::string name;                     // "Microsoft wave file (*.wav)"
  std::vector<std::string> extensions;  // without the dot: "wav"
};

struct SaveDialogRequest {
  std::string title;  // empty: the dialog's own
  std::vector<FileFilter> filters;
  std::string proposed_name;                          // "Kick.wav"
  std::optional<std::filesystem::path> start_folder;  // none: the dialog's own choice
};

struct OpenDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
};

struct FolderDialogRequest {
  std::string title;
  std::optional<std::filesystem::path> start_folder;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::filesystem::path> save_file(const SaveDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> open_file(const OpenDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& request) = 0;
  // Why the last dialog could not be shown at all (none when it was shown,
  // whatever the answer); asking clears it. A dialog that fails also
  // returns none, as a cancel does.
  virtual std::optional<std::string> take_failure() { return std::nullopt; }
};

// A window without file dialogs: every dialog answers "cancelled".
class NoFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> save_file(const SaveDialogRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> open_file(const OpenDialogRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest&) override { return std::nullopt; }
};

}  // namespace korvane

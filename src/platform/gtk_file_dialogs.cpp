#include "platform/gtk_file_dialogs.h"

#include <atomic>

#include "doc/program_module.h"

namespace korvane {

namespace {

std::atomic<bool> g_dark{false};

// Loads the GTK dialogs on the first request and hands every request on.
class ModuleFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> save_file(const SaveDialogRequest& q) override { return dialogs().save_file(q); }
  std::optional<std::filesystem::path> open_file(const OpenDialogRequest& q) override { return dialogs().open_file(q); }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& q) override {
    return dialogs().pick_folder(q);
  }

 private:
  FileDialogs& dialogs() {
    if (!tried_) {
      tried_ = true;
      ModuleSymbol entry = module_symbol(kFileDialogsModule, kFileDialogsEntry);
      if (entry.address) gtk_.reset(reinterpret_cast<FileDialogsEntry>(entry.address)());
      ModuleSymbol dark = module_symbol(kFileDialogsModule, kFileDialogsDarkEntry);
      if (dark.address) set_dark_ = reinterpret_cast<FileDialogsDarkEntry>(dark.address);
    }
    if (set_dark_) set_dark_(g_dark.load());
    return gtk_ ? *gtk_ : none_;
  }

  FileDialogsDarkEntry set_dark_ = nullptr;
  bool tried_ = false;
  std::unique_ptr<FileDialogs> gtk_;
  NoFileDialogs none_;
};

}  // namespace

std::unique_ptr<FileDialogs> make_gtk_file_dialogs() { return std::make_unique<ModuleFileDialogs>(); }

void set_file_dialogs_dark(bool dark) { g_dark = dark; }
bool file_dialogs_dark() { return g_dark.load(); }

}  // namespace korvane

// The file dialogs module: GTK's native file chooser, loaded with the first
// dialog (platform/gtk_file_dialogs.h).
#include "platform/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <clocale>
#include <type_traits>

namespace korvane {

namespace {

bool g_dark = false;

bool gtk_ready() {
  static const bool ready = [] {
    const bool started = gtk_init_check(nullptr, nullptr);
    // GTK takes the whole locale from the environment (its own texts in the
    // user's language); numbers stay in "C", or a German desktop would have
    // the C library and the toolkit's fields write and read 123.5 as "123,5".
    std::setlocale(LC_NUMERIC, "C");
    return started;
  }();
  return ready;
}

// GTK 3's patterns match case by case; "*.[wW][aA][vV]" takes both.
std::string any_case_pattern(const std::string& ext) {
  std::string p = "*.";
  for (char c : ext) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      p += '[';
      p += static_cast<char>(std::tolower(u));
      p += static_cast<char>(std::toupper(u));
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

struct Request {
  GtkFileChooserAction action;
  const char* default_title;
  const std::string* title;
  const std::vector<FileFilter>* filters;
  const std::string* proposed_name;
  const std::optional<std::filesystem::path>* start_folder;
};

std::optional<std::filesystem::path> run(const Request& r) {
  if (!gtk_ready()) return std::nullopt;
  // GTK's own theme in its dark variant while the window is dark, so that the
  // chooser does not light up over it.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", g_dark ? TRUE : FALSE, nullptr);
  const char* title = r.title && !r.title->empty() ? r.title->c_str() : r.default_title;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, nullptr, r.action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (r.action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (r.filters)
    for (const FileFilter& f : *r.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes it
    }
  if (r.start_folder && *r.start_folder) gtk_file_chooser_set_current_folder(chooser, (*r.start_folder)->c_str());
  if (r.proposed_name && !r.proposed_name->empty()) gtk_file_chooser_set_current_name(chooser, r.proposed_name->c_str());

  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  // Let GTK take the dialog off the screen before the window draws again.
  while (gtk_events_pending()) gtk_main_iteration();
  return chosen;
}

class GtkFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> save_file(const SaveDialogRequest& q) override {
    return run({GTK_FILE_CHOOSER_ACTION_SAVE, "Save", &q.title, &q.filters, &q.proposed_name, &q.start_folder});
  }
  std::optional<std::filesystem::path> open_file(const OpenDialogRequest& q) override {
    return run({GTK_FILE_CHOOSER_ACTION_OPEN, "Open", &q.title, &q.filters, nullptr, &q.start_folder});
  }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& q) override {
    return run({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose a folder", &q.title, nullptr, nullptr,
                &q.start_folder});
  }
};

}  // namespace

}  // namespace korvane

extern "C" korvane::FileDialogs* korvane_gtk_file_dialogs() { return new korvane::GtkFileDialogs(); }
static_assert(std::is_same_v<decltype(&korvane_gtk_file_dialogs), korvane::FileDialogsEntry>);
extern "C" void korvane_gtk_file_dialogs_dark(bool dark) { korvane::g_dark = dark; }
static_assert(std::is_same_v<decltype(&korvane_gtk_file_dialogs_dark), korvane::FileDialogsDarkEntry>);
extern "C" bool korvane_gtk_file_dialogs_ready() { return korvane::gtk_ready(); }
static_assert(std::is_same_v<decltype(&korvane_gtk_file_dialogs_ready), korvane::FileDialogsReadyEntry>);

// Whatever a name the window opens leads to, the window never waits on it:
// a FIFO, a device or a folder named on the command line, dropped, picked
// from the recent files or chosen in the dialog is refused at once with the
// reason, and the window keeps its document. A regression blocks here (a
// FIFO opened for reading waits for a writer) or reads without end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>

#include "app/app_update.h"
#include "app/commands/open_file.h"
#include "app/create_app.h"
#include "app/early_start.h"
#include "command_fixture.h"
#include "platform/fake_shell.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string dialog_text(const AppState& app) {
  if (!app.dialog) return "(no dialog)";
  const auto* error = std::get_if<Dialog::Error>(&app.dialog->kind);
  return error ? error->message : "(a dialog of kind " + std::to_string(app.dialog->kind.index()) + ")";
}

struct OpenPaths : CommandTest {
  // Each thing that is no regular file, under a name that opens as audio or
  // as a project.
  std::vector<std::string> things() {
    const std::string fifo_wav = dir.file("pipe.wav"), fifo_project = dir.file("pipe.korvane");
    EXPECT_EQ(::mkfifo(fifo_wav.c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo(fifo_project.c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.wav"));
    fs::create_directory(dir.file("folder.korv"));
    fs::create_symlink("/dev/zero", dir.file("zero.wav"));
    return {fifo_wav, fifo_project, dir.file("folder.wav"), dir.file("folder.korv"), dir.file("zero.wav"),
            "/dev/zero", "/dev/null"};
  }

  // Frames until an open that found its project's folder held has ended.
  // A child process that another thread of this process starts (the update
  // check's download) holds a copy of every descriptor open at that moment
  // until it runs its program, the folder's lock among them.
  static void finish_open(AppState& window) {
    FakeShell shell;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window.folder_wait && std::chrono::steady_clock::now() < until) {
      app_update(window, shell);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void expect_refused(const AppState& window, const std::string& path) {
    EXPECT_EQ(dialog_text(window), "Could not open " + path + ": Not a regular file");
    EXPECT_EQ(window.doc->length(), 0u);
    EXPECT_FALSE(window.project_path);
  }
};

TEST_F(OpenPaths, CommandLine) {
  for (const std::string& path : things()) {
    SCOPED_TRACE(path);
    FakeShell shell;
    CreationServices services;
    services.open_file = [](AppState& app, const std::string& p) { open_file(app, p); };
    const std::vector<std::string> args{"korvane", path};
    // Read on the early thread that the first frame waits for.
    auto window = create_app(shell, {}, args, with_file_read_early(services, args, nullptr));
    expect_refused(*window, path);
  }
}

TEST_F(OpenPaths, DroppedRecentAndChosen) {
  for (const std::string& path : things()) {
    SCOPED_TRACE(path);
    const struct {
      const char* way;
      std::function<void()> open;
    } ways[] = {
        {"dropped",
         [&] {
           FakeShell shell;
           shell.frame_events.push(DropEvent{path});
           app_update(app, shell);
         }},
        {"dropped with Shift",
         [&] {
           load(1, 10);
           FakeShell shell;
           shell.window.mods = Modifiers{.shift = true};
           shell.frame_events.push(DropEvent{path});
           app_update(app, shell);
           app.doc = std::make_shared<SampleDoc>(new_sample_doc());
         }},
        {"recent file", [&] { run(Command::open_file(path)); }},
        {"chosen in the dialog",
         [&] {
           gui.dialogs.answers.push_back(fs::path(path));
           run(Command{CommandKind::LoadSample});
         }},
    };
    for (const auto& w : ways) {
      SCOPED_TRACE(w.way);
      app.dialog.reset();
      w.open();
      finish_open(app);
      expect_refused(app, path);
    }
  }
}

// The note of an open counts the channels of the file read, not of the
// document once it has moved into the window.
TEST_F(OpenPaths, TheOpenNoteCountsTheChannelsRead) {
  const struct {
    size_t kept;
    uint32_t dropped;
    bool converted;
    const char* note;
  } cases[] = {
      {2, 4, false, "Loaded six.flac. six.flac has 6 channels: the first 2 are kept, 4 dropped"},
      {1, 0, true, "Loaded six.flac. six.flac changes its channels or rate partway: later parts are converted to 1 "
                   "channel at 44100 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    AudioOpenRead opened;
    SampleDoc doc = new_sample_doc();
    doc.channels.assign(c.kept, std::vector<float>(100, 0.25f));
    opened.read.doc = std::move(doc);
    opened.read.dropped_channels = c.dropped;
    opened.read.converted = c.converted;
    open_read_audio(app, dir.file("six.flac"), std::move(opened));
    EXPECT_EQ(app.status_text, c.note);
  }
}

}  // namespace
}  // namespace korvane

// The user's work in the real window when something replaces it: a file
// opened over a recording asks first, as closing does (Cancel keeps it,
// Don't Save opens with the recording one Undo away, Save writes it and
// then opens), a file opened over a reopened project leaves the project's
// take files as they were, and an update installed meanwhile leaves the
// window its file chooser. The file chooser runs in a process of its own;
// the recording comes from a dummy JACK server.
#include "integration/file_chooser.h"
#include "integration/two_take_project.h"
#include "project/json_reader.h"
#include "project/project_file.h"
#include "project/side_file.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

class WorkKeptWindowTest : public WindowTest {
 protected:
  // Ctrl+O, then `path` typed into the chooser's location.
  void open_through_chooser(pid_t pid, Window w, const fs::path& path) {
    ASSERT_TRUE(press_key("ctrl+o"));
    ASSERT_EQ(name_in_chooser(pid, w, path, dir / "clipboard", {{"ctrl+l"}}), "");
    ASSERT_TRUE(focus(w));
  }
  std::string title(Window w) { return utf8_property(w, "_NET_WM_NAME").value_or(""); }
  bool shows_title(Window w, const std::string& t) {
    return wait_for([&] { return title(w) == t; }, 20s);
  }
  bool undarkened(Window w, const std::array<int, 3>& plain) {
    return wait_for([&] { return window_pixel(w, 2, 2) == plain; }, 10s);
  }
};

TEST_F(WorkKeptWindowTest, OpeningOverARecordingAsksFirst) {
  JackServer server("korvane-work-kept-" + std::to_string(getpid()));
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  const fs::path other = dir / "other.wav";
  ASSERT_FALSE(write_wav(other.string(), 48'000, ChannelVectors(1, std::vector<float>(48'000, 0.25f)), 16, false));

  const pid_t pid = start({}, {"JACK_DEFAULT_SERVER=" + server.name()});
  const auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  const auto plain = painted_corner(*w);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(press_key("r"));
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(press_key("r"));
  std::this_thread::sleep_for(1s);
  const std::string recorded = title(*w);

  // Cancel: the recording stays, nothing opened.
  ASSERT_NO_FATAL_FAILURE(open_through_chooser(pid, *w, other));
  ASSERT_TRUE(wait_darkened(*w, *plain)) << "no question before the open";
  screenshot("save-before-opening");
  ASSERT_TRUE(press_key("Escape"));
  ASSERT_TRUE(undarkened(*w, *plain));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(title(*w), recorded);

  // Don't Save: the file opens, the recording one Undo away.
  ASSERT_NO_FATAL_FAILURE(open_through_chooser(pid, *w, other));
  ASSERT_TRUE(wait_darkened(*w, *plain));
  ASSERT_TRUE(click_ghost_button(*w));
  EXPECT_TRUE(shows_title(*w, "Korvane \u2013 other"));
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(press_key("ctrl+z"));
  EXPECT_TRUE(shows_title(*w, recorded)) << "the recording is not one Undo away";

  // Save: the recording is written first, then the file opens.
  ASSERT_NO_FATAL_FAILURE(open_through_chooser(pid, *w, other));
  ASSERT_TRUE(wait_darkened(*w, *plain));
  ASSERT_TRUE(press_key("Return"));  // "Save sample…"
  const fs::path saved = dir / "recording.wav";
  ASSERT_EQ(name_in_chooser(pid, *w, saved, dir / "clipboard"), "");
  EXPECT_TRUE(shows_title(*w, "Korvane \u2013 other")) << "the file did not open after the save";
  const auto wav = read_wav_file(saved.string());
  ASSERT_TRUE(wav.ok()) << "the recording was not saved";
  EXPECT_GT(wav->audio.channels.at(0).size(), size_t{48'000}) << "less than the 2 s recorded";
  close_and_wait(pid, *w);
}

// A project of two takes, reopened; a WAV opened over it leaves the project,
// so Ctrl+Shift+S asks for a place and no take file changes.
TEST_F(WorkKeptWindowTest, OpeningOverAProjectLeavesItsTakeFiles) {
  const fs::path project = dir / "MySong" / "MySong.korvane";
  ASSERT_NO_FATAL_FAILURE(write_two_take_project(project));
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& f : fs::directory_iterator(dir / "MySong" / "Audio Files")) before.emplace_back(f.path(), read_file(f.path()));
  ASSERT_EQ(before.size(), 2u);
  const fs::path other = dir / "other.wav";
  ASSERT_NO_FATAL_FAILURE(write_level_wav(other, 96'000, 0.75f));

  const pid_t pid = start({project.string()});
  std::optional<Window> w;
  ASSERT_TRUE(wait_for([&] { return (w = window_of(pid)).has_value(); }, 60s));
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  ASSERT_NO_FATAL_FAILURE(open_through_chooser(pid, *w, other));
  ASSERT_TRUE(shows_title(*w, "Korvane \u2013 other"));
  ASSERT_TRUE(press_key("ctrl+shift+s"));
  std::vector<Window> chooser;
  EXPECT_TRUE(wait_for([&] { return !(chooser = other_windows(pid, *w)).empty(); }, 30s))
      << "the project save did not ask for a place";
  if (!chooser.empty()) {
    EXPECT_TRUE(dismiss_chooser(pid, *w));
  }
  for (const auto& [file, bytes] : before) EXPECT_EQ(read_file(file), bytes) << file;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::erase(started, pid);
}

// A reopened project of two takes, a WAV opened over it and that open
// undone, then Ctrl+Shift+S onto the same project file, Replace wherever
// asked: every take file keeps its own audio and the project read again
// gives both takes back.
TEST_F(WorkKeptWindowTest, UndoingAnOpenOverAProjectThenSavingItKeepsEveryTake) {
  const fs::path project = dir / "MySong" / "MySong.korvane";
  const fs::path other = dir / "other.wav";
  TakeFiles before;
  ASSERT_NO_FATAL_FAILURE(write_two_takes_and_other(project, other, before));

  const pid_t pid = start({project.string()});
  const auto w = wait_window(pid, "Korvane \u2013 Recording 02");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  const auto plain = painted_corner(*w);
  ASSERT_TRUE(plain);
  ASSERT_NO_FATAL_FAILURE(open_through_chooser(pid, *w, other));
  ASSERT_TRUE(shows_title(*w, "Korvane \u2013 other"));
  ASSERT_TRUE(press_key("ctrl+z"));
  ASSERT_TRUE(shows_title(*w, "Korvane \u2013 Recording 02")) << "Undo did not bring the take back";

  // Saved where it is (the project came back with its take), or asked for
  // a place: the same project file, replaced.
  const ino_t last = project_inode(project);
  const ProjectSaveKey saving = press_save_project(pid, *w, project);
  ASSERT_NE(saving, ProjectSaveKey::Nothing) << "the save neither asked for a place nor saved";
  if (saving == ProjectSaveKey::Asked) {
    ASSERT_EQ(name_in_chooser(pid, *w, project, dir / "clipboard", {.to_field = {}, .replace = true}), "");
    // The window may ask about the takes' audio files too.
    bool question = false;
    ASSERT_TRUE(wait_for(
        [&] {
          const auto corner = window_pixel(*w, 2, 2);
          return (question = corner && darkened(*corner, *plain)) || project_inode(project) != last;
        },
        30s))
        << "the project was not saved";
    screenshot("replace-project-takes");
    if (question) {
      ASSERT_TRUE(press_key("Return"));  // Replace
    }
  }
  EXPECT_TRUE(wait_for([&] { return project_inode(project) != last; }, 30s)) << "the project was not saved";
  EXPECT_TRUE(wait_for([&] { return window_pixel(*w, 2, 2) == plain; }, 10s)) << "a box stayed after the save";
  expect_takes_kept(project, before, "after the save");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::erase(started, pid);
}

// An update installed while a window runs, before it opened any dialog:
// the window keeps the modules it started with and its chooser still opens;
// a window started after it meets the other version's module and says so.
TEST_F(WorkKeptWindowTest, AnUpdateWhileTheWindowRunsLeavesItsChooser) {
  const fs::path bin = dir / "install" / "bin", lib = dir / "install" / "lib" / "korvane";
  fs::create_directories(bin);
  fs::create_directories(lib);
  fs::copy_file(KORVANE_BIN, bin / "korvane");
  for (const char* m : {"libkorvane_decoder.so", "libkorvane_file_dialogs.so"})
    fs::copy_file(fs::path(KORVANE_MODULE_DIR) / m, lib / m);
  const pid_t pid = start({}, {}, (bin / "korvane").string());
  const auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));

  // The install's switch: another version's module renamed over this one.
  const fs::path place = lib / "libkorvane_file_dialogs.so";
  fs::copy_file(KORVANE_TEST_MODULE_OTHER, lib / "libkorvane_file_dialogs.so.new-ABCDEF");
  fs::rename(lib / "libkorvane_file_dialogs.so.new-ABCDEF", place);

  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(press_key("ctrl+o"));
  std::vector<Window> chooser;
  EXPECT_TRUE(wait_for([&] { return !(chooser = other_windows(pid, *w)).empty(); }, 30s))
      << "the running window lost its chooser to the update";
  screenshot("chooser-after-update");
  if (!chooser.empty()) {
    EXPECT_TRUE(dismiss_chooser(pid, *w));
  }
  close_and_wait(pid, *w);

  const pid_t later = start({}, {}, (bin / "korvane").string());
  const auto w2 = wait_window(later, kTitle);
  ASSERT_TRUE(w2);
  ASSERT_TRUE(wait_presence(later));
  ASSERT_TRUE(focus(*w2));
  const auto plain = painted_corner(*w2);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(press_key("ctrl+o"));
  EXPECT_TRUE(wait_darkened(*w2, *plain)) << "the refused module was not named on screen";
  EXPECT_TRUE(other_windows(later, *w2).empty());
  screenshot("chooser-module-refused");
  close_and_wait(later, *w2);
}

// A chooser that cannot start at all (here GTK finds no backend): Ctrl+S
// says so and offers the home folder, where Enter saves the unsaved marker
// beside the whole audio.
TEST_F(WorkKeptWindowTest, ASaveWithoutAChooserGoesIntoTheHomeFolder) {
  const fs::path tone = dir / "tone.wav";
  ASSERT_FALSE(write_wav(tone.string(), 48'000, ChannelVectors(1, std::vector<float>(48'000, 0.25f)), 16, false));
  const fs::path home = dir / "home";
  fs::create_directories(home);
  const pid_t pid = start({tone.string()}, {"HOME=" + home.string(), "GDK_BACKEND=none-here"});
  const auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  ASSERT_TRUE(focus(*w));
  const auto plain = painted_corner(*w);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(press_key("m"));
  ASSERT_TRUE(press_key("ctrl+s"));
  ASSERT_TRUE(wait_darkened(*w, *plain)) << "no word that the chooser could not open";
  screenshot("save-without-chooser");
  ASSERT_TRUE(press_key("Return"));  // "Save in home folder"
  fs::path side;
  EXPECT_TRUE(wait_for(
      [&] {
        for (const auto& e : fs::directory_iterator(home))
          if (e.path().extension() == ".kor") side = e.path();
        return !side.empty();
      },
      20s))
      << "nothing was saved";
  ASSERT_FALSE(side.empty());
  EXPECT_EQ(side.filename().string().rfind("tone ", 0), 0u) << side;
  fs::path wav = side;
  const auto saved = read_wav_file(wav.replace_extension(".wav").string());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->audio.channels.at(0).size(), 48'000u);
  std::string error;
  const auto meta = read_json_text(read_file(side), read_sample_file_json, error);
  ASSERT_TRUE(meta) << error;
  EXPECT_EQ(meta->meta.markers.size(), 1u) << "the marker was not saved";
  close_and_wait(pid, *w);
}

}  // namespace
}  // namespace korvane

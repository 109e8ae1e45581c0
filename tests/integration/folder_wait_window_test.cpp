// The real window saving a project whose folder another process holds: the
// window's thread never waits for the folder's lock, so frames keep coming
// while a box says what the window waits for, and the save is made once
// the folder is let go.
#include <sys/stat.h>

#include "integration/file_chooser.h"
#include "integration/two_take_project.h"
#include "project/project_file.h"

namespace korvane {
namespace {

using namespace window_test;

// A frame's pixels over the window, to tell one frame's picture from another.
std::vector<int> picture_of(Window w) { return capture(geometry(w)).sum; }

TEST_F(WindowTest, ASaveWaitingForAnotherWindowKeepsPaintingAndSavesWhenLetGo) {
  const std::string path = (dir / "Held" / "Held.korvane").string();
  ASSERT_NO_FATAL_FAILURE(write_two_take_project(path));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 Recording 02");
  ASSERT_TRUE(w);
  const auto plain = painted_corner(*w);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(focus(*w));

  // This process holds the folder, as another window's open or save does.
  std::optional<Result<ProjectFolderLock>> held(ProjectFolderLock::take(dir / "Held"));
  ASSERT_TRUE(held->ok() && held->value().held());
  // Save the project (Ctrl+Shift+S saves it where it is).
  ASSERT_TRUE(xdotool({"key", "ctrl+shift+s"}));
  ASSERT_TRUE(wait_darkened(*w, *plain)) << "no box says the window waits";
  screenshot("waiting-for-folder");
  // Five seconds held: the box counts them, so each second shows another
  // picture, and nothing is saved meanwhile.
  std::vector<int> last = picture_of(*w);
  int changed = 0;
  for (int second = 0; second < 5; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<int> now = picture_of(*w);
    changed += now != last;
    last = std::move(now);
    const auto corner = window_pixel(*w, 2, 2);
    ASSERT_TRUE(corner);
    EXPECT_TRUE(darkened(*corner, *plain)) << "the box went away while the folder was held";
  }
  EXPECT_GE(changed, 4) << "the window stopped painting while it waited";
  struct stat during {};
  ASSERT_EQ(::stat(path.c_str(), &during), 0);
  EXPECT_EQ(during.st_ino, before.st_ino) << "saved while the folder was held";

  held.reset();
  // Let go: the save is made (a new project file takes the old one's
  // place) and the box goes.
  EXPECT_TRUE(wait_for(
      [&] {
        struct stat after {};
        return ::stat(path.c_str(), &after) == 0 && after.st_ino != before.st_ino;
      },
      10s))
      << "the save was not made after the folder was let go";
  EXPECT_TRUE(wait_for(
      [&] {
        const auto corner = window_pixel(*w, 2, 2);
        return corner && *corner == *plain;
      },
      10s))
      << "the box stayed after the save";
  close_and_wait(pid, *w);
}

// Another process holds the project's folder while Ctrl+Shift+S waits for it,
// and Ctrl+O opens another file meanwhile (or is refused while the save
// waits). Once the folder is let go, and after the window's next project
// save, every take file holds its own audio: the save wrote the work shown
// when it was asked for, or nothing, and the other file never took a take's
// name.
TEST_F(WindowTest, AnOpenWhileASaveWaitsLeavesEveryTakeItsOwnAudio) {
  const fs::path project = dir / "Held" / "Held.korvane";
  const fs::path other = dir / "other.wav";
  TakeFiles before;
  ASSERT_NO_FATAL_FAILURE(write_two_takes_and_other(project, other, before));

  const pid_t pid = start({project.string()}, {"KORVANE_REPORT_STATE=1"});
  const auto w = wait_window(pid, "Korvane \u2013 Recording 02");
  ASSERT_TRUE(w);
  const auto plain = painted_corner(*w);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(focus(*w));
  // How many times the status has said a status starting with `start`.
  auto said = [&](const std::string& start) {
    size_t n = 0;
    std::string last;
    for (const ReportedState& s : reported_states(dir / "korvane.log")) {
      if (s.status != last && s.status.starts_with(start)) ++n;
      last = s.status;
    }
    return n;
  };

  std::optional<Result<ProjectFolderLock>> held(ProjectFolderLock::take(dir / "Held"));
  ASSERT_TRUE(held->ok() && held->value().held());
  ASSERT_TRUE(press_key("ctrl+shift+s"));
  ASSERT_TRUE(wait_darkened(*w, *plain)) << "no box says the window waits";
  ASSERT_TRUE(press_key("ctrl+o"));
  // The open asks for a file, named here, or is refused while the save waits.
  bool chooser = false;
  ASSERT_TRUE(wait_for([&] { return (chooser = !other_windows(pid, *w).empty()) || said("The project is saved once"); },
                       30s))
      << "Ctrl+O did nothing while the save waited";
  if (chooser) {
    const size_t refused = said("The project is saved once");
    ASSERT_EQ(name_in_chooser(pid, *w, other, dir / "clipboard", {{"ctrl+l"}}), "");
    // The named file opened, or its open was refused, before the folder is
    // let go.
    EXPECT_TRUE(wait_for(
        [&] {
          return utf8_property(*w, "_NET_WM_NAME") == "Korvane \u2013 other" ||
                 said("The project is saved once") > refused;
        },
        30s))
        << "the named file neither opened nor was refused";
  }
  screenshot("open-while-save-waits");
  const std::string shown = utf8_property(*w, "_NET_WM_NAME").value_or("");

  // Let go: the save is made or refused with a word, and its box goes.
  held.reset();
  EXPECT_TRUE(wait_for([&] { return said("Saved project Held.korvane") + said("Did not save project") > 0; }, 30s))
      << "the waiting save neither ran nor was refused";
  EXPECT_TRUE(wait_for([&] { return window_pixel(*w, 2, 2) == plain; }, 10s)) << "the box stayed";
  EXPECT_EQ(take_files(project), before) << "a take file changed while the window showed " << shown;

  // The window's next project save: in place for the project's own work
  // (a new project file takes the old one's place), else it asks for a
  // place (refused here).
  ASSERT_TRUE(focus(*w));
  const ProjectSaveKey next = press_save_project(pid, *w, project);
  ASSERT_NE(next, ProjectSaveKey::Nothing) << "the next save neither asked for a place nor saved";
  if (next == ProjectSaveKey::Asked) {
    EXPECT_TRUE(dismiss_chooser(pid, *w));
  }
  expect_takes_kept(project, before, "after the next save");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::erase(started, pid);
}

}  // namespace
}  // namespace korvane

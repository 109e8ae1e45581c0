// The real window saving a project whose folder another process holds: the
// window's thread never waits for the folder's lock, so frames keep coming
// while a box says what the window waits for, and the save is made once
// the folder is let go.
#include <sys/stat.h>

#include "integration/window_harness.h"
#include "project/project_file.h"

namespace korvane {
namespace {

using namespace window_test;

// A frame's pixels over the window, to tell one frame's picture from another.
std::vector<int> picture_of(Window w) { return capture(geometry(w)).sum; }

TEST_F(WindowTest, ASaveWaitingForAnotherWindowKeepsPaintingAndSavesWhenLetGo) {
  auto take = [](uint32_t n) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->title = "Recording 0" + std::to_string(n);
    doc->channels.assign(1, std::vector<float>(44'100, 0.25f));
    return ProjectTake{n, doc};
  };
  ProjectSave save;
  save.kept_takes = {take(1)};
  save.current = take(2);
  save.take_counter = 2;
  save.shared_markers = SharedMarkers{};
  fs::create_directories(dir / "Held");
  const std::string path = (dir / "Held" / "Held.korvane").string();
  ASSERT_FALSE(write_project(path, save).failed);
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

}  // namespace
}  // namespace korvane

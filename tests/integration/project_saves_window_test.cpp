// Saves in the real window that must not land on a project's files: a
// sample saved onto a take of the open project or under its journal's name
// is refused, a project packaged into the folder of another project's takes
// asks first and writes nothing meanwhile, and a file dropped while such a
// question is up opens nothing, so that Replace saves the work it asked
// about. After each, every take's audio is read back from disk. The file
// chooser runs in a process of its own; files are dropped as a file
// manager drops them.
#include "integration/file_chooser.h"
#include "integration/two_take_project.h"
#include "integration/xdnd_drop.h"

namespace korvane {
namespace {

using namespace window_test;

class ProjectSavesWindowTest : public WindowTest {
 protected:
  std::string title(Window w) { return utf8_property(w, "_NET_WM_NAME").value_or(""); }
  // Whether the status has said something starting with `start`.
  bool said(const std::string& start) {
    for (const ReportedState& s : reported_states(dir / "korvane.log"))
      if (s.status.starts_with(start)) return true;
    return false;
  }
  // The window of a fresh program on `args`, once it shows `shown` and
  // holds the focus, with the colour of its corner undarkened.
  struct Up {
    pid_t pid;
    Window w;
    std::array<int, 3> plain;
  };
  std::optional<Up> open_window(const std::vector<std::string>& args, const std::string& shown) {
    const pid_t pid = start(args, {"KORVANE_REPORT_STATE=1"});
    const auto w = wait_window(pid, shown);
    if (!w || !wait_presence(pid) || !focus(*w)) return std::nullopt;
    const auto plain = painted_corner(*w);
    if (!plain) return std::nullopt;
    return Up{pid, *w, *plain};
  }
  // True once a box darkens the window, false once the status says
  // something starting with `start` instead; none when neither came.
  std::optional<bool> box_or_said(const Up& up, const std::string& start) {
    std::optional<bool> box;
    wait_for(
        [&] {
          const auto corner = window_pixel(up.w, 2, 2);
          if (corner && darkened(*corner, up.plain))
            box = true;
          else if (said(start))
            box = false;
          return box.has_value();
        },
        30s);
    return box;
  }
  void end(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
  }
};

// Ctrl+S of a reopened project onto Take 1's own file (the chooser's
// Replace answered), then onto the name of the project's journal: each is
// refused in a box, and every take keeps its audio.
TEST_F(ProjectSavesWindowTest, ASampleSaveOntoATakeOrTheJournalsNameIsRefused) {
  const fs::path project = dir / "MySong" / "MySong.korvane";
  ASSERT_NO_FATAL_FAILURE(write_two_take_project(project));
  const TakeFiles before = take_files(project);
  const auto up = open_window({project.string()}, "Korvane \u2013 Recording 02");
  ASSERT_TRUE(up);
  const fs::path journal = project.parent_path() / "MySong.korvane.journal";
  for (const fs::path& target : {project.parent_path() / "Audio Files" / "Take 1.wav", journal}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(focus(up->w));
    ASSERT_TRUE(press_key("ctrl+s"));
    ASSERT_EQ(name_in_chooser(up->pid, up->w, target, dir / "clipboard", {.to_field = {}, .replace = true}), "");
    const std::optional<bool> box = box_or_said(*up, "Saved ");
    ASSERT_TRUE(box) << "the save was neither refused nor made";
    EXPECT_TRUE(*box) << "saved onto " << target;
    screenshot("sample-save-refused-" + target.stem().string());
    ASSERT_TRUE(focus(up->w));
    ASSERT_TRUE(press_key("Return"));
    EXPECT_TRUE(wait_for([&] { return window_pixel(up->w, 2, 2) == up->plain; }, 10s)) << "the box stayed";
  }
  EXPECT_FALSE(said("Saved "));
  EXPECT_FALSE(fs::exists(journal));
  expect_takes_kept(project, before, "after the refused saves");
  end(up->pid);
}

// Package project as R/base.korvane from a window holding other.wav, where
// R/base holds the project mysong with its takes: a question first,
// nothing written while it is up, Cancel leaves every take as it was.
TEST_F(ProjectSavesWindowTest, PackagingIntoTheFolderOfAnotherProjectsTakesAsksFirst) {
  const fs::path project = dir / "R" / "base" / "mysong.korvane";
  const fs::path other = dir / "other.wav";
  TakeFiles before;
  ASSERT_NO_FATAL_FAILURE(write_two_takes_and_other(project, other, before));
  const auto up = open_window({other.string()}, "Korvane \u2013 other");
  ASSERT_TRUE(up);
  ASSERT_TRUE(press_key("ctrl+shift+s"));
  ASSERT_EQ(name_in_chooser(up->pid, up->w, dir / "R" / "base.korvane", dir / "clipboard"), "");
  const std::optional<bool> box = box_or_said(*up, "Saved project");
  ASSERT_TRUE(box) << "neither a question nor a save";
  EXPECT_TRUE(*box) << "saved over mysong's takes without asking";
  screenshot("package-into-another-projects-folder");
  EXPECT_FALSE(fs::exists(dir / "R" / "base" / "base.korvane")) << "written before the answer";
  expect_takes_kept(project, before, "while the question is up");
  ASSERT_TRUE(focus(up->w));
  ASSERT_TRUE(press_key("Escape"));
  EXPECT_TRUE(wait_for([&] { return window_pixel(up->w, 2, 2) == up->plain; }, 10s)) << "the question stayed";
  EXPECT_FALSE(fs::exists(dir / "R" / "base" / "base.korvane"));
  expect_takes_kept(project, before, "after Cancel");
  end(up->pid);
}

// Package project as onto an existing project from a window holding
// take.wav; while "Replace it…?" is up, other.wav is dropped on the window:
// it opens nothing, and Replace saves take.wav's audio as the project's
// take, other.wav's nowhere.
TEST_F(ProjectSavesWindowTest, ADropWhileAQuestionIsUpOpensNothing) {
  const fs::path project = dir / "MySong" / "MySong.korvane";
  const fs::path other = dir / "other.wav", take = dir / "take.wav";
  TakeFiles before;
  ASSERT_NO_FATAL_FAILURE(write_two_takes_and_other(project, other, before));
  ASSERT_NO_FATAL_FAILURE(write_level_wav(take, 36'000, 0.625f));
  const auto up = open_window({take.string()}, "Korvane \u2013 take");
  ASSERT_TRUE(up);
  ASSERT_TRUE(press_key("ctrl+shift+s"));
  ASSERT_EQ(name_in_chooser(up->pid, up->w, dir / "MySong.korvane", dir / "clipboard"), "");
  ASSERT_TRUE(wait_darkened(up->w, up->plain)) << "no question before replacing the project";
  const auto decoded = [](const fs::path& f) {
    auto wav = read_wav_file(f.string());
    return wav.ok() && !wav->audio.channels.empty() ? wav->audio.channels[0] : std::vector<float>{};
  };
  const std::vector<float> take_source = decoded(take), other_source = decoded(other);
  ASSERT_EQ(take_source.size(), 36'000u);
  ASSERT_TRUE(xdnd_drop(up->w, other));
  ASSERT_TRUE(wait_for([&] { return said("Did not open other.wav") || title(up->w) == "Korvane \u2013 other"; }, 30s))
      << "the drop was neither refused nor opened";
  EXPECT_EQ(title(up->w), "Korvane \u2013 take") << "the dropped file opened behind the question";
  screenshot("drop-while-question-up");
  expect_takes_kept(project, before, "while the question is up");

  ASSERT_TRUE(focus(up->w));
  ASSERT_TRUE(press_key("Return"));  // Replace
  ASSERT_TRUE(wait_for([&] { return said("Saved project MySong.korvane") || said("Did not save project"); }, 30s))
      << "Replace neither saved nor said why not";
  EXPECT_TRUE(said("Saved project MySong.korvane"));
  const TakeFiles after = take_files(project);
  ASSERT_TRUE(after.count("Take 1.wav"));
  EXPECT_EQ(after.at("Take 1.wav"), take_source) << "the project's take holds other audio than take.wav";
  const auto reopened = reopened_takes(project);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(*reopened, (std::map<uint32_t, std::vector<float>>{{1, take_source}}));
  // The take of the replaced project no take names any more keeps its
  // audio; other.wav's is in no file of the project.
  EXPECT_EQ(after.at("Take 2.wav"), before.at("Take 2.wav"));
  for (const auto& [name, audio] : after) EXPECT_NE(audio, other_source) << name << " holds other.wav's audio";
  end(up->pid);
}

}  // namespace
}  // namespace korvane

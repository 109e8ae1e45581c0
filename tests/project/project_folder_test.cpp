// The folder of a project as real machines hold it: audio on another disk
// through a link, crafted links among the leftovers, and two windows saving
// and opening one project.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/commands/folder_wait.h"
#include "app/commands/open_file.h"
#include "app/dialogs/message_box_texts.h"
#include "app/commands/save_commands.h"
#include "io/atomic_file.h"
#include "project/project_file.h"
#include "project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::dialog_text;
using test::make_test_doc;
using test::project_of;
using test::signature_of;
using test::read_text;
using test::TempDir;
using test::write_text;

// Every file below `root`, links as links.
std::vector<std::string> files_below(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ProjectFolder, LinkedAudioFolderOpensWithItsTakesAndSavesEveryReference) {
  test::ConfigHome config;
  TempDir dir;
  fs::create_directories(dir.file("other disk/audio"));
  fs::create_directories(dir.file("project"));
  fs::create_directory_symlink(dir.file("other disk/audio"), dir.file("project/Audio Files"));
  const std::string path = dir.file("project/song.korv");
  const ProjectSave save = project_of({{1, 300}, {2, 400}}, "p");
  ASSERT_FALSE(write_project(path, save).failed);
  // The takes went through the link.
  EXPECT_TRUE(fs::is_regular_file(dir.file("other disk/audio/Take 1.wav")));

  AppState app;
  open_project(app, path);
  EXPECT_EQ(dialog_text(app), "(no dialog)");
  EXPECT_EQ(signature_of(app), signature_of(save));

  app.modified = true;
  save_project(app, path, false);
  EXPECT_EQ(dialog_text(app), "(no dialog)");
  EXPECT_EQ(app.status_text, "Saved project song.korv with 2 takes");
  const std::string text = read_text(path);
  EXPECT_NE(text.find("\"file\": \"Audio Files/Take 1.wav\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"file\": \"Audio Files/Take 2.wav\""), std::string::npos) << text;
  EXPECT_TRUE(fs::is_symlink(dir.file("project/Audio Files")));
  EXPECT_EQ(files_below(dir.file("other disk")),
            (std::vector<std::string>{"audio", "audio/Take 1.wav", "audio/Take 2.wav"}));

  AppState again;
  open_project(again, path);
  EXPECT_EQ(signature_of(again), signature_of(save));
}

// The one link the tidying follows is an audio folder the user made a link:
// the leftovers of this project's stopped saves went through it, marked as
// its own, and only those are cleared there, by the rule a sample save
// clears its own by: the whole temporary form, made by a process that is
// gone. Names other saves or earlier versions use, a live process's, and
// everything else there, stay: that folder may be another project's or
// nobody's. Links at leftover names in the project folder stay, and what
// they lead to too.
TEST(ProjectFolder, TheTidyingReachesThroughTheLinkedAudioFolderOnlyForItsOwnLeftovers) {
  TempDir dir;
  const std::string path = dir.file("project/song.korv");
  const std::string own = marked_temp_prefix(kSaveTempPrefix, path);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::vector<std::string> leftovers = {"elsewhere/" + own + std::to_string(gone) + "-2",
                                              "elsewhere/" + own + "99999999-0"};
  const std::vector<std::string> outside = {
      "elsewhere/" + own + "1-2",  // a process that runs
      "elsewhere/" + own + std::to_string(::getpid()) + "-7",
      "elsewhere/" + own + "notes",
      "elsewhere/" + own + "99999999-0.wav",
      "elsewhere/" + own + "99999999-",
      "elsewhere/victim.txt",          "elsewhere/other.txt",
      "elsewhere/notes.wav",           "victims/.korvane-save-1-1",
      "elsewhere/notes.txt.korvane.old", "elsewhere/mix.wav.korvane.tmp-1",
      "elsewhere/mix.wav.korvane.tmp", "elsewhere/Take 1.wav.korvane.tmp",
      "elsewhere/Take 2.wav.korvane.old", "elsewhere/.korvane-save-1-2",
      "elsewhere/" + marked_temp_prefix(kSaveTempPrefix, dir.file("other/song.korv")) + "1-2"};
  fs::create_directories(dir.file("elsewhere"));
  fs::create_directories(dir.file("victims"));
  fs::create_directories(dir.file("project"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("project/Audio Files"));
  fs::create_symlink(dir.file("elsewhere/victim.txt"), dir.file("project/song.korvane.tmp"));
  fs::create_symlink(dir.file("elsewhere/other.txt"), dir.file("project/song.korvane.journal.tmp-9-9"));
  fs::create_symlink(dir.file("victims/.korvane-save-1-1"), dir.file("project/.korvane-save-1-1"));

  for (const char* project_text : {"{ damaged", "not a project", ""}) {
    SCOPED_TRACE(project_text);
    for (const std::string& f : leftovers) write_text(dir.file(f), "left over");
    for (const std::string& f : outside) write_text(dir.file(f), "keep me");
    AppState app;
    if (*project_text) {
      write_text(path, project_text);
      open_project(app, path);
      EXPECT_NE(dialog_text(app).find("Could not open"), std::string::npos);
    } else {
      // Saving over it as well: its own files go through the link.
      ASSERT_FALSE(write_project(path, project_of({{1, 100}}, "p")).failed);
      EXPECT_TRUE(fs::is_regular_file(dir.file("elsewhere/Take 1.wav")));
    }
    for (const std::string& f : leftovers) EXPECT_FALSE(fs::exists(dir.file(f))) << f;
    for (const std::string& f : outside) EXPECT_EQ(read_text(dir.file(f)), "keep me") << f;
    EXPECT_TRUE(fs::is_symlink(dir.file("project/song.korvane.tmp")));
    EXPECT_TRUE(fs::is_symlink(dir.file("project/.korvane-save-1-1")));
  }
}

TEST(ProjectFolder, AnOpenWaitsForASaveThatHoldsTheFolder) {
  TempDir dir;
  const std::string path = dir.file("song.korv");
  const ProjectSave save = project_of({{1, 100}}, "p");
  ASSERT_FALSE(write_project(path, save).failed);
  // Another window's save in flight: its temporary take and the lock.
  write_text(dir.file("Audio Files/Take 1.wav.korvane.tmp"), "in flight");
  auto held = ProjectFolderLock::take(dir.path());
  ASSERT_TRUE(held && held->held());

  // Held: a short wait gives up with a message, and nothing is cleared.
  auto waited = ProjectFolderLock::take(dir.path(), std::chrono::milliseconds(50));
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(),
            "Another Korvane window is opening or saving this project; try again when it has finished");
  EXPECT_TRUE(fs::exists(dir.file("Audio Files/Take 1.wav.korvane.tmp")));

  // An open meanwhile does not wait on the window's thread: it says what it
  // waits for, and goes on in a frame after the folder is let go.
  AppState app;
  const auto asked = std::chrono::steady_clock::now();
  open_project(app, path);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
  ASSERT_TRUE(app.dialog && std::holds_alternative<Dialog::WaitingForFolder>(app.dialog->kind));
  EXPECT_EQ(waiting_for_folder_box(app, std::get<Dialog::WaitingForFolder>(app.dialog->kind)).title,
            "Waiting for another Korvane window");
  // Another open or save meanwhile is refused with a word; the first waits on.
  save_project(app, path, false);
  EXPECT_EQ(app.status_text, "Still waiting for another Korvane window; cancel the wait first");
  ASSERT_TRUE(app.folder_wait);
  for (int frame = 0; frame < 10; ++frame) {
    folder_wait_step(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(signature_of(app), signature_of(save));
  fs::remove(dir.file("Audio Files/Take 1.wav.korvane.tmp"));  // that save's own rename
  held = Error{"released"};
  for (int frame = 0; frame < 200 && app.folder_wait; ++frame) {
    folder_wait_step(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(app.folder_wait);
  EXPECT_EQ(dialog_text(app), "(no dialog)");
  EXPECT_EQ(signature_of(app), signature_of(save));

  // A save that waits and is cancelled makes nothing.
  held = ProjectFolderLock::take(dir.path());
  ASSERT_TRUE(held && held->held());
  const std::string before = read_text(path);
  app.doc = make_test_doc(77, 44100, "never saved");
  app.modified = true;
  save_project(app, path, false);
  ASSERT_TRUE(app.folder_wait);
  cancel_folder_wait(app);
  held = Error{"released"};
  folder_wait_step(app);
  EXPECT_EQ(read_text(path), before);
  EXPECT_TRUE(app.modified);
  EXPECT_FALSE(app.dialog);
}

TEST(ProjectFolder, TwoWindowsSavingInTurnsOpenAsTheLastSave) {
  test::ConfigHome config;
  TempDir dir;
  const std::string path = dir.file("song.korv");
  ASSERT_FALSE(write_project(path, project_of({{1, 100}, {2, 200}}, "first")).failed);
  AppState a, b;
  open_project(a, path);
  open_project(b, path);
  auto change = [](AppState& app, const std::string& tag, uint64_t frames) {
    app.doc = make_test_doc(frames, 44100, tag);
    for (Take& t : app.takes) t.doc = make_test_doc(frames + t.number, 44100, tag + " kept");
    app.modified = true;
  };
  for (int turn = 0; turn < 4; ++turn) {
    AppState& saver = turn % 2 ? b : a;
    change(saver, "turn " + std::to_string(turn), 500 + 10 * turn);
    save_project(saver, path, false);
    // From the second turn on the other window saved since this one read
    // or wrote the project: it asks first, and the user agrees.
    if (turn > 0) {
      ASSERT_TRUE(saver.dialog);
      const Command agreed = std::get<Dialog::Confirm>(saver.dialog->kind).command;
      saver.dialog.reset();
      save_project(saver, path, false, {agreed.index, agreed.option});
    }
    ASSERT_EQ(dialog_text(saver), "(no dialog)");
    AppState reader;
    open_project(reader, path);
    EXPECT_EQ(dialog_text(reader), "(no dialog)");
    EXPECT_EQ(signature_of(reader), signature_of(saver)) << "turn " << turn;
  }
}

// The level every sample of a window's saves has, by the window's tag: the
// audio of each take file tells which save wrote it, as its title in the
// project text does.
float level_of(char tag) { return tag == 'a' ? 0.25f : -0.5f; }

// One window's save in a child process: `saves` saves of its own project,
// each a different length. Exits 0 when every save was made and whole.
[[noreturn]] void save_repeatedly(const std::string& path, const std::string& tag, int saves) {
  int bad = 0;
  for (int i = 0; i < saves; ++i) {
    ProjectSave save = project_of({{1, 5'000 + 7u * i}, {2, 6'000}, {3, 7'000}}, tag);
    for (ProjectTake* take : {&save.kept_takes[0], &save.kept_takes[1], &save.current})
      for (auto& ch : take->doc->channels.write_all()) std::fill(ch.begin(), ch.end(), level_of(tag.at(0)));
    ProjectSaveOutcome out = write_project(path, save);
    if (out.failed || out.left_to_tidy) ++bad;
  }
  _exit(bad == 0 ? 0 : 1);
}

// Every take of the project one window opened is of one save: its title
// from the project text and its audio from its take file.
void expect_one_save(const AppState& app) {
  const char tag = app.doc->title.at(0);
  std::vector<const SampleDoc*> docs{app.doc.get()};
  for (const Take& t : app.takes) docs.push_back(t.doc.get());
  for (const SampleDoc* doc : docs) {
    EXPECT_EQ(doc->title.at(0), tag) << "a mix of two saves";
    ASSERT_FALSE(doc->channels.empty());
    ASSERT_FALSE(doc->channels[0].empty());
    // The project as first written has audio of neither window's level.
    if (doc->channels[0].size() < 1000) continue;
    EXPECT_EQ(doc->channels[0].front(), level_of(tag)) << doc->title << ": the audio of another save";
    EXPECT_EQ(doc->channels[0].back(), level_of(tag)) << doc->title << ": the audio of another save";
  }
}

// Opens as the window does: its frames run while the open waits for the
// folder.
void open_in_frames(AppState& app, const std::string& path) {
  open_project(app, path);
  while (app.folder_wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    folder_wait_step(app);
  }
}

TEST(ProjectFolder, TwoWindowsSavingAtOnceNeverMakeAMix) {
  // Run again below with flock refused: the shim is in place then.
  if (std::getenv("KORVANE_TEST_LOCKS_REFUSED")) {
    TempDir probe;
    write_text(probe.file("f"), "x");
    const int fd = ::open(probe.file("f").c_str(), O_RDONLY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }
  TempDir dir;
  const std::string path = dir.file("song.korv");
  ASSERT_FALSE(write_project(path, project_of({{1, 100}, {2, 200}, {3, 300}}, "a")).failed);
  std::vector<pid_t> savers;
  for (const char* tag : {"a", "b"}) {
    const pid_t pid = fork();
    if (pid == 0) save_repeatedly(path, tag, 6);
    ASSERT_GT(pid, 0);
    savers.push_back(pid);
  }
  // A third window opens the project over and over meanwhile; each open is
  // one save's project, all of one window's takes.
  AppState app;
  int opened = 0;
  std::vector<int> statuses(savers.size(), -1);
  for (bool running = true; running;) {
    open_in_frames(app, path);
    ASSERT_EQ(dialog_text(app), "(no dialog)");
    expect_one_save(app);
    ++opened;
    // A person opens now and then; the savers get their turns between.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running = false;
    for (size_t i = 0; i < savers.size(); ++i) {
      if (statuses[i] == -1 && waitpid(savers[i], &statuses[i], WNOHANG) == 0) statuses[i] = -1;
      running |= statuses[i] == -1;
    }
  }
  // A save that failed or was left unfinished would have come from the
  // other window removing its files.
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save was not made whole";
  EXPECT_GT(opened, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    // The lock file marks a folder that refuses flock, and stays.
    if (name == ".korvane.lock") continue;
    if (name.find(".korvane.") != std::string::npos || name.starts_with(kSaveTempPrefix)) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// Where no lock at all can be taken, no save is made, and the user is told
// why; the project on disk stays as it was. Only run below, with every lock
// refused.
TEST(ProjectFolder, NoSaveIsMadeWithoutTheLock) {
  const char* refused = std::getenv("KORVANE_TEST_LOCKS_REFUSED");
  if (!refused || std::string_view(refused) != "all") GTEST_SKIP() << "run with every lock refused only";
  TempDir dir;
  const std::string path = dir.file("song.korv");
  write_text(path, "the old project");
  AppState app;
  app.doc = make_test_doc(100, 44100, "new");
  app.modified = true;
  save_project(app, path, false);
  EXPECT_EQ(dialog_text(app),
            "Could not save the project: its folder cannot be locked against another Korvane window saving it at "
            "the same time (No locks available)");
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(read_text(path), "the old project");
  EXPECT_TRUE(fs::is_empty(dir.file("Audio Files")));
}

// This test program run again with the shim that refuses locks (`which`:
// "flock", or "all" for POSIX locks too), for the tests `filter`; true when
// they passed.
bool passes_with_locks_refused(const char* which, const std::string& filter) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("LD_PRELOAD", KORVANE_TEST_LOCKS_REFUSED, 1);
    ::setenv("KORVANE_TEST_LOCKS_REFUSED", which, 1);
    // Preloaded ahead of the sanitizers' runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    const std::string arg = "--gtest_filter=" + filter;
    ::execl("/proc/self/exe", "test_project", arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProjectFolder, WhereFlockIsRefusedTheLockFileKeepsSavesWhole) {
  if (std::getenv("KORVANE_TEST_LOCKS_REFUSED")) GTEST_SKIP() << "already run with locks refused";
  EXPECT_TRUE(passes_with_locks_refused("flock", "ProjectFolder.TwoWindowsSavingAtOnceNeverMakeAMix"));
  EXPECT_TRUE(passes_with_locks_refused("all", "ProjectFolder.NoSaveIsMadeWithoutTheLock"));
}

}  // namespace
}  // namespace korvane

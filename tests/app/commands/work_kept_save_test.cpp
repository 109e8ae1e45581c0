// A save writes the work the window showed when it was asked for: opens,
// New, Undo of an open and closing while it waits for another window, and
// an Undo of an open over a project, never put other audio under the
// project's take files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/commands/folder_wait.h"
#include "app/commands/open_file.h"
#include "app/commands/dropped_files.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/message_box_texts.h"
#include "command_fixture.h"
#include "platform/fake_shell.h"
#include "project/project_file.h"
#include "project/project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using K = CommandKind;
using test::signature_of;

// Every file below `root` with its bytes.
std::map<std::string, std::vector<uint8_t>> files_below(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test::read_bytes(e.path().string());
  return out;
}

struct WorkKeptSave : CommandTest {
  std::string project = dir.file("base/base.korvane");
  // Take 1 of 300 frames, Take 2 of 200 on the timeline.
  ProjectSave saved = test::project_of({{1, 300}, {2, 200}}, "base");
  std::string other;

  void SetUp() override {
    ASSERT_FALSE(write_project(project, saved).failed);
    other = write_fixture("other.wav", counting(50));
    open_project(app, project);
    ASSERT_EQ(signature_of(app), signature_of(saved));
  }

  // Ctrl+S of the modified project while another window holds its folder.
  void save_while_another_window_holds_the_folder(std::optional<ProjectFolderLock>& held) {
    held = ProjectFolderLock::try_take(project_folder_of(project));
    ASSERT_TRUE(held && held->held());
    app.modified = true;
    run(Command::save_project_to(project, false, app.work_serial));
    ASSERT_TRUE(app.folder_wait);
  }

  // Frames until the wait for the folder has ended.
  void until_the_wait_ends() {
    for (int i = 0; i < 2000 && app.folder_wait; ++i) {
      folder_wait_step(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(app.folder_wait);
  }

  test::Signature reopened() {
    AppState again;
    open_project(again, project);
    return signature_of(again);
  }
};

TEST_F(WorkKeptSave, WhileASaveWaitsNothingPutsOtherWorkInItsPlace) {
  std::optional<ProjectFolderLock> held;
  ASSERT_NO_FATAL_FAILURE(save_while_another_window_holds_the_folder(held));
  const auto before = files_below(dir.file("base"));

  const std::string refused = "The project is saved once another Korvane window lets it go; cancel that wait before ";
  run(Command::open_file(other));
  EXPECT_EQ(app.status_text, refused + "opening another file");
  gui.dialogs.answers.push_back(fs::path(other));
  run(K::LoadSample);
  EXPECT_EQ(app.status_text, refused + "opening another file");
  run(K::New);
  EXPECT_EQ(app.status_text, refused + "starting a new sample");
  run(K::CloseWindow);
  EXPECT_EQ(app.status_text, refused + "closing");
  EXPECT_EQ(gui.closes, 0);
  EXPECT_EQ(signature_of(app), signature_of(saved));

  held.reset();
  until_the_wait_ends();
  EXPECT_EQ(app.status_text, "Saved project base.korvane with 2 takes");
  EXPECT_FALSE(app.modified);
  EXPECT_EQ(reopened(), signature_of(saved));
  EXPECT_EQ(files_below(dir.file("base")).size(), before.size());
}

// An open already reading when the save was asked for lands while it
// waits: the save writes nothing, and says so.
TEST_F(WorkKeptSave, ASaveWhoseWorkWasReplacedWhileItWaitedWritesNothing) {
  std::optional<ProjectFolderLock> held;
  ASSERT_NO_FATAL_FAILURE(save_while_another_window_holds_the_folder(held));
  const auto before = files_below(dir.file("base"));
  open_read_audio(app, other, read_audio_to_open(other, nullptr));
  ASSERT_EQ(app.doc->length(), 50u);

  held.reset();
  until_the_wait_ends();
  EXPECT_EQ(app.status_text,
            "Did not save project base.korvane: the window holds other work since that save was asked for");
  EXPECT_FALSE(app.project_path);
  EXPECT_EQ(files_below(dir.file("base")), before);

  // Saving the sample over the project asks first: it is not this
  // window's project any more.
  gui.dialogs.answers.push_back(fs::path(project));
  run(K::PackageProjectAs);
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::Confirm>(app.dialog->kind));
  EXPECT_EQ(files_below(dir.file("base")), before);
}

TEST_F(WorkKeptSave, UndoOfAnOpenOverAProjectBringsTheProjectBack) {
  const auto before = files_below(dir.file("base"));
  open_file(app, other);
  ASSERT_FALSE(app.project_path);
  ASSERT_TRUE(app.takes.empty());
  run(K::Undo);
  EXPECT_EQ(app.status_text, "Undid Load sample");
  EXPECT_EQ(signature_of(app), signature_of(saved));
  EXPECT_EQ(app.project_path, fs::path(project));
  EXPECT_EQ(app.current_take, 2u);

  // Saved as the same project: no question, each take under its own name.
  gui.dialogs.answers.push_back(fs::path(project));
  run(K::PackageProjectAs);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.status_text, "Saved project base.korvane with 2 takes");
  EXPECT_EQ(reopened(), signature_of(saved));
  const auto after = files_below(dir.file("base"));
  EXPECT_EQ(after.at("Audio Files/Take 1.wav"), before.at("Audio Files/Take 1.wav"));
  EXPECT_EQ(after.at("Audio Files/Take 2.wav"), before.at("Audio Files/Take 2.wav"));

  // Redo is the open again, the sample on its own; Undo the project again.
  run(K::Redo);
  EXPECT_EQ(app.doc->length(), 50u);
  EXPECT_FALSE(app.project_path);
  EXPECT_EQ(app.sample_path, fs::path(other));
  EXPECT_TRUE(app.takes.empty());
  run(K::Undo);
  EXPECT_EQ(signature_of(app), signature_of(saved));
  EXPECT_EQ(app.project_path, fs::path(project));
}

TEST_F(WorkKeptSave, UndoOfAnOpenWaitsForTheSaveOrItsCancel) {
  open_file(app, other);
  const std::string elsewhere = dir.file("new/new.korvane");
  ASSERT_FALSE(make_project_folder(elsewhere));
  auto held = ProjectFolderLock::take(project_folder_of(elsewhere));
  ASSERT_TRUE(held && held->held());
  run(Command::save_project_to(elsewhere, false, app.work_serial));
  ASSERT_TRUE(app.folder_wait);
  run(K::Undo);
  EXPECT_EQ(app.status_text,
            "The project is saved once another Korvane window lets it go; cancel that wait before undoing an open");
  EXPECT_EQ(app.doc->length(), 50u);
  cancel_folder_wait(app);
  EXPECT_EQ(app.status_text, "Gave up waiting for another Korvane window: the project was not saved");
  run(K::Undo);
  EXPECT_EQ(signature_of(app), signature_of(saved));
}

// While any dialog is up, drops and opens are refused with a word, as the
// menu behind it is out of reach: the window keeps the work it asks about.
TEST_F(WorkKeptSave, NothingOpensBehindADialog) {
  const Dialog dialogs[] = {Dialog{Dialog::Error{"Could not read it"}},
                            Dialog{Dialog::Confirm{"Discard the current sample?", K::New}},
                            Dialog{Dialog::SaveBeforeQuit{app.work_serial}}, Dialog{Dialog::Preferences{}}};
  const std::string refused = "Did not open other.wav: answer or close the dialog first";
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.kind.index());
    app.dialog = d;
    handle_dropped_files(app, {other}, {});
    EXPECT_EQ(app.status_text, refused);
    app.status_text.clear();
    handle_dropped_files(app, {other}, {.shift = true});
    EXPECT_EQ(app.status_text, refused);
    handle_dropped_files(app, {other, other}, {});
    EXPECT_EQ(app.status_text, "Did not open the 2 dropped files: answer or close the dialog first");
    app.status_text.clear();
    run(Command::open_file(other));
    EXPECT_EQ(app.status_text, refused);
    gui.dialogs.answers.push_back(fs::path(other));
    run(K::LoadSample);
    EXPECT_EQ(app.status_text, "Did not open a file: answer or close the dialog first");
    gui.dialogs.answers.clear();
    EXPECT_EQ(signature_of(app), signature_of(saved));
    EXPECT_EQ(app.project_path, fs::path(project));
    EXPECT_TRUE(app.dialog);
  }
}

// Keys act while a question is shown: after an Undo of an open put the
// project back in place of the file the question asked about, its answer
// saves nothing and lets nothing go.
TEST_F(WorkKeptSave, AnAnswerActsOnlyOnTheWorkItsQuestionAskedAbout) {
  FakeShell shell;
  const auto before = files_below(dir.path());
  const std::string refused =
      "The window holds other work since the question was asked: that answer was not carried out";
  auto ask_then_undo_the_open = [&](auto ask) {
    open_file(app, other);
    ASSERT_EQ(app.doc->length(), 50u);
    run(K::FadeIn);
    ask();
    ASSERT_TRUE(app.dialog);
    run(K::Undo);
    run(K::Undo);
    ASSERT_EQ(signature_of(app), signature_of(saved));
  };
  auto answer = [&](size_t index) {
    const Dialog d = *app.dialog;
    app.dialog.reset();
    app.status_text.clear();
    answer_message_box(app, shell, d, index);
    for (const Command& c : std::exchange(app.commands, {})) run(c);
  };

  ask_then_undo_the_open([&] {
    gui.dialogs.answers.push_back(fs::path(project));
    run(K::PackageProjectAs);
  });
  answer(1);  // Replace
  EXPECT_EQ(app.status_text,
            "Did not save project base.korvane: the window holds other work since that save was asked for");
  for (const size_t index : {size_t{2}, size_t{0}}) {  // Save, Don't Save
    ask_then_undo_the_open([&] { run(K::CloseWindow); });
    answer(index);
    EXPECT_EQ(app.status_text, refused);
    EXPECT_TRUE(shell.log.empty());
    ask_then_undo_the_open([&] { run(Command::open_file(other)); });
    answer(index);
    EXPECT_EQ(app.status_text, refused);
    EXPECT_EQ(signature_of(app), signature_of(saved));
  }
  EXPECT_EQ(gui.closes, 0);
  EXPECT_EQ(files_below(dir.path()), before);
}

// Package project as into a folder whose audio folder holds files this
// save would write over: asked first, naming them and the project they are
// the takes of, and nothing written until the answer.
TEST_F(WorkKeptSave, PackagingOverTakesOfAnotherProjectAsksFirst) {
  ASSERT_FALSE(write_project(dir.file("R/base/mysong.korvane"), test::project_of({{1, 90}, {2, 80}}, "m")).failed);
  fs::create_directories(dir.file("R/song/Audio Files"));
  test::write_text(dir.file("R/song/Audio Files/Take 2.wav"), "nobody's");
  ASSERT_FALSE(write_project(dir.file("R/x/mysong.korvane"), test::project_of({{7, 90}}, "m")).failed);
  const struct {
    const char* chosen;
    const char* question;  // none: saved at once
  } cases[] = {
      {"R/base.korvane", "Replace the takes of another project? \"base\" holds mysong.korvane, whose audio files "
                         "Take 1.wav and Take 2.wav this save would write over."},
      {"R/song.korvane", "Replace the audio files already in \"song\"? Its \"Audio Files\" holds Take 2.wav, which "
                         "this save would write over."},
      {"R/x.korvane", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const auto before = files_below(dir.file("R"));
    gui.dialogs.answers.push_back(fs::path(dir.file(c.chosen)));
    run(K::PackageProjectAs);
    const std::string target = dir.file(fs::path(c.chosen).replace_extension().string() + "/" +
                                        fs::path(c.chosen).filename().string());
    if (!c.question) {
      EXPECT_FALSE(app.dialog);
      EXPECT_TRUE(fs::exists(target));
      continue;
    }
    ASSERT_TRUE(app.dialog);
    const auto& confirm = std::get<Dialog::Confirm>(app.dialog->kind);
    EXPECT_EQ(confirm.question, c.question);
    EXPECT_EQ(files_below(dir.file("R")), before) << "written before the answer";
    const Command agreed = confirm.command;
    app.dialog.reset();
    run(agreed);
    EXPECT_EQ(app.status_text, "Saved project " + fs::path(target).filename().string() + " with 2 takes");
    EXPECT_EQ(app.project_path, fs::path(target));
  }
}

// Two windows on one project: a save in place over the other window's
// later save asks first; Cancel leaves that save, Replace writes this
// window's work, and this window's own saves after it ask nothing.
TEST_F(WorkKeptSave, ASaveInPlaceAsksWhenAnotherWindowSavedTheProjectSince) {
  AppState second;
  open_project(second, project);
  dispatch_command(second, K::Reverse, gui);
  save_project(second, project, false);
  ASSERT_EQ(second.status_text, "Saved project base.korvane with 2 takes");
  const auto theirs = files_below(dir.file("base"));

  app.modified = true;
  run(K::PackageProject);
  ASSERT_TRUE(app.dialog);
  const auto& confirm = std::get<Dialog::Confirm>(app.dialog->kind);
  EXPECT_EQ(confirm.question,
            "Replace the project \"base\" as it is on disk? Another window or program saved it after this window "
            "opened or saved it; replacing it loses what that save holds.");
  const Command agreed = confirm.command;
  app.dialog.reset();
  EXPECT_EQ(files_below(dir.file("base")), theirs);
  run(agreed);
  EXPECT_EQ(app.status_text, "Saved project base.korvane with 2 takes");
  EXPECT_FALSE(app.modified);
  EXPECT_EQ(reopened(), signature_of(saved));
  EXPECT_NE(files_below(dir.file("base")), theirs);
  app.modified = true;
  run(K::PackageProject);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.status_text, "Saved project base.korvane with 2 takes");
}

}  // namespace
}  // namespace korvane

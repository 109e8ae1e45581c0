/*
 * Checks how dialog states become message box specs and how answers to those boxes act on the
 * window. A table test pins the icon, title, message, detail and buttons that confirm_box,
 * replace_export_box and error_box build from one sentence each. Later fixtures drive
 * answer_message_box with a fake shell and fake file dialogs to check closing, saving, confirmed
 * commands and exports. The save-before-open tests raise app.dialog through an open request, take
 * it out, answer it and then call open_after_save_step, since the open itself happens only in that
 * step, after any save has finished.
 */
#include "app/dialogs/message_box_texts.h"

#include <gtest/gtest.h>

#include "app/commands/dropped_files.h"
#include "app/commands/open_file.h"
#include "command_fixture.h"
#include "io/wav_reader.h"
#include "platform/fake_shell.h"

namespace korvane {
namespace {

using K = CommandKind;

// One row of the table: the spec under test, each field it must carry, and the indices of the
// default and cancel buttons.
struct BoxCase {
  const char* name;
  MessageBoxSpec box;
  MessageIcon icon;
  std::string title;
  std::string message;
  std::optional<std::string> detail;
  std::vector<DialogButton> buttons;
  size_t default_index;
  size_t cancel_index;
};

TEST(MessageBoxTexts, Table) {
  const std::vector<DialogButton> ok = {{"OK", ButtonStyle::Primary}};
  // A confirm question is split at its first question mark outside quotes into a title, and the
  // message is picked by the command: a take delete, a discard for New, or a replace for a project
  // save. A question with no mark is used whole as the title. An error text is split at its first
  // colon. A rest that starts with a path or with "os error" moves to detail and leaves the
  // message empty. A long text with no colon gets the app's name as title, while a short one
  // becomes the title itself. The text about a save that worked gets the warning icon.
  const std::vector<BoxCase> cases = {
      {"take", confirm_box({"Delete this take? It cannot be brought back.", K::DeleteTake}), MessageIcon::Warning,
       "Delete this take?", "It can\u2019t be brought back.", std::nullopt,
       {{"Cancel", ButtonStyle::Secondary}, {"Delete take", ButtonStyle::Danger}}, 1, 0},
      {"discard", confirm_box({"Discard the current sample?", K::New}), MessageIcon::Warning,
       "Discard the current sample?", "This can\u2019t be undone.", std::nullopt,
       {{"Cancel", ButtonStyle::Secondary}, {"Discard", ButtonStyle::Danger}}, 1, 0},
      {"project", confirm_box({"A project called \"a?b\" is already here. Replace it?", Command::save_project_to("p", false, 0)}),
       MessageIcon::Warning, "A project called \"a?b\" is already here. Replace it?",
       "The project that is already there will be replaced.", std::nullopt,
       {{"Cancel", ButtonStyle::Secondary}, {"Replace", ButtonStyle::Danger}}, 1, 0},
      {"no question mark", confirm_box({"Start over", K::New}), MessageIcon::Warning, "Start over",
       "This can\u2019t be undone.", std::nullopt,
       {{"Cancel", ButtonStyle::Secondary}, {"Discard", ButtonStyle::Danger}}, 1, 0},
      {"export", replace_export_box({"A file called \"x.wav\" is already here. Replace it?", "x.wav", 0, 1}),
       MessageIcon::Warning, "A file called \"x.wav\" is already here. Replace it?",
       "The file that is already there will be replaced.", std::nullopt,
       {{"Cancel", ButtonStyle::Secondary}, {"Replace", ButtonStyle::Danger}}, 1, 0},
      {"40 bytes", error_box("The input device went away without a word"), MessageIcon::Info, "Korvane",
       "The input device went away without a word", std::nullopt, ok, 0, 0},
      {"short", error_box("Nothing happened"), MessageIcon::Info, "Nothing happened", "", std::nullopt, ok, 0, 0},
      {"open", error_box("Could not open x.wav: No such file or directory"), MessageIcon::Error, "Could not open x.wav",
       "No such file or directory", std::nullopt, ok, 0, 0},
      {"path detail", error_box("Export failed: /tmp/a/b.wav is not writable"), MessageIcon::Error, "Export failed",
       "", "/tmp/a/b.wav is not writable", ok, 0, 0},
      {"failed export",
       error_box("Could not export the regions: 117 of 300 files were written; Hit 118.wav: No space left on device"),
       MessageIcon::Error, "Could not export the regions",
       "117 of 300 files were written; Hit 118.wav: No space left on device", std::nullopt, ok, 0, 0},
      {"os error", error_box("Cannot start recording: os error 19"), MessageIcon::Error, "Cannot start recording", "",
       "os error 19", ok, 0, 0},
      {"warning", error_box("Saved, but could not write the side file: disk full"), MessageIcon::Warning,
       "Saved, but could not write the side file", "disk full", std::nullopt, ok, 0, 0},
  };
  for (const BoxCase& c : cases) {
    // The row name tags any failure that follows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.box.icon, c.icon);
    EXPECT_EQ(c.box.title, c.title);
    EXPECT_EQ(c.box.message, c.message);
    EXPECT_EQ(c.box.detail, c.detail);
    EXPECT_EQ(c.box.buttons, c.buttons);
    EXPECT_EQ(c.box.default_index, c.default_index);
    EXPECT_EQ(c.box.cancel_index, c.cancel_index);
  }
}

// Question marks inside double quotes do not end the title. The detail is the rest with its
// surrounding spaces trimmed, and it is empty when the mark comes last.
TEST(MessageBoxTexts, QuestionSplitsAtTheFirstMarkOutsideQuotes) {
  EXPECT_EQ(split_question("Why? Because.  ").title, "Why?");
  EXPECT_EQ(split_question("Why? Because.  ").detail, "Because.");
  EXPECT_EQ(split_question("Keep \"what?\" here? yes").title, "Keep \"what?\" here?");
  EXPECT_EQ(split_question("Keep \"what?\" here? yes").detail, "yes");
  EXPECT_EQ(split_question("Ends here?").detail, "");
}

// The fake shell records the close requests the answers make, and the dialog holds the
// save-before-quit question that answer_message_box is given.
struct SaveBeforeQuitTest : CommandTest {
  FakeShell shell;
  Dialog dialog{Dialog::SaveBeforeQuit{}};
};

// The work is named by the document title in quotes. With no title it falls back to the stem of
// the project path, and a name that is only a dot file, such as .korvane, is kept whole. With
// neither, it reads "this project". Having a project path turns the save button into packaging the
// project.
TEST_F(SaveBeforeQuitTest, NamesTheWorkAndOffersTheRightSave) {
  app.doc->title = "tone";
  MessageBoxSpec box = save_before_quit_box(app);
  EXPECT_EQ(box.title, "Save before quitting?");
  EXPECT_EQ(box.message,
            "\"tone\" has changes that have not been saved. They will be lost if you don\u2019t save them.");
  EXPECT_EQ(box.buttons, (std::vector<DialogButton>{{"Don\u2019t Save", ButtonStyle::Ghost},
                                                   {"Cancel", ButtonStyle::Secondary},
                                                   {"Save sample\u2026", ButtonStyle::Primary}}));
  // Save is the default answer, and Cancel, at index 1, is what dismissing the box gives.
  EXPECT_EQ(box.default_index, 2u);
  EXPECT_EQ(box.cancel_index, 1u);

  app.doc->title.clear();
  EXPECT_EQ(unsaved_work_name(app), "this project");
  app.project_path = std::filesystem::path("/music/Song/Song.korvane");
  EXPECT_EQ(unsaved_work_name(app), "\"Song\"");
  EXPECT_EQ(save_before_quit_box(app).buttons[2].label, "Package project\u2026");
  app.project_path = std::filesystem::path("/music/.korvane");
  EXPECT_EQ(unsaved_work_name(app), "\".korvane\"");
}

// A missing answer gives true, and each button answer here gives false. Cancel leaves closing
// refused and logs no close. Save opens the chooser, and once it returns a path it writes the file
// and sets close_after_save, so the close comes on a later frame. Don't Save allows closing and
// asks the shell to close.
TEST_F(SaveBeforeQuitTest, AnswersCloseSaveOrCancel) {
  load(1, 100, 0.5f);
  app.modified = true;
  app.file_dialogs = std::make_unique<test::FakeFileDialogs>();
  // The cast reaches the fake's queued answers and recorded requests through the pointer the app
  // owns.
  auto& dialogs = static_cast<test::FakeFileDialogs&>(*app.file_dialogs);

  EXPECT_TRUE(answer_message_box(app, shell, dialog, std::nullopt));
  EXPECT_FALSE(answer_message_box(app, shell, dialog, 1));  // Cancel
  EXPECT_FALSE(app.close_allowed);
  EXPECT_TRUE(shell.logged("close").empty());

  // Save: a cancelled save dialog leaves the window open.
  EXPECT_FALSE(answer_message_box(app, shell, dialog, 2));
  // No answer was queued, so the fake chooser counts as cancelled and nothing is written.
  EXPECT_EQ(dialogs.save_requests.size(), 1u);
  EXPECT_FALSE(app.close_after_save);
  // A save that succeeds closes the window in the next frame.
  const std::string path = dir.file("tone.wav");
  dialogs.answers.push_back(std::filesystem::path(path));
  EXPECT_FALSE(answer_message_box(app, shell, dialog, 2));
  EXPECT_TRUE(app.close_after_save);
  EXPECT_TRUE(read_wav_file(path).ok());

  EXPECT_FALSE(answer_message_box(app, shell, dialog, 0));  // Don't Save
  EXPECT_TRUE(app.close_allowed);
  EXPECT_EQ(shell.logged("close"), std::vector<std::string>{"close"});
}

// Confirming New pushes DiscardAndNew rather than New, while other commands, such as a take
// delete, are pushed as stored, with their index. Answer 0 is Cancel and pushes nothing.
TEST_F(SaveBeforeQuitTest, ConfirmPushesItsCommandOnlyWhenConfirmed) {
  const Dialog discard{Dialog::Confirm{"Discard the current sample?", K::New}};
  answer_message_box(app, shell, discard, 0);
  EXPECT_TRUE(app.commands.empty());
  answer_message_box(app, shell, discard, 1);
  ASSERT_EQ(app.commands.size(), 1u);
  EXPECT_EQ(app.commands[0].kind, K::DiscardAndNew);
  const Dialog take{Dialog::Confirm{"Delete this take?", Command::with_index(K::DeleteTake, 3)}};
  answer_message_box(app, shell, take, 1);
  ASSERT_EQ(app.commands.size(), 2u);
  EXPECT_EQ(app.commands[1].kind, K::DeleteTake);
  EXPECT_EQ(app.commands[1].index, 3u);
}

// Samples 1 to 3 of the four-sample buffer are written only on answer 1 (Replace); answer 0 leaves
// no file.
TEST_F(SaveBeforeQuitTest, ReplaceExportWritesTheRegion) {
  load(ChannelBuffers{{0.0f, 0.25f, 0.5f, 0.75f}});
  const std::string path = dir.file("out.wav");
  const Dialog replace{Dialog::ReplaceExport{"Replace it?", path, 1, 3}};
  answer_message_box(app, shell, replace, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  answer_message_box(app, shell, replace, 1);
  auto wav = read_wav_file(path);
  ASSERT_TRUE(wav.ok());
  EXPECT_EQ(wav->audio.channels.at(0).size(), 2u);
}

// Opening over unsaved audio asks as closing does: Cancel keeps all, Save
// opens only once the save succeeded, Don't Save opens with the work one
// Undo away.
struct SaveBeforeOpenTest : SaveBeforeQuitTest {
  test::FakeFileDialogs* dialogs = nullptr;
  std::string other;

  // A 300-sample file is written as the one to open, then 100 samples are loaded and marked
  // modified, so that opening must ask first.
  SaveBeforeOpenTest() {
    app.file_dialogs = std::make_unique<test::FakeFileDialogs>();
    dialogs = static_cast<test::FakeFileDialogs*>(app.file_dialogs.get());
    other = write_fixture("other.wav", counting(300));
    load(1, 100, 0.5f);
    app.doc->title = "take";
    app.modified = true;  // as a recording leaves it
  }

  // The question the open asked, answered.
  void answer(size_t index) {
    ASSERT_TRUE(app.dialog);
    const auto* q = std::get_if<Dialog::SaveBeforeOpen>(&app.dialog->kind);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->path, other);
    EXPECT_EQ(save_before_open_box(app).title, "Save before opening?");
    // The dialog is taken out of app.dialog before answering, so a dialog raised by the answer,
    // such as a save error, can be seen afterwards.
    const Dialog d = *std::exchange(app.dialog, std::nullopt);
    EXPECT_FALSE(answer_message_box(app, shell, d, index));
    // The open runs here, not inside the answer.
    open_after_save_step(app);
  }
};

// Cancel, at index 1, keeps the 100 samples and their modified flag and never requests a save.
TEST_F(SaveBeforeOpenTest, CancelKeepsTheWork) {
  run(Command::open_file(other));
  answer(1);
  EXPECT_EQ(app.doc->length(), 100u);
  EXPECT_TRUE(app.modified);
  EXPECT_TRUE(dialogs->save_requests.empty());
}

// No path is queued, so the save chooser counts as cancelled: open_after_save stays empty and
// nothing opens.
TEST_F(SaveBeforeOpenTest, ASaveThatDoesNotHappenOpensNothing) {
  open_file_asking(app, other);
  answer(2);  // the save dialog is cancelled
  EXPECT_EQ(dialogs->save_requests.size(), 1u);
  EXPECT_TRUE(app.open_after_save.empty());
  EXPECT_EQ(app.doc->length(), 100u);
  EXPECT_TRUE(app.modified);

  // A save that fails: its error box first, then nothing opens.
  dialogs->answers.push_back(std::filesystem::path(dir.file("no-such-folder/take.wav")));
  open_file_asking(app, other);
  answer(2);
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::Error>(app.dialog->kind));
  // While the error box is up the step does nothing, and once the box is gone the failed save
  // still opens nothing.
  open_after_save_step(app);
  EXPECT_EQ(app.doc->length(), 100u);
  app.dialog.reset();
  open_after_save_step(app);
  EXPECT_EQ(app.doc->length(), 100u);
  EXPECT_TRUE(app.modified);
}

// The first chooser has no queued path, so no question is raised. The second call takes its two
// answers in order, the file to open and then the save path, so the work is saved as 100 samples
// and the 300-sample file opens with the window unmodified.
TEST_F(SaveBeforeOpenTest, SaveWritesTheWorkThenOpens) {
  load_sample_dialog(app, *dialogs);  // the chooser cancelled: nothing asked
  EXPECT_FALSE(app.dialog);
  const std::string saved = dir.file("take.wav");
  dialogs->answers = {std::filesystem::path(other), std::filesystem::path(saved)};
  load_sample_dialog(app, *dialogs);
  answer(2);
  auto wav = read_wav_file(saved);
  ASSERT_TRUE(wav.ok());
  EXPECT_EQ(wav->audio.channels.at(0).size(), 100u);
  EXPECT_EQ(app.doc->length(), 300u);
  EXPECT_FALSE(app.modified);
}

// A dropped file asks the same question. Don't Save opens it at once but as a "Load sample" undo
// step, so Undo brings the 100 samples back.
TEST_F(SaveBeforeOpenTest, DontSaveOpensWithTheWorkOneUndoAway) {
  handle_dropped_files(app, {other}, Modifiers{});
  answer(0);
  EXPECT_EQ(app.doc->length(), 300u);
  ASSERT_FALSE(app.undo_stack.empty());
  EXPECT_EQ(app.undo_stack.back().label, "Load sample");
  run(Command(K::Undo));
  EXPECT_EQ(app.doc->length(), 100u);

  // Nothing unsaved: no question.
  app.modified = false;
  run(Command::open_file(other));
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->length(), 300u);
}

}  // namespace
}  // namespace korvane

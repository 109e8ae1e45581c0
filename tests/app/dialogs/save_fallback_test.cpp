/*
 * Tests the fallback offered when the file chooser fails. The save commands put a
 * SaveWithoutChooser dialog in app.dialog with a generated target in the home folder, and
 * save_without_chooser_box turns that dialog into a message box. Answering it through
 * answer_message_box writes the sample or project to that target, or over the sample's own file.
 * The file also covers the single error raised when an open finds no chooser, and how
 * generated_save_place numbers names that are already taken.
 */
#include "app/dialogs/save_fallback.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/save_dialogs.h"
#include "command_fixture.h"
#include "io/wav_reader.h"
#include "platform/fake_shell.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A chooser that cannot be shown: the window says why and offers to save
// anyway, into the home folder or over the sample's own file.
struct SaveWithoutChooserTest : CommandTest {
  FakeShell shell;
  test::FakeFileDialogs dialogs;
  // HOME is kept so the destructor can put it back after the constructor points it at the
  // temporary folder, where the home targets then land.
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";

  SaveWithoutChooserTest() {
    ::setenv("HOME", dir.path().c_str(), 1);
    // A fixed wall clock keeps the dated part of generated names the same on each run.
    app.wall_clock = [] { return 1.8e9; };
    load(1, 1000, 0.25f);
    app.doc->title = "tone";
    app.doc->markers.push_back(Marker{});  // the unsaved work
    app.modified = true;
    // fail_next makes the next chooser call fail with this text, and the box later shows it with
    // its first letter raised.
    dialogs.fail_next = "the file chooser stopped without an answer: it was ended (Aborted)";
  }
  ~SaveWithoutChooserTest() override { ::setenv("HOME", old_home.c_str(), 1); }

  const Dialog::SaveWithoutChooser& offer() {
    EXPECT_TRUE(app.dialog);
    const auto* d = app.dialog ? std::get_if<Dialog::SaveWithoutChooser>(&app.dialog->kind) : nullptr;
    EXPECT_NE(d, nullptr);
    // A static empty offer lets the helper return a reference even when the checks above failed,
    // so the test reports a failure instead of crashing.
    static const Dialog::SaveWithoutChooser none;
    return d ? *d : none;
  }
  void answer(size_t index) {
    const Dialog d = *std::exchange(app.dialog, std::nullopt);
    answer_message_box(app, shell, d, index);
  }
};

// With no sample path the box offers only Cancel and the home folder save. Saving there clears
// modified, sets close_after_save and writes the added marker together with the audio.
TEST_F(SaveWithoutChooserTest, ASampleIsSavedIntoTheHomeFolder) {
  save_sample_as(app, dialogs, false, true);
  const Dialog::SaveWithoutChooser& d = offer();
  EXPECT_EQ(d.home_target.parent_path(), fs::path(dir.path()));
  EXPECT_EQ(d.home_target.filename().string().rfind("tone 20", 0), 0u) << d.home_target;
  EXPECT_EQ(d.home_target.extension(), ".wav");
  const MessageBoxSpec box = save_without_chooser_box(d);
  EXPECT_EQ(box.title, "The file chooser could not open");
  EXPECT_EQ(box.message, "The file chooser stopped without an answer: it was ended (Aborted). The work can still be "
                         "saved into your home folder as \u201c" +
                             d.home_target.filename().string() + "\u201d.");
  EXPECT_EQ(box.buttons, (std::vector<DialogButton>{{"Cancel", ButtonStyle::Secondary},
                                                   {"Save in home folder", ButtonStyle::Primary}}));
  const fs::path target = d.home_target;
  answer(1);
  auto wav = read_wav_file(target.string());
  ASSERT_TRUE(wav.ok());
  EXPECT_EQ(wav->audio.channels.at(0).size(), 1000u);
  EXPECT_FALSE(app.modified);
  EXPECT_TRUE(app.close_after_save) << "as the save that was asked for would have";
  open_file(app, target.string());
  EXPECT_EQ(app.doc->markers.size(), 1u) << "the marker was saved with it";
}

// A sample path adds a middle button that replaces that file. Cancel leaves the 10-sample file and
// the modified flag alone, while Replace writes the 1,000 loaded samples over it.
TEST_F(SaveWithoutChooserTest, ASampleFromAFileCanReplaceItOrBeCancelled) {
  const std::string own = write_fixture("tone.wav", std::vector<float>(10, 0.5f));
  app.sample_path = fs::path(own);
  save_sample_as(app, dialogs, false, false);
  EXPECT_EQ(save_without_chooser_box(offer()).buttons,
            (std::vector<DialogButton>{{"Cancel", ButtonStyle::Secondary},
                                       {"Replace tone.wav", ButtonStyle::Secondary},
                                       {"Save in home folder", ButtonStyle::Primary}}));
  answer(0);
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(read_wav_file(own)->audio.channels.at(0).size(), 10u);

  dialogs.fail_next = "GTK cannot start here (no display it can reach)";
  save_sample_as(app, dialogs, false, false);
  answer(1);
  EXPECT_EQ(read_wav_file(own)->audio.channels.at(0).size(), 1000u);
  EXPECT_FALSE(app.modified);
}

// The project's target sits in a folder of its own inside home, and saving there sets project_path
// to it.
TEST_F(SaveWithoutChooserTest, AProjectIsSavedIntoAFolderOfItsOwn) {
  save_project_dialog(app, dialogs, false);
  const fs::path target = offer().home_target;
  EXPECT_EQ(target.parent_path().parent_path(), fs::path(dir.path()));
  EXPECT_EQ(target.extension(), ".korvane");
  answer(1);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(app.project_path, target);
  EXPECT_FALSE(app.modified);
}

// The failed open raises no dialog by itself. report_file_dialog_failure turns the stored failure
// into one error box and clears it, so a second call shows nothing.
TEST_F(SaveWithoutChooserTest, AnOpenThatFindsNoChooserSaysWhy) {
  app.file_dialogs = std::make_unique<test::FakeFileDialogs>();
  static_cast<test::FakeFileDialogs&>(*app.file_dialogs).fail_next = "The module m belongs to Korvane 1.11.0";
  load_sample_dialog(app, *app.file_dialogs);
  EXPECT_FALSE(app.dialog);
  report_file_dialog_failure(app);
  ASSERT_TRUE(app.dialog);
  const auto* e = std::get_if<Dialog::Error>(&app.dialog->kind);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message, "Could not show the file chooser: The module m belongs to Korvane 1.11.0");
  app.dialog.reset();
  report_file_dialog_failure(app);
  EXPECT_FALSE(app.dialog) << "said once";
}

// A taken name gets " (2)" added to its stem, a project's file is named after its folder, and a
// NaN clock gives the bare title with no date part.
TEST(GeneratedSavePlace, NumbersOnPastWhatIsThere) {
  test::TempDir dir;
  const fs::path first = generated_save_place(dir.path(), "tone", 1.8e9, false);
  test::write_bytes(first.string(), {1});
  const fs::path second = generated_save_place(dir.path(), "tone", 1.8e9, false);
  EXPECT_EQ(second.stem().string(), first.stem().string() + " (2)");
  const fs::path project = generated_save_place(dir.path(), "song", 1.8e9, true);
  EXPECT_EQ(project.parent_path().filename().string() + ".korvane", project.filename().string());
  EXPECT_EQ(generated_save_place(dir.path(), "x", std::nan(""), false), fs::path(dir.file("x.wav")));
}

}  // namespace
}  // namespace korvane

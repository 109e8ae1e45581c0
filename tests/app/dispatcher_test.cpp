/*
 * Drives the command dispatcher end to end through the command fixture. run() hands it a Command
 * or CommandKind, and each test then reads the document, selection, clipboard, undo stacks, status
 * text, dialogs and what the fake GUI recorded. The cases cover the edit cycle with undo and redo,
 * and refusals that must leave every piece of state as it was. They also cover tempo taken from
 * file names, opening side files and projects, packaging projects, and the questions asked before
 * closing, starting anew, exporting or deleting a take. View, snap and rename commands close the
 * file.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include <filesystem>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "command_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using K = CommandKind;

using Dispatcher = CommandTest;

// Copies samples from a up to b, end excluded, for comparing with clipboard or document contents.
std::vector<float> slice_of(const std::vector<float>& v, size_t a, size_t b) {
  return std::vector<float>(v.begin() + static_cast<ptrdiff_t>(a), v.begin() + static_cast<ptrdiff_t>(b));
}

// Opening into an empty window adds no undo step. With smoothing off, Cut removes exactly samples
// 100 to 300, leaves a caret at 100 and puts text on the system clipboard beside the audio.
// Pasting at that caret restores the original samples and selects the pasted span. Undo and Redo
// restore the selection too, and at either end they report that there is nothing left.
TEST_F(Dispatcher, OpenSelectCutPasteUndoRedo) {
  const auto samples = counting(1000);
  run(Command::open_file(write_fixture("take.wav", samples)));
  ASSERT_EQ(app.doc->length(), 1000u);
  EXPECT_EQ(app.status_text, "Loaded take.wav");
  EXPECT_TRUE(app.undo_stack.empty());  // the window was empty before
  run(K::ToggleSmoothEditing);          // exact samples, no seam smoothing
  ASSERT_FALSE(app.smooth);

  app.selection = SampleRange{100, 300};
  run(K::Cut);
  EXPECT_EQ(gui.clipboard_texts, std::vector<std::string>{"Korvane audio"});
  ASSERT_TRUE(app.clipboard);
  EXPECT_EQ((*app.clipboard)[0], slice_of(samples, 100, 300));
  EXPECT_EQ(app.doc->length(), 800u);
  EXPECT_EQ(app.doc->channels[0][100], samples[300]);
  EXPECT_EQ(app.selection, (SampleRange{100, 100}));
  EXPECT_EQ(app.undo_stack.back().label, "Cut");

  run(K::PasteInsert);  // at the cursor the cut left
  EXPECT_EQ(app.doc->channels[0], samples);
  EXPECT_EQ(app.selection, (SampleRange{100, 300}));
  EXPECT_EQ(app.undo_stack.back().label, "Paste insert");
  EXPECT_EQ(app.undo_stack.size(), 2u);

  run(K::Undo);
  EXPECT_EQ(app.status_text, "Undid Paste insert");
  EXPECT_EQ(app.doc->length(), 800u);
  EXPECT_EQ(app.selection, (SampleRange{100, 100}));
  run(K::Redo);
  EXPECT_EQ(app.status_text, "Redid Paste insert");
  EXPECT_EQ(app.doc->channels[0], samples);
  run(K::Undo);
  run(K::Undo);
  EXPECT_EQ(app.status_text, "Undid Cut");
  EXPECT_EQ(app.doc->channels[0], samples);
  EXPECT_EQ(app.selection, (SampleRange{100, 300}));
  run(K::Undo);
  EXPECT_EQ(app.status_text, "Nothing to undo");
  run(K::Redo);
  run(K::Redo);
  run(K::Redo);
  EXPECT_EQ(app.status_text, "Nothing to redo");
  // The engine points at the same document the window holds.
  EXPECT_EQ(engine_document(app.shared()), app.doc);
  // The count matches the twelve run calls above, including the ones that found nothing to undo or
  // redo.
  EXPECT_EQ(gui.redraws, 12);  // every command asks for one
}

// Each command is run without what it needs, such as a usable selection, a clipboard, a loop or
// markers, and must set only its status text. An empty range counts as no selection.
TEST_F(Dispatcher, RefusalsSaySoAndChangeNothing) {
  load(1, 1000, 0.5f);
  struct Case {
    Selection sel;
    CommandKind kind;
    const char* status;
  } cases[] = {
      {SampleRange{10, 10}, K::Copy, "Make a selection first"},
      {std::nullopt, K::Cut, "Make a selection first"},
      {SampleRange{5, 5}, K::Trim, "Make a selection first"},
      {std::nullopt, K::InsertSilence, "Make a selection first"},
      {std::nullopt, K::AddLoop, "Make a selection first"},
      {SampleRange{0, 10}, K::PasteInsert, "Clipboard is empty"},
      {std::nullopt, K::PasteMix, "Clipboard is empty"},
      {std::nullopt, K::DeleteAfterLoop, "Set a loop first"},
      {std::nullopt, K::MonoFormat, "Left and right channels differ"},
      {std::nullopt, K::ExportRegionWav, "Select a region first"},
      {std::nullopt, K::ExportRegions, "Add markers or regions first"},
      {std::nullopt, K::DeleteAtCursor, "Select a marker or region to delete"},
  };
  for (const auto& c : cases) {
    app.selection = c.sel;
    app.status_text.clear();
    run(c.kind);
    EXPECT_EQ(app.status_text, c.status) << command_name(c.kind);
    EXPECT_EQ(app.selection, c.sel) << command_name(c.kind);
    EXPECT_FALSE(app.clipboard);
    EXPECT_TRUE(app.undo_stack.empty());
  }
  EXPECT_TRUE(gui.clipboard_texts.empty());
}

// While triggered is set, Cut and Paste are refused without touching the clipboard, the selection
// or the length.
TEST_F(Dispatcher, ARefusedCutOrPasteLeavesClipboardAndSelection) {
  load(1, 1000, 0.25f);
  app.clipboard = ChannelBuffers{{1, 2, 3}};
  app.triggered = true;  // the recorder captures: edits are refused
  app.selection = SampleRange{100, 200};
  run(K::Cut);
  EXPECT_EQ(*app.clipboard, (ChannelBuffers{{1, 2, 3}}));
  EXPECT_EQ(app.selection, (SampleRange{100, 200}));
  EXPECT_TRUE(gui.clipboard_texts.empty());
  app.selection = SampleRange{400, 400};
  run(K::PasteInsert);
  EXPECT_EQ(app.selection, (SampleRange{400, 400}));
  EXPECT_EQ(app.doc->length(), 1000u);

  // A paste that runs selects what it pasted, within the audio.
  app.triggered = false;
  app.smooth = false;
  app.selection.reset();
  // With no selection the paste goes at the play position, truncated to 998. Replacing the last
  // two samples with three grows the audio to 1,001 and selects samples 998 to 1,001.
  app.shared().position = 998.9;
  run(K::PasteReplace);
  EXPECT_EQ(app.selection, (SampleRange{998, 1001}));
  EXPECT_EQ(app.doc->length(), 1001u);
  EXPECT_EQ(app.doc->channels[0][998], 1.0f);
  // A play position past the end still gives a selection that ends within the audio.
  app.shared().position = 5000;  // past the end
  app.selection.reset();
  run(K::PasteInsert);
  ASSERT_TRUE(app.selection);
  EXPECT_LE(app.selection->end, app.doc->length());
}

// A number just before "bpm" is read as tempo, with spaces allowed between the two. A number out
// of range, such as 5, 10, 19 or 1200, is passed over, and a later one in range (140) is used
// instead. "bp" alone gives nothing.
TEST_F(Dispatcher, TempoFromTheFileName) {
  run(Command::open_file(write_fixture("Loop 128 BPM.wav", counting(100))));
  EXPECT_EQ(app.bpm, 128.0f);
  EXPECT_EQ(app.status_text, "Loaded Loop 128 BPM.wav (tempo set to 128 BPM from the file name)");
  run(Command::open_file(write_fixture("Beat 1200bpm.wav", counting(100))));
  EXPECT_EQ(app.bpm, 128.0f);  // four digits: kept
  EXPECT_EQ(app.status_text, "Loaded Beat 1200bpm.wav");
  EXPECT_EQ(app.undo_stack.back().label, "Load sample");

  struct Case {
    const char* title;
    std::optional<double> bpm;
  } cases[] = {{"take 5 bpm", std::nullopt},
               {"kick 10 bpm 140bpm", 140.0},
               {"loop 128   bpm", 128.0},
               {"beat 1200bpm", std::nullopt},
               {"19bpm", std::nullopt},
               {"track 07 - 95bpm", 95.0},
               {"99 bp", std::nullopt}};
  for (const auto& c : cases) {
    auto t = tempo_from_file_name(c.title);
    EXPECT_EQ(t ? std::optional<double>(t->value) : std::nullopt, c.bpm) << c.title;
  }
}

// Song.KOR finds Song.WAV, and Other.kor looks for Other.wav. When that file is missing, an error
// box names the path and the loaded audio stays.
TEST_F(Dispatcher, SideFileExtensionOpensTheAudioBesideIt) {
  write_fixture("Song.WAV", counting(50));
  open_file(app, dir.file("Song.KOR"));
  EXPECT_EQ(app.doc->length(), 50u);
  open_file(app, dir.file("Other.kor"));
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message,
            "Could not find Other.wav next to " + dir.file("Other.kor"));
  EXPECT_EQ(app.doc->length(), 50u);
  // Something there that is no file of audio is named for what it is.
  app.dialog.reset();
  // A named pipe in the audio's place makes the error say that it is not a regular file.
  ASSERT_EQ(::mkfifo(dir.file("Pipe.wav").c_str(), 0600), 0);
  open_file(app, dir.file("Pipe.kor"));
  ASSERT_TRUE(app.dialog);
  const std::string& message = std::get<Dialog::Error>(app.dialog->kind).message;
  EXPECT_NE(message.find("Not a regular file"), std::string::npos) << message;
  EXPECT_EQ(app.doc->length(), 50u);
}

// Picking S.korvane writes S/S.korvane, inside a folder named after the file. Saving to the same
// name again while project_path points there does not ask. Without a project path, the existing
// folder brings a Confirm that carries the save command with the current work serial. Picking the
// file inside the folder targets that same file instead of nesting another folder.
TEST_F(Dispatcher, PackageProjectAsMakesAFolderOfItsOwn) {
  run(Command::open_file(write_fixture("take.wav", counting(500))));
  gui.dialogs.answers.push_back(fs::path(dir.file("S.korvane")));
  run(K::PackageProjectAs);
  ASSERT_EQ(gui.dialogs.save_requests.size(), 1u);
  EXPECT_EQ(gui.dialogs.save_requests[0].proposed_name, "take.korvane");
  EXPECT_TRUE(fs::is_regular_file(dir.file("S/S.korvane")));
  EXPECT_EQ(app.project_path, fs::path(dir.file("S/S.korvane")));
  EXPECT_FALSE(app.dialog);

  // Saving its own project again does not ask; another window's does.
  gui.dialogs.answers.push_back(fs::path(dir.file("S.korvane")));
  run(K::PackageProjectAs);
  EXPECT_FALSE(app.dialog);
  // The second chooser starts in the folder that holds the project folder.
  EXPECT_EQ(gui.dialogs.save_requests[1].start_folder, fs::path(dir.path()));
  app.project_path.reset();
  gui.dialogs.answers.push_back(fs::path(dir.file("S.korvane")));
  run(K::PackageProjectAs);
  ASSERT_TRUE(app.dialog);
  const auto& confirm = std::get<Dialog::Confirm>(app.dialog->kind);
  EXPECT_EQ(confirm.question, "A project called \"S\" is already here. Replace it and the audio files of its takes?");
  EXPECT_EQ(confirm.command, Command::save_project_to(dir.file("S/S.korvane"), false, app.work_serial));
  // Picking the file inside a project's folder saves there: asking first
  // when it is not the window's own, at once when it is.
  app.dialog.reset();
  gui.dialogs.answers.push_back(fs::path(dir.file("S/S.korvane")));
  run(K::PackageProjectAs);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Confirm>(app.dialog->kind).command,
            Command::save_project_to(dir.file("S/S.korvane"), false, app.work_serial));
  app.dialog.reset();
  app.project_path = dir.file("S/S.korvane");
  gui.dialogs.answers.push_back(fs::path(dir.file("S/S.korvane")));
  run(K::PackageProjectAs);
  EXPECT_FALSE(app.dialog);
  EXPECT_FALSE(fs::exists(dir.file("S/S/S.korvane")));
}

// A stored tempo comes back exactly, even 1000 or 12.3456, while 0, negative and NaN tempos load
// as 120. Setting 77 between save and open shows that the value comes from the file.
TEST_F(Dispatcher, AStoredProjectTempoIsKeptUnlessItIsNoTempo) {
  const struct {
    float stored, opened;
  } cases[] = {{1000.0f, 1000.0f}, {12.3456f, 12.3456f}, {0.0f, 120.0f}, {-5.0f, 120.0f}, {NAN, 120.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    load(1, 100, 0.5f);
    app.bpm = c.stored;
    save_project(app, dir.file("P/P.korvane"), false);
    app.bpm = 77.0f;
    run(Command::open_file(dir.file("P/P.korvane")));
    EXPECT_EQ(app.bpm, c.opened);
    EXPECT_EQ(app.status_text, "Loaded project P.korvane");
    EXPECT_EQ(app.project_path, fs::path(dir.file("P/P.korvane")));
  }
}

// An empty document closes at once even when modified. Ten samples of modified audio bring the
// SaveBeforeQuit question instead, and so does an added take while the document itself is
// unmodified.
TEST_F(Dispatcher, ClosingWithUnsavedAudioAsksFirst) {
  load(1, 0);
  app.modified = true;  // modified but empty: closes at once
  run(K::CloseWindow);
  EXPECT_EQ(gui.closes, 1);
  EXPECT_TRUE(app.close_allowed);

  app.close_allowed = false;
  load(1, 10, 0.5f);
  app.modified = true;
  run(K::CloseWindow);
  EXPECT_EQ(gui.closes, 1);
  EXPECT_FALSE(app.close_allowed);
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::SaveBeforeQuit>(app.dialog->kind));

  // A modified take with audio counts too.
  app.dialog.reset();
  app.modified = false;
  app.takes.push_back(kept_take(app.doc, 2, true));
  run(K::CloseWindow);
  EXPECT_TRUE(app.dialog);
}

// The question mentions the takes when they would be lost too. DiscardAndNew clears the takes and
// the document, titles it "Recording 01", sets a 220,500-sample view and hands the new document to
// the engine.
TEST_F(Dispatcher, NewAsksOnlyWhenAudioWouldBeLost) {
  load(1, 10, 0.5f);
  app.modified = true;
  run(K::New);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Confirm>(app.dialog->kind).question, "Discard the current sample?");
  EXPECT_EQ(std::get<Dialog::Confirm>(app.dialog->kind).command, Command(K::New));
  app.modified = false;
  app.takes.push_back(kept_take(app.doc, 2, true));
  run(K::New);
  EXPECT_EQ(std::get<Dialog::Confirm>(app.dialog->kind).question, "Discard the current sample and its takes?");
  run(K::DiscardAndNew);
  EXPECT_TRUE(app.takes.empty());
  EXPECT_EQ(app.doc->length(), 0u);
  EXPECT_EQ(app.doc->title, "Recording 01");
  EXPECT_EQ(app.view_len, 220'500.0);
  EXPECT_EQ(engine_document(app.shared()), app.doc);
}

// The proposed name is the region's trimmed name with .wav. The file written keeps the picked
// stem, but its extension is always .wav. A second export to a bare "kick" becomes kick.wav, which
// is already there, so a ReplaceExport question is raised and the file keeps its old size.
TEST_F(Dispatcher, ExportRegionAsksBeforeReplacingTheRewrittenName) {
  SampleDoc& d = load(1, 1000, 0.5f);
  d.markers.push_back(region_marker(100, 300, "  Kick  "));
  app.selection = SampleRange{100, 300};
  gui.dialogs.answers.push_back(fs::path(dir.file("kick.mp3")));
  run(K::ExportRegionWav);
  EXPECT_EQ(gui.dialogs.save_requests.back().proposed_name, "Kick.wav");
  EXPECT_EQ(app.status_text, "Exported kick.wav");
  EXPECT_TRUE(fs::exists(dir.file("kick.wav")));
  EXPECT_FALSE(fs::exists(dir.file("kick.mp3")));
  const auto size = fs::file_size(dir.file("kick.wav"));

  app.selection = SampleRange{0, 900};
  gui.dialogs.answers.push_back(fs::path(dir.file("kick")));
  run(K::ExportRegionWav);
  EXPECT_EQ(gui.dialogs.save_requests.back().proposed_name, "Recording 01 selection.wav");
  ASSERT_TRUE(app.dialog);
  const auto& ask = std::get<Dialog::ReplaceExport>(app.dialog->kind);
  EXPECT_EQ(ask.question, "A file called \"kick.wav\" is already here. Replace it?");
  EXPECT_EQ(ask.path, fs::path(dir.file("kick.wav")));
  EXPECT_EQ(fs::file_size(dir.file("kick.wav")), size);
}

// With a take row selected, Delete asks about that take instead of cutting the selection, and the
// audio stays 100 samples long.
TEST_F(Dispatcher, DeleteWithATakeRowSelectedAsksAboutTheTake) {
  load(1, 100, 0.5f);
  app.takes.push_back(kept_take(app.doc, 3, false));
  app.takes.push_back(kept_take(app.doc, 5, false));
  app.take_row_selected = true;
  app.take_row_number = 5;
  app.selection = SampleRange{0, 50};
  run(K::Delete);
  ASSERT_TRUE(app.dialog);
  // The question holds the take's number, not its place in the list.
  EXPECT_EQ(std::get<Dialog::Confirm>(app.dialog->kind).command, Command::with_index(K::DeleteTake, 5));
  EXPECT_EQ(app.doc->length(), 100u);
}

// Each region gets a 96-sample ramp at each end at 48 kHz, so the sample 48 in is 0.5 and the
// sample 96 in is 1.0. A one-sample region is zeroed. A region past the shorter channel's end
// leaves that channel's samples alone.
TEST_F(Dispatcher, DeclickRampsAtEverySlice) {
  SampleDoc& d = load(ChannelBuffers{std::vector<float>(1000, 1.0f), std::vector<float>(500, 1.0f)}, 48'000);
  d.markers.push_back(region_marker(10, 11));      // one sample: multiplied by 0
  d.markers.push_back(region_marker(600, 1000));  // past the short channel's end
  run(K::PerfectAllRegions);
  EXPECT_EQ(app.undo_stack.back().label, "Declick regions");
  EXPECT_EQ(app.doc->channels[0][10], 0.0f);
  EXPECT_EQ(app.doc->channels[0][600], 0.0f);
  EXPECT_EQ(app.doc->channels[0][999], 0.0f);
  EXPECT_EQ(app.doc->channels[0][600 + 48], 0.5f);  // 96 samples of ramp
  EXPECT_EQ(app.doc->channels[0][600 + 96], 1.0f);
  EXPECT_EQ(app.doc->channels[1][499], 1.0f);
  EXPECT_TRUE(app.modified);
}

// LossyNormalize records itself as "Normalize". UndoTo 5 with only three steps leaves the stack as
// it is, while UndoTo 1 undoes back to one step and moves two onto the redo stack.
TEST_F(Dispatcher, LossyNormalizeIsNormalizeAndUndoToKeepsN) {
  load(1, 100, 0.25f);
  run(K::LossyNormalize);
  EXPECT_EQ(app.doc->channels[0][0], 1.0f);
  EXPECT_EQ(app.undo_stack.back().label, "Normalize");
  run(K::Reverse);
  run(K::FadeIn);
  run(Command::with_index(K::UndoTo, 5));
  EXPECT_EQ(app.undo_stack.size(), 3u);
  run(Command::with_index(K::UndoTo, 1));
  EXPECT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.redo_stack.size(), 2u);
}

// Zooming on a selection edge centres a 16-sample view on it (200 gives 192 to 208) and never
// starts the view before 0. Select Before and Select After extend from the caret to either end.
// Toggling snap option 1 turns grid off and that option on, and a second toggle turns it off.
// Picking the same display twice goes back to Waveform. Quick rename refuses when there are no
// markers; otherwise it opens a quick walk with the first name ready to edit.
TEST_F(Dispatcher, ViewAndSelectionCommands) {
  load(1, 10'000);
  app.selection = SampleRange{100, 200};
  run(K::ZoomOnSelectionLeft);
  EXPECT_EQ(app.view_start, 192.0);
  EXPECT_EQ(app.view_len, 16.0);
  app.selection = SampleRange{3, 50};
  run(K::ZoomOnSelectionRight);
  EXPECT_EQ(app.view_start, 0.0);
  app.selection = SampleRange{1000, 1000};
  run(K::SelectBefore);
  EXPECT_EQ(app.selection, (SampleRange{0, 1000}));
  run(K::SelectAfter);
  EXPECT_EQ(app.selection, (SampleRange{1000, 10'000}));
  app.snap.grid = true;
  run(Command::with_option(K::ToggleSnap, 1));
  EXPECT_EQ(app.snap, (Snap{false, true, false, false, false}));
  run(Command::with_option(K::ToggleSnap, 1));
  EXPECT_EQ(app.snap, Snap{});
  run(Command::with_option(K::SetDisplay, 1));
  run(Command::with_option(K::SetDisplay, 1));
  EXPECT_EQ(app.display, DisplayMode::Waveform);
  run(Command::with_option(K::ToggleSpectrumOption, 7));
  EXPECT_TRUE(app.draft);
  run(K::ToggleAlwaysOnTop);
  EXPECT_EQ(gui.always_on_top, std::vector<bool>{true});
  run(K::QuickRenameAll);
  EXPECT_EQ(app.status_text, "No markers or regions to rename");
  app.doc->markers.push_back(region_marker(0, 100, "Hat"));
  run(K::QuickRenameAll);
  EXPECT_TRUE(std::get<Dialog::RenameAll>(app.dialog->kind).quick);
  EXPECT_EQ(app.edit_text, "Hat");
}

}  // namespace
}  // namespace korvane

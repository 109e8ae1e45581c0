#include "app/commands/take_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_update.h"
#include "app/dispatcher.h"
#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "command_fixture.h"
#include "platform/fake_shell.h"
#include "recorder_fixture.h"
#include "takes/shared_markers.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct TakesTest : RecorderTest {
  test::ConfigHome config;
  test::TempDir dir;
  FakeCommandGui gui;

  void run(const Command& c) { dispatch_command(app, c, gui); }

  // Takes 1 and 2 kept, take 3 on the timeline; take n holds n × 100
  // samples of value n.
  void three_takes() {
    for (uint32_t n = 1; n <= 3; ++n) {
      if (n > 1) new_take(app);
      load(1, n * 100, static_cast<float>(n));
      app.modified = true;
    }
  }
  std::vector<uint32_t> kept_numbers() const {
    std::vector<uint32_t> out;
    for (const Take& t : app.takes) out.push_back(t.number);
    return out;
  }
};

TEST_F(TakesTest, NewTakeKeepsTheTimelineWithItsHistory) {
  new_take(app);
  EXPECT_EQ(app.status_text, "Record or load something first, then start a new take");
  EXPECT_EQ(app.take_counter, 1u);

  load(2, 1000, 0.5f);
  app.doc->markers.push_back(plain_marker(10));
  app.doc->markers.push_back(region_marker(20, 30));
  app.undo_stack.push_back(UndoEntry{"Cut", app.doc, {}});
  app.modified = true;
  new_take(app);
  ASSERT_EQ(app.takes.size(), 1u);
  const Take& kept = app.takes[0];
  EXPECT_EQ(kept.number, 1u);
  EXPECT_TRUE(kept.modified);
  EXPECT_EQ(kept.undo.size(), 1u);
  EXPECT_EQ(kept.overview.size(), 1024u);
  EXPECT_TRUE(app.undo_stack.empty());
  EXPECT_EQ(app.shared_markers.size(), 1u);  // the plain marker only
  EXPECT_EQ(app.current_take, 2u);
  EXPECT_EQ(app.doc->title, "Recording 02");
  EXPECT_EQ(app.doc->length(), 0u);
  EXPECT_FALSE(app.modified);
  EXPECT_TRUE(app.show_takes);
  EXPECT_EQ(app.status_text,
            "Take 2: the earlier takes are in the panel on the right. Double-click one to load it");
}

TEST_F(TakesTest, NewTakeWhileRecordingGoesOnIntoTheNextTake) {
  input(1, 44100);
  start_recording(app);
  feed_level(441, 0.5f);
  new_take(app);
  EXPECT_TRUE(app.recording);
  ASSERT_EQ(app.takes.size(), 1u);
  EXPECT_EQ(app.takes[0].doc->length(), 441u);
  EXPECT_EQ(app.doc->title, "Recording 02");
  EXPECT_EQ(app.doc->length(), 0u);
  feed_level(100, 0.25f);
  stop_recording(app);
  EXPECT_EQ(app.doc->length(), 100u);
}

TEST_F(TakesTest, LoadingATakeSwapsItWithTheTimeline) {
  three_takes();
  app.play_along = {1, 2};
  app.shared().position = 150.0;
  run(Command::with_index(CommandKind::LoadTake, 0));
  EXPECT_EQ(app.current_take, 1u);
  EXPECT_EQ(kept_numbers(), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(app.doc->channels[0][0], 1.0f);
  EXPECT_EQ(app.play_along, std::vector<uint32_t>{2});  // heard along no more
  EXPECT_EQ(app.shared().position.load(), 100.0);       // clamped to its length
  EXPECT_EQ(app.status_text, "Loaded take 1");
  run(Command::with_index(CommandKind::DeleteTake, 2));  // by number
  EXPECT_EQ(kept_numbers(), std::vector<uint32_t>{3});
  EXPECT_TRUE(app.play_along.empty());
  EXPECT_EQ(app.status_text, "Deleted take 2");
}

TEST_F(TakesTest, SharedMarkersKeepTheirTimeAcrossRates) {
  load(1, 96'000, 0.5f, 48'000);
  new_take(app);
  load(1, 88'200, 0.5f, 44'100);
  new_take(app);
  load(1, 30'000, 0.5f, 44'100);  // shorter than one second
  // Load take 1 (48 kHz) and mark one second.
  switch_to_take(app, 0);
  app.doc->markers.push_back(plain_marker(48'000));
  sync_shared_markers(app);
  switch_to_take(app, 0);  // take 2, 44.1 kHz
  ASSERT_EQ(app.doc->markers.size(), 1u);
  EXPECT_EQ(app.doc->markers[0].pos, 44'100u);
  switch_to_take(app, 1);  // take 3: the marker lies past its end
  EXPECT_TRUE(app.doc->markers.empty());
}

// With takes, the frame's marker sync never moves the list under a selected
// region: a list that holds its entries already keeps its own order, and a
// list that changes keeps the selection on the same region. Once settled,
// frames leave the document alone until it changes.
TEST_F(TakesTest, ASelectedRegionStaysSelectedAcrossTheSharedMarkerSync) {
  FakeShell shell;
  struct Case {
    const char* what;
    std::vector<Marker> markers;
    uint64_t selected;
    std::vector<uint64_t> want_positions;
    uint64_t want_selected;
  } cases[] = {
      // A plain marker added after the region, earlier in time.
      {"placed already", {region_marker(100, 200, "verse"), plain_marker(50)}, 0, {100, 50}, 0},
      // A plain marker at the end is not placed in a take: the list changes.
      {"one taken out", {region_marker(100, 200, "verse"), plain_marker(1000), plain_marker(50)}, 0, {50, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.takes.clear();
    load(1, 1000, 0.5f);
    new_take(app);
    load(1, 1000, 0.5f);
    app.doc->markers = c.markers;
    app.selected_item = c.selected;
    for (int i = 0; i < 3; ++i) app_update(app, shell);
    std::vector<uint64_t> positions;
    for (const Marker& m : app.doc->markers) positions.push_back(m.pos);
    EXPECT_EQ(positions, c.want_positions);
    ASSERT_EQ(app.selected_item, c.want_selected);
    EXPECT_EQ(app.doc->markers[*app.selected_item].name, "verse");

    const DocPtr settled = app.doc;
    const uint64_t revision = settled->revision;
    app_update(app, shell);
    EXPECT_EQ(app.doc, settled);
    EXPECT_EQ(app.doc->revision, revision);
    // An edit (a new document) is taken up by the next frame.
    auto edited = std::make_shared<SampleDoc>(*app.doc);
    edited->markers.push_back(plain_marker(300));
    edited->revision = next_revision();
    app.doc = edited;
    app_update(app, shell);
    ASSERT_FALSE(app.shared_markers.empty());
    EXPECT_EQ(app.shared_markers.back().pos, 300u);
  }
}

TEST_F(TakesTest, ExportNeverReplacesAndCountsTheHeadingRow) {
  load(1, 100, 0.5f);
  app.doc->title = "";
  new_take(app);
  for (int i = 0; i < 2; ++i) {
    gui.dialogs.answers.push_back(fs::path(dir.path()));
    run(Command{CommandKind::ExportTakes});
    EXPECT_EQ(app.status_text, "Exported 1 take");
  }
  EXPECT_EQ(gui.dialogs.folder_requests.back().title, "Export takes to folder");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"Untitled - Take 1 (2).wav", "Untitled - Take 1.wav"}));
}

TEST_F(TakesTest, FileDialogsWaitUntilTheRecordingEnds) {
  input(1, 44100);
  three_takes();
  start_recording(app);
  for (CommandKind k : {CommandKind::ExportTakes, CommandKind::LoadSample, CommandKind::SaveSampleAs}) {
    app.status_text.clear();
    run(Command{k});
    EXPECT_EQ(app.status_text, "Stop recording first");
  }
  EXPECT_TRUE(gui.dialogs.folder_requests.empty());
  EXPECT_TRUE(gui.dialogs.open_requests.empty());
  EXPECT_TRUE(gui.dialogs.save_requests.empty());
}

TEST_F(TakesTest, PlayAlongTakesReachTheEngine) {
  three_takes();
  app.play_along = {2, 1};
  publish_play_along_takes(app);
  PlayAlongListPtr list = try_take_play_along(app.shared());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], app.takes[0].doc);  // in take order
  EXPECT_FALSE(app.shared().play_takes_along);
  // Unchanged: the engine's list is left alone.
  publish_play_along_takes(app);
  EXPECT_EQ(try_take_play_along(app.shared()), list);
  input(1, 44100);
  start_recording(app);
  EXPECT_TRUE(app.shared().play_takes_along);
  stop_recording(app);
  publish_play_along_takes(app);
  EXPECT_FALSE(app.shared().play_takes_along);
}

TEST_F(TakesTest, AMarkerSetJustBeforeSavingSurvivesReopening) {
  three_takes();
  app.doc->markers.push_back(plain_marker(50));
  const std::string path = dir.file("song.korvane");
  save_project(app, path, false);
  ASSERT_FALSE(app.dialog) << error_text();
  open_project(app, path);
  FakeShell shell;
  app_update(app, shell);
  ASSERT_EQ(app.doc->markers.size(), 1u);
  EXPECT_EQ(app.doc->markers[0].pos, 50u);
  ASSERT_EQ(app.takes.size(), 2u);
  EXPECT_EQ(app.takes[0].overview.size(), 1024u);
}

// A project's take files change on disk only through its takes: audio
// opened over a reopened project leaves the project, so the next project
// save asks for a place, and the old project's files stay as they were.
TEST_F(TakesTest, AudioOpenedOverAProjectNeverReplacesItsTakeFiles) {
  load(1, 100, 0.25f);
  app.modified = true;
  new_take(app);
  load(1, 200, 0.5f);
  app.modified = true;
  const std::string path = dir.file("MySong/MySong.korvane");
  fs::create_directories(dir.file("MySong"));
  save_project(app, path, false);
  ASSERT_FALSE(app.dialog) << error_text();
  const fs::path audio = dir.file("MySong/Audio Files");
  std::vector<std::pair<fs::path, std::vector<uint8_t>>> before;
  for (const auto& f : fs::directory_iterator(audio)) before.emplace_back(f.path(), test::read_bytes(f.path()));
  ASSERT_EQ(before.size(), 2u);

  open_project(app, path);
  ASSERT_EQ(app.takes.size(), 1u);
  const std::string other = dir.file("long.wav");
  ASSERT_FALSE(write_wav(other, 44'100, ChannelBuffers{std::vector<float>(900, 0.75f)}, 32, true));
  run(Command::open_file(other));
  EXPECT_FALSE(app.dialog) << "nothing unsaved to ask about";
  EXPECT_EQ(app.doc->length(), 900u);
  EXPECT_TRUE(app.takes.empty());
  EXPECT_FALSE(app.project_path);

  run(Command(CommandKind::PackageProject));  // asks for a place: cancelled
  EXPECT_EQ(gui.dialogs.save_requests.size(), 1u);
  gui.dialogs.answers.push_back(fs::path(dir.file("Elsewhere.korvane")));
  run(Command(CommandKind::PackageProject));
  EXPECT_TRUE(fs::exists(dir.file("Elsewhere/Elsewhere.korvane")));
  for (const auto& [file, bytes] : before) EXPECT_EQ(test::read_bytes(file), bytes) << file;
  EXPECT_EQ(std::distance(fs::directory_iterator(audio), fs::directory_iterator{}), 2);

  // Undo brings the take's audio back; the old project's files stay as they were.
  run(Command(CommandKind::Undo));
  EXPECT_EQ(app.doc->length(), 200u);
  for (const auto& [file, bytes] : before) EXPECT_EQ(test::read_bytes(file), bytes) << file;
}

}  // namespace
}  // namespace korvane

#include "app/app_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "engine/renderer.h"
#include "window_fixture.h"
#include "project/project_test_support.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/test_audio_host.h"
#include "platform/gtk_file_dialogs.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A window on the fake shell.
struct Window : AppFixture {
  // No sound card: opening the idle input fails, as on a machine without one.
  Window() {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }
  FakeShell shell;
  void frame() { app_update(app, shell); }
};

struct FrameFixture : ::testing::Test, Window {};

TEST_F(FrameFixture, TitleIsSentOnlyWhenItChanges) {
  frame();
  frame();
  EXPECT_EQ(shell.logged("title"), std::vector<std::string>{"title Korvane \u2013 Recording 01"});
  app.doc->title = "";
  frame();
  app.doc->title = "tone";
  frame();
  frame();
  EXPECT_EQ(shell.logged("title"), (std::vector<std::string>{"title Korvane \u2013 Recording 01",
                                                             "title Korvane \u2013 Untitled",
                                                             "title Korvane \u2013 tone"}));
}

TEST_F(FrameFixture, MinimumSizeIsSentOnlyWhenItChanges) {
  frame();
  frame();
  app.toolbar_widths = {1100.0f, 1167.4f};  // rounds up to 1168
  frame();
  app.toolbar_widths = {1167.9f, 1000.0f};  // still 1168
  frame();
  app.toolbar_widths = {0.0f, 0.0f};
  frame();
  // The rows' widths are GUI points: at the window's zoom 1500 of them
  // take 1186.5 desktop points.
  shell.zoom_factor = kGuiZoom;
  app.toolbar_widths = {1500.0f, 0.0f};
  frame();
  EXPECT_EQ(shell.logged("min_size"), (std::vector<std::string>{"min_size 1167 345", "min_size 1168 345",
                                                                "min_size 1167 345", "min_size 1187 345"}));
}

TEST(RedrawSchedule, Table) {
  using K = Redraw::Kind;
  struct Case {
    RedrawInputs in;
    Redraw want;
  };
  const Case cases[] = {
      {{true, false, false, false}, {K::Now, 0ms}},
      {{true, false, true, true}, {K::After, 50ms}},
      {{false, true, false, false}, {K::Now, 0ms}},
      {{false, true, false, true}, {K::After, 50ms}},
      {{false, false, true, false}, {K::Check, 33ms}},
      {{false, false, true, true}, {K::Check, 33ms}},
      {{false, false, false, false}, {K::OnInput, 0ms}},
      {{false, false, false, true}, {K::OnInput, 0ms}},
      // An open in the background is stepped on a timer, an input open or not.
      {{false, false, true, false, true}, {K::After, 250ms}},
      {{false, false, false, false, true}, {K::After, 250ms}},
      {{false, true, true, false, true}, {K::Now, 0ms}},
  };
  for (const auto& c : cases) EXPECT_EQ(redraw_schedule(c.in), c.want);
}

TEST_F(FrameFixture, IdleWindowAsksForNoFrame) {
  frame();  // the first frame asks for the next, which does what waited for the first
  EXPECT_EQ(shell.logged("repaint"), std::vector<std::string>{"repaint"});
  shell.log.clear();
  frame();
  frame();
  EXPECT_TRUE(shell.logged("repaint").empty());
  app.shared().playing = true;
  frame();
  EXPECT_EQ(shell.logged("repaint"), std::vector<std::string>{"repaint"});
}

TEST_F(FrameFixture, AnOpenInputIsWatchedAndDrawnOnlyWhenAMeterWouldMove) {
  EngineShared& s = app.shared();
  EXPECT_FALSE(idle_frame_due(app));
  s.input_peaks[1] = 0.002f;  // shows as silence
  EXPECT_FALSE(idle_frame_due(app));
  s.input_peaks[1] = 0.01f;
  EXPECT_TRUE(idle_frame_due(app));
  EXPECT_EQ(s.input_peaks[1].load(), 0.01f);  // left for the frame
  s.input_peaks[1] = 0.0f;
  app.audio_answering = !app.audio_answering;
  EXPECT_TRUE(idle_frame_due(app));
  app.audio_answering = !app.audio_answering;
  // The frame asks for the watch, not for a frame.
  const auto host = std::make_shared<TestAudioHost>("System");
  host->add_device({.name = "Mic", .input = test_config(1, 48'000, SampleFormat::F32)});
  install_audio_hosts([host] { return host; }, [] { return AudioHostPtr(); });
  frame();
  shell.log.clear();
  frame();
  EXPECT_EQ(shell.logged("check_after"), std::vector<std::string>{"check_after 33"});
  EXPECT_TRUE(shell.logged("repaint").empty());
  host->stream(StreamDirection::Input)->fail();
  EXPECT_TRUE(idle_frame_due(app));
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
}

TEST_F(FrameFixture, ThemeIsAppliedOnceAndOnChange) {
  app.dark = true;
  frame();
  EXPECT_TRUE(file_dialogs_dark());  // the system's file chooser follows
  frame();
  app.dark = false;
  frame();
  EXPECT_FALSE(file_dialogs_dark());
  EXPECT_EQ(shell.logged("theme"), (std::vector<std::string>{"theme dark", "theme light"}));
  // Toggled twice in one frame: the theme is as it was, nothing is applied.
  app.commands = {CommandKind::ToggleTheme, CommandKind::ToggleTheme};
  frame();
  frame();
  EXPECT_FALSE(app.dark);
  EXPECT_EQ(shell.logged("theme").size(), 2u);
}

TEST_F(FrameFixture, PlacedWindowOffTheMonitorMovesOnce) {
  shell.zoom_factor = kGuiZoom;
  app.placed = true;
  frame();  // no facts yet: keeps waiting
  EXPECT_FALSE(app.position_checked);
  shell.window.outer_rect = Rect{1000, 600, 1167, 610};
  shell.window.monitor_size = Vec2{1920, 1080};
  frame();
  EXPECT_TRUE(app.position_checked);
  EXPECT_EQ(shell.logged("position"), std::vector<std::string>{"position 60 60"});
  EXPECT_EQ(app.window_pos, (Vec2{1000, 600}));
  frame();
  EXPECT_EQ(shell.logged("position").size(), 1u);
}

TEST_F(FrameFixture, WindowsInsideTheMonitorOrNotPlacedStay) {
  shell.window.outer_rect = Rect{1000, 600, 1167, 610};
  shell.window.monitor_size = Vec2{1920, 1080};
  frame();  // not placed: never moved
  EXPECT_TRUE(app.position_checked);
  Window placed;
  placed.app.placed = true;
  placed.shell.window.outer_rect = Rect{406, 265, 1167, 610};
  placed.shell.window.monitor_size = Vec2{1920, 1080};
  placed.frame();
  EXPECT_TRUE(shell.logged("position").empty());
  EXPECT_TRUE(placed.shell.logged("position").empty());
}

TEST_F(FrameFixture, CtrlWClosesWithoutUnsavedAudio) {
  shell.frame_events.push(KeyEvent{'w', 26, Modifiers{.ctrl = true}, true, false});
  frame();
  EXPECT_EQ(shell.logged("close"), std::vector<std::string>{"close"});
  EXPECT_TRUE(app.close_allowed);
  EXPECT_TRUE(shell.frame_events.entries()[0].consumed);
}

TEST_F(FrameFixture, UnsavedAudioAsksBeforeClosing) {
  load(1, 100);
  app.modified = true;
  shell.frame_events.push(CloseRequest{});
  frame();
  EXPECT_EQ(shell.logged("cancel_close"), std::vector<std::string>{"cancel_close"});
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::SaveBeforeQuit>(app.dialog->kind));
}

TEST_F(FrameFixture, PresenceFileFollowsTitleTempoAndPosition) {
  char tmpl[] = "/tmp/korvane-frame-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::filesystem::path dir(tmpl);
  app.link = LinkEndpoint::start(99, dir, {});
  ASSERT_TRUE(app.link);
  auto read = [&] {
    std::ifstream in(dir / "99");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  std::string port = std::to_string(app.link->port());
  shell.window.outer_rect = Rect{376, 235, 1167, 610};
  frame();
  EXPECT_EQ(read(), port + "\nRecording 01\n120\n376 235");
  shell.window.outer_rect = Rect{379, 238, 1167, 610};  // within 4 points: not rewritten
  frame();
  EXPECT_EQ(read(), port + "\nRecording 01\n120\n376 235");
  app.bpm = 97.5f;
  frame();
  EXPECT_EQ(read(), port + "\nRecording 01\n97.5\n379 238");
  app.link.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / "99"));
  std::filesystem::remove_all(dir);
}

TEST_F(FrameFixture, EngineSettingsAndMeters) {
  app.metronome = true;
  app.input_gain_db = -6.0f;
  app.beats_per_bar = 0;
  app.shared().click_preview = true;
  raise_peak(app.shared().input_peaks[0], 0.5f);
  frame();
  EXPECT_TRUE(app.shared().metronome);
  EXPECT_TRUE(app.shared().click_preview);  // the document has no audio
  EXPECT_FALSE(app.shared().tape_ramp);      // off with the metronome
  EXPECT_EQ(app.shared().beats_per_bar, 1u);
  EXPECT_NEAR(app.shared().input_gain, 0.501187f, 1e-5f);
  EXPECT_EQ(app.meter_level[0], 0.5f);
  frame();
  EXPECT_FLOAT_EQ(app.meter_level[0], 0.5f * 0.92f);
  app.input_gain_db = std::numeric_limits<float>::infinity();
  frame();
  EXPECT_EQ(app.shared().input_gain, 0.0f);
}

TEST_F(FrameFixture, MarkersAppearingShowRegions) {
  load(1, 1000);
  frame();
  EXPECT_FALSE(app.show_regions);
  app.doc->markers.push_back(Marker{});
  frame();
  EXPECT_TRUE(app.show_regions);
  app.show_regions = false;
  frame();
  EXPECT_FALSE(app.show_regions);  // only when they appear
}

TEST_F(FrameFixture, LatencyIsKeptPerDevicePair) {
  frame();
  const std::string first = app.latency_key;
  EXPECT_NE(first.find("|default|"), std::string::npos);
  EXPECT_EQ(app.latency_ms, 0.0f);
  app.latency_ms = 12.5f;
  frame();  // unchanged key: the current latency is stored under it
  EXPECT_EQ(app.latency_by_device.at(first), 12.5f);

  app.latency_by_device["JACK|mic|default|256"] = 7.0f;
  app.input_device = "mic";
  frame();  // new pair: its own latency (none stored → 0)
  EXPECT_NE(app.latency_key, first);
  EXPECT_EQ(app.latency_ms, 0.0f);
  app.input_device.reset();
  frame();
  EXPECT_EQ(app.latency_key, first);
  EXPECT_EQ(app.latency_ms, 12.5f);
}

TEST_F(FrameFixture, PreferencesAreSavedWhenTheirTextChanges) {
  test::ConfigHome home;
  const std::filesystem::path file = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "korvane/settings.json";
  app.last_prefs_text.clear();
  frame();
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, app.last_prefs_text);
  EXPECT_NE(text.find("\"tape_effect\""), std::string::npos);
}

TEST_F(FrameFixture, AFailedPreferencesWriteWaitsBeforeItIsTriedAgain) {
  test::ConfigHome home;
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "korvane";
  test::write_text(folder.string(), "a file where the folder belongs");
  app.last_prefs_text.clear();
  frame();  // fails
  std::filesystem::remove(folder);
  frame();
  clock->advance(kPrefsRetryPause - 1ms);
  frame();
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.json")) << "tried again within the pause";
  clock->advance(1ms);
  frame();
  EXPECT_TRUE(std::filesystem::exists(folder / "settings.json"));
}

// Preferences that cannot be written where they belong (a FIFO or a folder
// at the file's name): the frame goes on without waiting for a reader, the
// status says so once with the file's path, and the thing at the name stays.
// Retries come after a pause that doubles, and say nothing more.
TEST_F(FrameFixture, PreferencesThatCannotBeWrittenAreSaidOnce) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    test::ConfigHome home;
    const std::filesystem::path file =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "korvane" / "settings.json";
    std::filesystem::create_directories(file.parent_path());
    if (fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(file);
    }
    app.last_prefs_text.clear();
    app.prefs_retry_at.reset();
    app.prefs_retry_pause = {};
    app.status_text.clear();
    frame();
    EXPECT_TRUE(app.status_text.starts_with("Could not save the preferences to " + file.string() + ": "))
        << app.status_text;
    EXPECT_EQ(fifo ? std::filesystem::is_fifo(file) : std::filesystem::is_directory(file), true);
    for (const auto pause : {kPrefsRetryPause, 2 * kPrefsRetryPause}) {
      app.status_text.clear();
      clock->advance(pause - 1ms);
      frame();
      EXPECT_EQ(app.prefs_retry_pause, pause) << "tried again within the pause";
      clock->advance(1ms);
      frame();
      EXPECT_EQ(app.prefs_retry_pause, 2 * pause) << "not tried again after the pause";
      EXPECT_EQ(app.status_text, "") << "said again";
    }
    // Only files of its own beside it: every temporary was taken away.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) entries += e.path() == file ? 1 : 100;
    EXPECT_EQ(entries, 1u);
  }
}

TEST_F(FrameFixture, TheEnginesClickFollowsTheDocumentsTempoMarkers) {
  constexpr uint64_t kRate = 44100;
  load(2, 5 * kRate);
  app.doc->markers.push_back(tempo_marker(2 * kRate, 60.0f));
  app.metronome = true;
  frame();
  TempoMapPtr map = engine_tempo_map(app.shared());
  EXPECT_GT(map->segments.size(), 1u);
  frame();
  EXPECT_EQ(engine_tempo_map(app.shared()), map) << "handed over again without a change";

  // The clicks the output renders while the document plays, one frame at a time.
  EngineShared& sh = app.shared();
  sh.tape_ramp = false;
  sh.position = 0.0;
  sh.playing = true;
  RenderState st(static_cast<double>(kRate));
  std::vector<uint64_t> onsets;
  float out[2];
  for (uint64_t j = 0; j < 5 * kRate - 1; ++j) {
    out[0] = out[1] = 0.0f;
    render_output(sh, out, 2, 2, static_cast<double>(kRate), st);
    if (st.click_frame == 1) onsets.push_back(j);
  }
  const std::vector<uint64_t> expected = {0, 22050, 44100, 66150, 88200, 132300, 176400};
  EXPECT_EQ(onsets, expected);
}

TEST_F(FrameFixture, CommandsPushedDuringTheFrameAreCarriedOutAtItsEnd) {
  load(2, 1000, 0.5f);
  app.commands = {CommandKind::Cut, CommandKind::Normalize};
  frame();
  EXPECT_TRUE(app.commands.empty());
  EXPECT_EQ(app.status_text, "Make a selection first");  // Cut refused first
  ASSERT_FALSE(app.undo_stack.empty());
  EXPECT_EQ(app.undo_stack.back().label, "Normalize");  // then Normalize ran

  app.selection = SampleRange{0, 10};
  app.commands = {CommandKind::Copy};
  frame();
  EXPECT_EQ(shell.logged("clipboard"), std::vector<std::string>{"clipboard Korvane audio"});
}

// The audio callback only tries the engine's document slot and plays
// silence, without moving on, when it finds it busy: a window whose frames
// took that lock would shift playback by a buffer now and then. Frames that
// publish nothing must not touch it.
TEST_F(FrameFixture, FramesThatPublishNothingLeaveTheEnginesDocumentSlotAlone) {
  load(2, 48000, 0.5f);
  app.shared().playing = true;
  app.commands = {CommandKind::ZoomIn, CommandKind::SelectZoomed};
  frame();
  std::promise<void> locked, release;
  std::thread audio_side([&] {
    std::lock_guard hold(app.shared().doc.mutex());
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto frames = std::async(std::launch::async, [&] {
    app.commands = {CommandKind::ZoomOut};
    for (int i = 0; i < 5; ++i) frame();
  });
  EXPECT_EQ(frames.wait_for(5s), std::future_status::ready) << "a frame waited for the document slot";
  release.set_value();
  audio_side.join();
  frames.wait();
}

}  // namespace
}  // namespace korvane

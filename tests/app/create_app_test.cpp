/*
 * Tests of window creation: the order in which `create_app` calls its services, how what those
 * services return shapes the new window, and how `with_audio_started_early` and
 * `with_file_read_early` move opening the output or reading the first file onto other threads
 * ahead of creation. `LoggedServices` builds a `CreationServices` whose callbacks each append one
 * entry to a shared log, so a test can compare the whole log against the order it expects. Later
 * tests check the field values of a fresh `AppState` and how a placement is picked from link peers
 * and turned into a window description.
 */
#include "app/create_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "app/app_update.h"
#include "app/commands/open_job.h"
#include "app/early_start.h"
#include "app/window_placement.h"
#include "io/io_test_support.h"
#include "io/wav_writer.h"
#include "platform/fake_shell.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

// Services that log their calls in order, with what they saw.
struct LoggedServices {
  // One entry per service call, in call order; tests compare the whole vector, so both an extra
  // call and a reordered call fail.
  std::vector<std::string> log;
  // Shared with the test, so it can advance the clock before creation and then expect time fields
  // to equal `now()`.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // Copied into the engine by `open_output`; when set, creation is expected to show it on the
  // status line.
  std::optional<std::string> output_error;
  bool link_fails = false;

  CreationServices make() {
    CreationServices s;
    s.clock = clock;
    s.pid = 4242;
    // Logs first, then stores the configured error, so the error is in place by the time creation
    // reads `e.output_error`.
    s.open_output = [this](AudioEngine& e) {
      log.push_back("output");
      e.output_error = output_error;
    };
    s.input_device_names = [this] {
      log.push_back("input names");
      return std::vector<std::string>{"Mic"};
    };
    s.recent_files = [this] {
      log.push_back("recent");
      // Twelve entries, while `StepsInOrder` expects the window to keep ten of them.
      return std::vector<std::string>(12, "/x.wav");
    };
    s.start_link = [this](uint32_t pid, std::function<void()>) -> std::unique_ptr<LinkEndpoint> {
      // The pid is in the entry, so "link 4242" in the log shows `start_link` got the pid set
      // above.
      log.push_back("link " + std::to_string(pid));
      if (link_fails) return nullptr;
      return LinkEndpoint::start(pid, std::nullopt, {});
    };
    s.load_prefs = [this](AppState& app) {
      // The defaults are in place, and the engine still has its own copy.
      log.push_back("prefs smooth=" + std::to_string(app.smooth) +
                    " engine_has_doc=" + std::to_string(engine_document(app.shared()) == app.doc));
      // Both values are changed so tests can see that what preferences set survives the rest of
      // creation.
      app.smooth = false;
      app.doc->title = "From prefs";
    };
    // Only logs and loads nothing, so the window keeps the document preferences left it.
    s.open_file = [this](AppState& app, const std::string& path) {
      log.push_back("open " + path + " engine_has_doc=" + std::to_string(engine_document(app.shared()) == app.doc));
    };
    return s;
  }
};

TEST(CreateApp, StepsInOrder) {
  FakeShell shell;
  LoggedServices services;
  // Two file arguments, one with a space in its path; the expected log has a single "open" entry,
  // for the first path only.
  auto app = create_app(shell, {}, {"korvane", "/a b/tone.wav", "/second.wav"}, services.make());
  ASSERT_TRUE(app);
  EXPECT_EQ(shell.log, (std::vector<std::string>{"fonts", "zoom 0.791"}));
  EXPECT_EQ(services.log, (std::vector<std::string>{"output", "input names", "recent", "link 4242",
                                                    "prefs smooth=1 engine_has_doc=0",
                                                    "open /a b/tone.wav engine_has_doc=1"}));
  // What the preferences set stays, and the engine plays the window's document.
  EXPECT_FALSE(app->smooth);
  EXPECT_EQ(engine_document(app->shared())->title, "From prefs");
  EXPECT_EQ(app->input_device_names, std::vector<std::string>{"Mic"});
  EXPECT_EQ(app->recent_files.size(), 10u);
  EXPECT_TRUE(app->link);
  EXPECT_TRUE(app->status_text.empty());
}

TEST(CreateApp, WithoutArgumentsNothingIsOpened) {
  FakeShell shell;
  LoggedServices services;
  auto app = create_app(shell, {}, {"korvane"}, services.make());
  EXPECT_EQ(services.log.back().rfind("prefs", 0), 0u);
  EXPECT_EQ(app->doc->title, "From prefs");
}

TEST(CreateApp, OutputErrorReachesTheStatusLine) {
  FakeShell shell;
  LoggedServices services;
  services.output_error = "No output device";
  // Moving the clock off its start makes the `status_time` check meaningful: it must equal the
  // time of creation.
  services.clock->advance(std::chrono::seconds(3));
  auto app = create_app(shell, {}, {"korvane"}, services.make());
  EXPECT_EQ(app->status_text, "No output device");
  EXPECT_EQ(app->status_time, services.clock->now());
}

TEST(CreateApp, FailedLinkLeavesAWorkingWindow) {
  FakeShell shell;
  LoggedServices services;
  services.link_fails = true;
  auto app = create_app(shell, {}, {"korvane"}, services.make());
  EXPECT_FALSE(app->link);
  // A window without a link still runs its update and sets its title.
  app_update(*app, shell);
  EXPECT_FALSE(shell.logged("title Korvane").empty());
}

TEST(CreateApp, AudioStartedEarlyIsTakenOverWhereCreationAsksForIt) {
  FakeShell shell;
  LoggedServices services;
  services.output_error = "No output device";
  CreationServices base = services.make();
  std::promise<std::thread::id> opened_on;
  auto open = base.open_output;
  // Wraps the logging `open_output` so the test learns which thread opened the output.
  base.open_output = [&](AudioEngine& e) {
    open(e);
    opened_on.set_value(std::this_thread::get_id());
  };
  CreationServices early = with_audio_started_early(base);
  // The output opens before creation asks for it, on a thread of its own.
  std::future<std::thread::id> opened = opened_on.get_future();
  // `with_audio_started_early` has already started the open; the test waits up to 10 s for it
  // before calling `create_app`.
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(opened.get(), std::this_thread::get_id());

  auto app = create_app(shell, {}, {"korvane"}, early);
  // "output" is logged once, by the early open, so creation takes over that engine instead of
  // opening it again. There is no "open" entry because no file argument is given.
  EXPECT_EQ(services.log, (std::vector<std::string>{"output", "input names", "recent", "link 4242",
                                                    "prefs smooth=1 engine_has_doc=0"}));
  EXPECT_EQ(app->status_text, "No output device");
  EXPECT_EQ(app->input_device_names, std::vector<std::string>{"Mic"});
  EXPECT_EQ(engine_document(app->shared()), app->doc);
}

// A stereo WAV file of 1000 frames in a fresh folder.
struct WavOnDisk {
  test::TempDir dir;
  std::string path = dir.file("early.wav");
  WavOnDisk() {
    ChannelVectors audio(2, std::vector<float>(1000));
    // Each channel repeats a rise from 0 to 0.495 in steps of 0.005; for example frame 963 holds
    // 63/200 = 0.315.
    for (size_t i = 0; i < 1000; ++i) audio[0][i] = audio[1][i] = static_cast<float>(i % 100) / 200.0f;
    EXPECT_FALSE(write_wav(path, 48000, audio, 16, false));
  }
};

TEST(CreateApp, FileReadEarlyOpensAtItsStepOnAPoolOfItsOwn) {
  FakeShell shell;
  LoggedServices services;
  WavOnDisk wav;
  std::promise<std::thread::id> summarised_on;
  const ThreadPool* summarised_with = nullptr;
  auto summarise = [&](const SampleDoc& doc, std::vector<PeakBlocks> blocks,
                       ThreadPool& pool) -> std::shared_ptr<PeakSummaries> {
    // The callback runs off the main thread, so failures are reported with EXPECT and the callback
    // still fulfils its promise.
    EXPECT_EQ(doc.length(), 1000u);
    // The blocks were folded while the file was read: 16 a channel, the
    // last one partial.
    EXPECT_EQ(blocks.size(), 2u);
    for (size_t c = 0; c < blocks.size(); ++c) {
      EXPECT_EQ(blocks[c].size(), 16u);
      if (blocks[c].size() != 16u) continue;
      // Frames 0..63 rise without wrapping, so block 0 runs from 0 to the value at frame 63. Block
      // 15 rises from frame 960 (0.3) to frame 999 (0.495).
      EXPECT_EQ(blocks[c][0], (ColumnPeak{0.0f, doc.channels[c][63]}));
      EXPECT_EQ(blocks[c][15], (ColumnPeak{doc.channels[c][960], doc.channels[c][999]}));
    }
    summarised_with = &pool;
    summarised_on.set_value(std::this_thread::get_id());
    return nullptr;
  };
  const std::vector<std::string> args{"korvane", wav.path};
  CreationServices early = with_file_read_early(services.make(), args, summarise);
  std::future<std::thread::id> on = summarised_on.get_future();
  // The read, including this callback, completes before creation starts.
  ASSERT_EQ(on.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_NE(on.get(), std::this_thread::get_id());

  auto app = create_app(shell, {}, args, early);
  // Opened at creation's own step, as open_file does, not by the fake.
  EXPECT_EQ(services.log.back(), "prefs smooth=1 engine_has_doc=0");
  EXPECT_EQ(app->doc->title, "early");
  EXPECT_EQ(app->doc->rate, 48000u);
  EXPECT_EQ(app->doc->length(), 1000u);
  EXPECT_EQ(engine_document(app->shared()), app->doc);
  EXPECT_EQ(app->status_text, "Loaded early.wav");
  // The window never waits for the read's pool: it has one of its own.
  EXPECT_NE(app->pool.get(), summarised_with);
}

TEST(CreateApp, AWindowThatOpensInTheBackgroundComesUpBeforeTheEarlyReadEnds) {
  FakeShell shell;
  LoggedServices services;
  WavOnDisk wav;
  // The read waits in its summaries until the window is up.
  std::promise<void> window_up;
  std::shared_future<void> up = window_up.get_future().share();
  // Blocks the early read until the test has its window, so creation cannot find the read
  // finished.
  auto summarise = [up](const SampleDoc&, std::vector<PeakBlocks>, ThreadPool&) -> std::shared_ptr<PeakSummaries> {
    up.wait();
    return nullptr;
  };
  const std::vector<std::string> args{"korvane", wav.path};
  CreationServices early = with_file_read_early(services.make(), args, summarise);
  // Creation returns with an `open_job` still running instead of waiting for the read.
  early.open_in_background = true;
  auto app = create_app(shell, {}, args, early);
  EXPECT_NE(app->doc->title, "early");
  ASSERT_TRUE(app->open_job);
  EXPECT_EQ(app->status_text, "Opening early.wav: 0 s (Esc cancels)");
  window_up.set_value();
  // Polls up to 2000 times, sleeping 1 ms after each poll, until the job clears `open_job`.
  for (int i = 0; i < 2000 && app->open_job; ++i) {
    open_job_step(*app, shell.events());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(app->doc->title, "early");
  EXPECT_EQ(app->doc->length(), 1000u);
  EXPECT_EQ(app->status_text, "Loaded early.wav");
}

TEST(CreateApp, ThePoolOfAnEarlyReadIsAwaitedOnlyOnceTheShellPreparedItsDrawing) {
  FakeShell shell;
  LoggedServices services;
  CreationServices s = services.make();
  std::vector<std::string> shell_log_at_wait;
  // Records the shell log at the moment creation asks for its pool, to show when that happens.
  s.thread_pool = [&] {
    shell_log_at_wait = shell.log;
    return std::make_unique<ThreadPool>(2);
  };
  auto app = create_app(shell, {}, {"korvane"}, s);
  // The pool is requested only after "prepare drawing", and the single "prepare drawing" entry
  // shows it is prepared only once.
  EXPECT_EQ(shell_log_at_wait, (std::vector<std::string>{"fonts", "zoom 0.791", "prepare drawing"}));
  EXPECT_EQ(shell.logged("prepare drawing").size(), 1u);
  ASSERT_TRUE(app->pool);
  EXPECT_EQ(app->pool->threads(), 2u);
}

TEST(CreateApp, FileReadEarlyKeepsOpeningsOwnFailureAndLeavesProjectsAlone) {
  FakeShell shell;
  LoggedServices services;
  test::TempDir dir;
  const std::string missing = dir.file("missing.wav");
  // A null summariser is passed. The missing file still ends in the Error dialog with the system's
  // "no such file" text.
  auto app = create_app(shell, {}, {"korvane", missing},
                        with_file_read_early(services.make(), {"korvane", missing}, nullptr));
  ASSERT_TRUE(app->dialog);
  const auto* error = std::get_if<Dialog::Error>(&app->dialog->kind);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Could not open " + missing + ": " + std::strerror(ENOENT));

  LoggedServices project_services;
  const std::vector<std::string> project{"korvane", "/songs/Song.korvane"};
  // A project path does not go to the early read: creation hands it to the `open_file` service as
  // usual.
  create_app(shell, {}, project, with_file_read_early(project_services.make(), project, nullptr));
  EXPECT_EQ(project_services.log.back(), "open /songs/Song.korvane engine_has_doc=1");
}

TEST(CreateApp, ThemePlacementAndClockFields) {
  FakeShell shell;
  shell.dark_system = false;
  LoggedServices services;
  services.clock->advance(std::chrono::seconds(100));
  // A placement of {1, 530, 330}, the same value `choose_placement` gives in the peer cases below.
  auto app = create_app(shell, PlacementRequest{1, 530, 330}, {"korvane"}, services.make());
  EXPECT_FALSE(app->dark);
  EXPECT_TRUE(app->placed);
  // Expected to lie 10 s before now, not at now.
  EXPECT_EQ(app->peers_refreshed_at, services.clock->now() - std::chrono::seconds(10));
  EXPECT_EQ(app->status_time, services.clock->now());
  EXPECT_TRUE(app->wake);
}

// The creation value of every field the window has so far.
TEST(AppStateDefaults, NewWindow) {
  AppState app;
  EXPECT_TRUE(app.undo_stack.empty() && app.redo_stack.empty());
  EXPECT_FALSE(app.clipboard || app.modified || app.project_path || app.sample_path);
  EXPECT_FALSE(app.selection || app.selected_item || app.context_item || app.pending_loop);
  EXPECT_EQ(app.current_loop, 0u);
  EXPECT_EQ(app.view_start, 0.0);
  // 220'500 is five times the 44'100 that `shared_markers_rate` starts at.
  EXPECT_EQ(app.view_len, 220'500.0);
  EXPECT_EQ(app.canvas_width, 0.0f);
  EXPECT_FALSE(app.input_device);
  EXPECT_TRUE(app.output_device_names.empty());
  EXPECT_EQ(app.latency_ms, 0.0f);
  EXPECT_EQ(app.input_gain_db, 0.0f);
  EXPECT_EQ(app.varispeed, 1.0f);
  EXPECT_FALSE(app.metronome || app.monitoring || app.keep_monitoring || app.monitoring_paused || app.record_mono);
  EXPECT_TRUE(app.tape_effect);
  EXPECT_EQ(app.meter_level, (std::array<float, 2>{0, 0}));
  EXPECT_FALSE(app.recording || app.triggered || app.rec_append || app.append_as_region);
  EXPECT_EQ(app.rec_mode, RecStartMode::Now);
  EXPECT_EQ(app.rec_threshold, 0.05f);
  EXPECT_EQ(app.rec_duration, RecDurationLimit{});
  EXPECT_EQ(app.preroll_value, 1.0);
  EXPECT_EQ(app.postroll_value, 1.0);
  EXPECT_EQ(app.preroll_unit, RollUnit::Bars);
  EXPECT_TRUE(app.postroll_same);
  EXPECT_TRUE(app.meter_history.empty());
  EXPECT_EQ(app.current_take, 1u);
  EXPECT_EQ(app.take_counter, 1u);
  EXPECT_EQ(app.shared_markers_rate, 44'100u);
  EXPECT_FALSE(app.show_takes || app.take_row_selected);
  EXPECT_FALSE(app.link);
  EXPECT_FALSE(app.linked_playback);
  EXPECT_EQ(app.linked_peer_pid, 0u);
  EXPECT_FALSE(app.window_pos || app.placed || app.position_checked);
  EXPECT_FALSE(app.dialog);
  EXPECT_TRUE(app.status_text.empty());
  EXPECT_FALSE(app.compact || app.always_on_top || app.close_allowed || app.close_after_save);
  EXPECT_TRUE(app.shown_title.empty());
  EXPECT_EQ(app.toolbar_widths, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(app.sent_min_size, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(app.applied_theme, AppliedTheme::None);
  EXPECT_EQ(app.display, DisplayMode::Waveform);
  EXPECT_EQ(app.wf_mode, WaveLayout::Stacked);
  EXPECT_EQ(app.time_fmt, TimeFormat::Bars);
  EXPECT_EQ(app.bands, 1024u);
  EXPECT_EQ(app.gradient, SpecGradient::VioletHeat);
  EXPECT_EQ(app.bpm, 120.0f);
  EXPECT_EQ(app.beats_per_bar, 4u);
  EXPECT_TRUE(app.undo_large && app.smooth && app.auto_scroll && app.show_loop);
  EXPECT_FALSE(app.loop_on || app.show_regions || app.scroller_above || app.bg_gradient || app.invert_grid);
  EXPECT_EQ(app.snap, Snap{});
  EXPECT_TRUE(app.check_updates);
  EXPECT_EQ(app.last_update_check, 0u);
  EXPECT_FALSE(app.first_frame_seen || app.startup_done || app.update_check_auto || app.update_popup_pending);
  EXPECT_FALSE(app.recent_files_waiting);
  EXPECT_FALSE(app.published_tempo_map);
}

TEST(Placement, NewestPeerWithAPosition) {
  auto peer = [](uint32_t pid, std::optional<LinkPosition> pos) { return LinkPeer{"", std::nullopt, pos, pid, 1}; };
  struct Case {
    std::vector<LinkPeer> peers;
    PlacementRequest want;
  };
  // Cases, in order. No peers, or only peers without a position, means no placement. A placement
  // is the chosen peer's position plus 30 on each axis, for example 500,300 becomes 530,330. The
  // highest pid wins whatever its place in the list (cases 3 and 4). A higher pid without a
  // position is skipped (case 5). Of two entries with the same pid, the later one wins (case 6).
  const Case cases[] = {
      {{}, {0, 0, 0}},
      {{peer(100, std::nullopt)}, {0, 0, 0}},
      {{peer(100, LinkPosition{10, 10}), peer(200, LinkPosition{500, 300})}, {1, 530, 330}},
      {{peer(200, LinkPosition{500, 300}), peer(100, LinkPosition{10, 10})}, {1, 530, 330}},
      {{peer(100, LinkPosition{10, 10}), peer(300, std::nullopt)}, {1, 40, 40}},
      {{peer(100, LinkPosition{10, 10}), peer(100, LinkPosition{20, 20})}, {1, 50, 50}},
  };
  for (const auto& c : cases) {
    auto got = choose_placement(c.peers);
    EXPECT_EQ(got.placed, c.want.placed);
    // x and y are compared only when a placement was made.
    if (got.placed) {
      EXPECT_EQ(got.x, c.want.x);
      EXPECT_EQ(got.y, c.want.y);
    }
  }
}

TEST(Placement, WindowDescription) {
  auto d = window_description({1, 530, 330}, RgbaImage{});
  EXPECT_EQ(d.title, "Korvane");
  EXPECT_EQ(d.app_id, "Korvane");
  EXPECT_EQ(d.inner_size, (Vec2{1167, 610}));
  EXPECT_EQ(d.min_inner_size, (Vec2{1167, 345}));
  EXPECT_EQ(d.outer_position, (Vec2{530, 330}));
  // With a placed flag of 0 the description has no outer position, even though coordinates were
  // given.
  EXPECT_FALSE(window_description({0, 530, 330}, RgbaImage{}).outer_position);
}

}  // namespace
}  // namespace korvane

// What the first and the third Normalize, Undo, Redo and a marker's drag
// cost the real window on an hour of stereo, in the window process's own
// processor time from the key or the drag until it has shown the result and
// gone idle again: an edit costs what it changes, not what the hour costs.
// A Normalize sent the moment the hour has loaded costs what one ten
// seconds later does.
// Under Xvfb the window draws without a graphics card, so every frame's
// pixels count too. And what a menu left open under a still pointer costs
// against an idle window without one.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>

#include "integration/menu_rows.h"
#include "integration/window_harness.h"

namespace korvane {
namespace {

using namespace window_test;

// The figures are printed, not judged: they are an optimised build's on a
// quiet machine and are read from the run's log ("figure" lines). The test
// itself holds the window to what the edits must show.

struct EditCostWindowTest : WindowTest {
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    char tmpl[] = "/tmp/korvane-edit-cost-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    hour_dir = tmpl;
    // An hour of stereo 16-bit at 44.1 kHz (606 MiB): a loud tone, so that
    // Normalize changes every sample and the waveform fills its lanes.
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=44100:duration=3600,volume=0.3' "
                                "-ac 2 -c:a pcm_s16le '" +
                                hour().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    fs::remove_all(hour_dir);
    WindowTest::TearDownTestSuite();
  }
  static fs::path hour() { return hour_dir / "hour.wav"; }

  bool reported(const std::string& status) {
    return wait_for(
        [&] {
          const auto all = reported_states(dir / "korvane.log");
          return std::any_of(all.begin(), all.end(), [&](const ReportedState& s) { return s.status == status; });
        },
        60s);
  }

  // The window's processor time once it has stayed the same for 600 ms:
  // the window draws nothing while nothing changes.
  long idle_ticks(pid_t pid) {
    long last = cpu_ticks(pid);
    int still = 0;
    wait_for(
        [&] {
          std::this_thread::sleep_for(200ms);
          const long now = cpu_ticks(pid);
          still = now == last ? still + 1 : 0;
          last = now;
          return still >= 3;
        },
        60s);
    return last;
  }

  // Seconds of the window's processor time that `act` costs until the
  // window shows `status` (where given) and is idle again.
  double cost(pid_t pid, const std::function<void()>& act, const std::string& status = {}) {
    const long before = idle_ticks(pid);
    act();
    if (!status.empty()) {
      EXPECT_TRUE(reported(status)) << "the window never said \"" << status << "\"";
    }
    const long after = idle_ticks(pid);
    return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // Processor and wall seconds from `act` until the window has stayed idle
  // for 600 ms: the wall time ends when its processor time last grew.
  struct Spent {
    double cpu, wall;
  };
  Spent spent_until_idle(pid_t pid, const std::function<void()>& act) {
    const long before = cpu_ticks(pid);
    const auto from = std::chrono::steady_clock::now();
    act();
    long last = cpu_ticks(pid);
    auto grew = std::chrono::steady_clock::now();
    wait_for(
        [&] {
          std::this_thread::sleep_for(20ms);
          const long now = cpu_ticks(pid);
          if (now != last) {
            last = now;
            grew = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - grew >= 600ms;
        },
        120s);
    return {static_cast<double>(last - before) / static_cast<double>(sysconf(_SC_CLK_TCK)),
            std::chrono::duration<double>(grew - from).count()};
  }

  // Ctrl+A Ctrl+N in a new window on the hour, `after` the window has said
  // "Loaded" (at once: as soon as it has said so); then Undo, which says
  // what it undid, shows the edit was made.
  Spent normalize_after_loaded(std::chrono::seconds after) {
    const pid_t pid = start({hour().string()}, {"KORVANE_REPORT_STATE=1", theme_path(false),
                                                "JACK_DEFAULT_SERVER=korvane-edit-cost-test-none"});
    std::optional<Window> w;
    EXPECT_TRUE(wait_for([&] { return (w = window_of(pid)).has_value(); }, 60s)) << "no window";
    if (!w || !focus(*w)) return {-1, -1};
    const bool loaded = wait_for(
        [&] {
          const auto all = reported_states(dir / "korvane.log");
          return std::any_of(all.begin(), all.end(), [](const ReportedState& s) { return s.status == "Loaded hour.wav"; });
        },
        60s);
    EXPECT_TRUE(loaded) << "the hour did not load";
    if (!loaded) return {-1, -1};
    if (after.count() > 0) {
      std::this_thread::sleep_for(after);
      idle_ticks(pid);
    }
    const Spent spent = spent_until_idle(pid, [] { ASSERT_TRUE(xdotool({"key", "ctrl+a", "ctrl+n"})); });
    EXPECT_TRUE(press_key("ctrl+z"));
    EXPECT_TRUE(reported("Undid Normalize")) << "the Normalize sent " << after.count() << " s after the open was lost";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
    fs::remove(dir / "korvane.log");
    return spent;
  }

  static inline fs::path hour_dir;
};

TEST_F(EditCostWindowTest, ANormalizeTheMomentTheHourHasLoadedCostsWhatOneTenSecondsLaterCosts) {
  const Spent at_once = normalize_after_loaded(0s);
  const Spent later = normalize_after_loaded(10s);
  ASSERT_GT(at_once.cpu, 0.0);
  ASSERT_GT(later.cpu, 0.0);
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::cout << "figure window_normalize_at_once_hour_cpu_seconds " << at_once.cpu << "\n"
            << "figure window_normalize_at_once_hour_wall_seconds " << at_once.wall << "\n"
            << "figure window_normalize_10s_later_hour_cpu_seconds " << later.cpu << "\n"
            << "figure window_normalize_10s_later_hour_wall_seconds " << later.wall << "\n"
            << "ratio window_normalize_at_once_over_10s_later_cpu "
            << std::max(at_once.cpu, tick) / std::max(later.cpu, tick) << "\n"
            << "ratio window_normalize_at_once_over_10s_later_wall " << at_once.wall / std::max(later.wall, 1e-3)
            << "\n";
}

TEST_F(EditCostWindowTest, UndoRedoAndAMarkerDragOnAnHourCostWhatTheyChange) {
  const pid_t pid = start({hour().string()}, {"KORVANE_REPORT_STATE=1", theme_path(false),
                                              "JACK_DEFAULT_SERVER=korvane-edit-cost-test-none"});
  const auto w = wait_window(pid, "Korvane \u2013 hour");
  ASSERT_TRUE(w) << "the hour was not shown";
  ASSERT_TRUE(reported("Loaded hour.wav"));
  ASSERT_TRUE(focus(*w));
  const Geometry g = geometry(*w);

  // Normalize, as a person does it from the keyboard, then Undo and Redo.
  // The first Normalize after the open writes into fresh memory; the third
  // (after two more Undos) into what the history let go of.
  const auto normalize = [] { ASSERT_TRUE(press_key("ctrl+n")); };
  const double first = cost(pid, normalize);
  const double undo = cost(pid, [] { ASSERT_TRUE(press_key("ctrl+z")); }, "Undid Normalize");
  const double redo = cost(pid, [] { ASSERT_TRUE(press_key("ctrl+shift+z")); }, "Redid Normalize");
  cost(pid, [] { ASSERT_TRUE(press_key("ctrl+z")); }, "Undid Normalize");
  cost(pid, normalize);
  cost(pid, [] { ASSERT_TRUE(press_key("ctrl+z")); }, "Undid Normalize");
  const double third = cost(pid, normalize);
  std::cout << "figure window_undo_normalize_hour_cpu_seconds " << undo << "\n"
            << "figure window_redo_normalize_hour_cpu_seconds " << redo << "\n"
            << "figure window_first_normalize_hour_cpu_seconds " << first << "\n"
            << "figure window_third_normalize_hour_cpu_seconds " << third << "\n"
            << "figure window_first_over_third_normalize_hour " << first / std::max(third, 1e-3) << "\n";

  // A marker in the middle of the lanes, at the play position a click put
  // there.
  const auto px = [](double points) { return static_cast<int>(std::lround(points * kGuiZoom)); };
  const int mx = g.x + g.w / 2, my = g.y + px(kCanvasTop + 22.0f + 120.0f);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(mx), std::to_string(my), "sleep", "0.3", "click", "1", "sleep",
                       "0.5", "key", "m"}));
  // The marker held with Alt and moved 20 steps to the right, a person's
  // pace, in the view shown; the move is then undone for the next view.
  const auto drag = [&](const std::string& view) {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(mx), std::to_string(my)}));
    idle_ticks(pid);
    const Picture before = capture_rgb(g);
    std::vector<std::string> steps{"keydown", "alt", "mousedown", "1"};
    for (int i = 1; i <= 20; ++i)
      steps.insert(steps.end(), {"sleep", "0.05", "mousemove", std::to_string(mx + 4 * i), std::to_string(my)});
    steps.insert(steps.end(), {"mouseup", "1", "keyup", "alt"});
    const double seconds = cost(pid, [&] { ASSERT_TRUE(xdotool(steps)); });
    std::cout << "figure window_marker_drag_20_steps_hour_cpu_seconds_" << view << " " << seconds << "\n";
    screenshot("edit-cost-dragged-" + view);
    // What moved is the marker: the window shows something else where the
    // drag ended, and the edit undone is a marker's move.
    const Picture after = capture_rgb(g);
    int changed = 0;
    for (int y = px(kCanvasTop); y < g.h - px(kCanvasBottomGap); ++y)
      for (int x = mx - g.x + 40; x < mx - g.x + 120; ++x) changed += colour_distance(before.at(x, y), after.at(x, y)) > 60;
    EXPECT_GT(changed, 20) << view << ": nothing moved to where the drag ended";
    // Undone, redone (which says what it redid) and undone again.
    const auto says_next = [&](const std::string& keys, const std::string& status) {
      const size_t seen = reported_states(dir / "korvane.log").size();
      EXPECT_TRUE(xdotool({"key", keys}));
      return wait_for(
          [&] {
            const auto all = reported_states(dir / "korvane.log");
            return all.size() > seen && all.back().status == status;
          },
          10s);
    };
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + 5), std::to_string(g.y + g.h / 2), "key", "ctrl+z"}));
    EXPECT_TRUE(says_next("ctrl+shift+z", "Redid Move marker")) << view << ": the drag moved no marker";
    EXPECT_TRUE(says_next("ctrl+z", "Undid Move marker")) << view;
  };
  drag("Waveform");

  // The views as the toolbar switches them: S for the spectrum, then back,
  // and Shift with a click on the other view's segment for both at once.
  ASSERT_TRUE(press_key("s"));
  idle_ticks(pid);
  drag("Spectrum");
  ASSERT_TRUE(press_key("s"));
  idle_ticks(pid);
  const uint32_t selected = 0xEFF0F1;  // the light theme's selected segment
  const std::optional<int> waveform_segment = first_run_of(*w, g, kTransportY - 10, selected, 60);
  ASSERT_TRUE(waveform_segment) << "no selected view segment";
  const int spectrum_x = g.x + *waveform_segment + px(85 + 30);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(spectrum_x), std::to_string(g.y + px(kTransportY)), "sleep", "0.3",
                       "keydown", "shift", "click", "1", "keyup", "shift"}));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + 5), std::to_string(g.y + g.h / 2)}));
  EXPECT_TRUE(wait_for(
      [&] {
        const auto c = window_pixel(*w, spectrum_x - g.x, px(kTransportY - 10));
        return c && static_cast<uint32_t>((*c)[0] << 16 | (*c)[1] << 8 | (*c)[2]) == selected;
      },
      10s))
      << "Shift and a click did not show both views";
  idle_ticks(pid);
  screenshot("edit-cost-dual-view");
  drag("Dual");
}

// The frames the window has drawn (started with KORVANE_REPORT_DRAWN_FRAMES=1).
size_t drawn_frames(const fs::path& log) {
  const std::string text = read_file(log);
  size_t n = 0;
  for (size_t at = text.find("drawn frame\n"); at != std::string::npos; at = text.find("drawn frame\n", at + 1)) ++n;
  return n;
}

TEST_F(EditCostWindowTest, AMenuLeftOpenUnderAStillPointerDrawsNothingAndCostsWhatAnIdleWindowCosts) {
  const auto opened = open_in_theme(false, "korvane-idle-menu-test-none", {"KORVANE_REPORT_DRAWN_FRAMES=1"});
  ASSERT_TRUE(opened) << "the window did not come up";
  const pid_t pid = opened->pid;
  const Geometry& g = opened->geometry;
  const fs::path log = dir / "korvane.log";
  // Processor seconds and frames drawn over 10 s, from an idle start.
  struct Spell {
    double seconds;
    size_t frames;
  };
  const auto spell = [&] {
    const long before = idle_ticks(pid);
    const size_t frames = drawn_frames(log);
    std::this_thread::sleep_for(10s);
    return Spell{static_cast<double>(cpu_ticks(pid) - before) / static_cast<double>(sysconf(_SC_CLK_TCK)),
                 drawn_frames(log) - frames};
  };
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + g.w / 2), std::to_string(g.y + g.h / 2)}));
  const Spell idle = spell();

  // File, then its File submenu, and the pointer left on "New".
  const WindowFonts fonts;
  const ToolbarPlaces places = toolbar_places(fonts.measurer());
  const FileButtonMenu menu(g, fonts.measurer(), places.file, {0});
  const auto at = [&](Pt p) {
    return std::vector<std::string>{"mousemove", std::to_string(g.x + static_cast<int>(std::lround(p.x * kGuiZoom))),
                                    std::to_string(g.y + static_cast<int>(std::lround(p.y * kGuiZoom))), "sleep",
                                    "0.3"};
  };
  const Pt file_row = menu_row_point(menu.level(0), 0), new_row = menu_row_point(menu.level(1), 0);
  // The submenu's fill, 4 points inside its left edge at the "New" row.
  const Pt in_submenu{menu.level(1).rect.left + 4, new_row.y};
  const auto submenu_shown = [&] {
    const auto c = window_pixel(opened->window, static_cast<int>(in_submenu.x * kGuiZoom),
                                static_cast<int>(in_submenu.y * kGuiZoom));
    return c && (*c)[0] == 0xFF && (*c)[1] == 0xFF && (*c)[2] == 0xFF;
  };
  // A click a loaded machine lost is tried again.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    auto steps = at({(places.file.left + places.file.right) / 2, static_cast<float>(kLeftRowY)});
    steps.insert(steps.end(), {"click", "1"});
    for (Pt p : {file_row, Pt{menu.level(1).rect.left + 4, file_row.y}, new_row}) {
      const auto move = at(p);
      steps.insert(steps.end(), move.begin(), move.end());
    }
    ASSERT_TRUE(xdotool(steps));
    shown = wait_for(submenu_shown, 5s);
  }
  ASSERT_TRUE(shown) << "the File submenu did not open";
  screenshot("idle-menu-item-hovered");
  const Spell hovered = spell();
  EXPECT_TRUE(submenu_shown()) << "the menu closed by itself";
  EXPECT_EQ(hovered.frames, 0u) << "frames drawn in 10 s with the pointer still on a menu item";
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  // Processor time below a clock tick counts as one tick on both sides.
  std::cout << "figure idle_10s_cpu_seconds " << idle.seconds << "\n"
            << "figure idle_frames_10s " << idle.frames << "\n"
            << "figure idle_with_menu_item_hovered_10s_cpu_seconds " << hovered.seconds << "\n"
            << "figure idle_with_menu_item_hovered_frames_10s " << hovered.frames << "\n"
            << "ratio idle_with_menu_item_hovered " << std::max(hovered.seconds, tick) / std::max(idle.seconds, tick)
            << "\n";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
}

}  // namespace
}  // namespace korvane

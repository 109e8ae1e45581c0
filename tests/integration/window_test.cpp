// The real window under a virtual X server: the test starts Xvfb on a free
// display, runs korvane processes against it with a registry folder of
// their own, and reads titles, geometry and the presence files. With
// KORVANE_SCREENSHOT_DIR set it saves a screenshot of each case there.
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "integration/window_harness.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

TEST_F(WindowTest, FirstWindowTitleSizePresenceAndIdle) {
  pid_t pid = start();
  auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  Geometry g = geometry(*w);
  EXPECT_EQ(g.w, 1167);
  EXPECT_EQ(g.h, 610);

  auto rec = wait_presence(pid);
  ASSERT_TRUE(rec && rec->position);
  EXPECT_NE(rec->port, 0);
  EXPECT_EQ(rec->name, "Recording 01");
  EXPECT_EQ(rec->bpm, 120.0f);
  EXPECT_EQ(rec->position->x, static_cast<float>(g.x));
  EXPECT_EQ(rec->position->y, static_cast<float>(g.y));
  EXPECT_EQ(read_file(registry / std::to_string(pid)).substr(0, std::to_string(rec->port).size() + 1),
            std::to_string(rec->port) + "\n");
  struct stat st {};
  ASSERT_EQ(stat(registry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(probe_loopback_port(rec->port, 500ms));
  screenshot("first-window");

  // Nothing plays, records or monitors, and no input is open: between
  // events the window waits and takes no processor time.
  // Start-up (fonts baked under the sanitizers on a busy machine, the
  // theme query, the first update check and the frame its answer wakes)
  // may still run: wait until no child runs and two half seconds are quiet.
  long prev = cpu_ticks(pid);
  int quiet_runs = 0;
  wait_for(
      [&] {
        std::this_thread::sleep_for(450ms);
        long now = cpu_ticks(pid);
        bool quiet = now - prev <= 1 && !has_children(pid);
        prev = now;
        quiet_runs = quiet ? quiet_runs + 1 : 0;
        return quiet_runs >= 2;
      },
      30s);
  // On a loaded machine a late piece of start-up can still fall into a
  // measurement; work that recurs shows in every one. The quietest of three
  // two-second spells is the window's idle cost.
  long used = 0;
  for (int spell = 0; spell < 3; ++spell) {
    const long before = cpu_ticks(pid);
    std::this_thread::sleep_for(2s);
    used = cpu_ticks(pid) - before;
    if (used <= 2) break;
    std::printf("%ld ticks in a spell of 2 s; measuring again\n", used);
  }
  EXPECT_LE(used, 2) << "ticks of processor time in 2 s idle";

  // The decoder's and the file dialogs' libraries wait until they are needed.
  EXPECT_FALSE(library_loaded(pid, "libavcodec"));
  EXPECT_FALSE(library_loaded(pid, "libgtk-3"));

  close_and_wait(pid, *w);
  EXPECT_FALSE(fs::exists(registry / std::to_string(pid)));
}

TEST_F(WindowTest, FileOnTheCommandLineNamesTheWindow) {
  ChannelVectors tone(1, std::vector<float>(4410));
  for (size_t i = 0; i < tone[0].size(); ++i) tone[0][i] = 0.5f * std::sin(2 * M_PI * 440.0 * i / 44100.0);
  auto path = (dir / "tone.wav").string();
  ASSERT_FALSE(write_wav(path, 44100, tone, 16, false));
  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  auto rec = wait_presence(pid);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->name, "tone");
  screenshot("tone-window");
  close_and_wait(pid, *w);
}

TEST_F(WindowTest, FileForTheDecoderLoadsItsModule) {
  // WAV content under another name goes through the decoder.
  ChannelVectors tone(2, std::vector<float>(4410, 0.25f));
  auto path = (dir / "tone.mka").string();
  ASSERT_FALSE(write_wav(path, 44100, tone, 16, false));
  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  EXPECT_TRUE(library_loaded(pid, "libkorvane_decoder"));
  EXPECT_TRUE(library_loaded(pid, "libavcodec"));
  close_and_wait(pid, *w);
}

// The pointer on the canvas as a person moves it. The canvas lies between
// the toolbar rows and the status row: its lanes run from 58 GUI points to
// 36 before the right edge, from 22 below its top to 18 above its bottom
// (GUI points of 0.791 pixels).
TEST_F(WindowTest, PointerSelectsZoomsScrollsAndDragsTheTempo) {
  ChannelVectors tone(1, std::vector<float>(96'000));
  for (size_t i = 0; i < tone[0].size(); ++i) tone[0][i] = 0.25f * std::sin(2 * M_PI * 440.0 * i / 48000.0);
  auto path = (dir / "tone.wav").string();
  ASSERT_FALSE(write_wav(path, 48000, tone, 16, false));
  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const Geometry g = geometry(*w);
  const double zoom = 0.791;
  const double left = g.x + 58 * zoom, right = g.x + g.w - 36 * zoom;
  const double width = right - left;
  // A row below the waveform, inside the lanes.
  const int row = static_cast<int>(g.y + g.h - (kCanvasBottomGap + 18) * zoom - 20);
  auto xdo = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<std::string> env{"DISPLAY=:" + std::to_string(g_x.number), "PATH=/usr/bin:/bin"};
    pid_t p = spawn(args, env, dir / "xdotool.log");
    ASSERT_GT(p, 0);
    ASSERT_EQ(wait_exit(p, 10s), 0);
  };
  // The selection band: the longest run of pixels unlike the lanes'
  // background, from its first to its last pixel.
  struct Band {
    int left = 0, right = -1;
    double centre() const { return (left + right) / 2.0; }
    int width() const { return right - left; }
  };
  auto band = [&] {
    const int x0 = static_cast<int>(left) + 2;
    auto px = screen_row(row, x0, static_cast<int>(right) - 2);
    Band best, run;
    const uint32_t bg = px.empty() ? 0 : px[0];
    for (size_t i = 0; i <= px.size(); ++i) {
      const int x = x0 + static_cast<int>(i);
      if (i < px.size() && px[i] != bg) {
        if (run.right != x - 1) run.left = x;
        run.right = x;
      } else if (run.width() > best.width()) {
        best = run;
      }
    }
    return best;
  };
  // The band once it satisfies `ok` and has stayed put for a moment: the
  // window may still be working through the pointer's events.
  auto settled_band = [&](const std::function<bool(const Band&)>& ok) {
    Band b;
    wait_for(
        [&] {
          b = band();
          if (!ok(b)) return false;
          std::this_thread::sleep_for(500ms);
          Band again = band();
          return again.left == b.left && again.right == b.right;
        },
        20s);
    return b;
  };
  xdo({"windowfocus", "--sync", std::to_string(*w)});
  const int y = row - 40;
  const int x40 = static_cast<int>(std::lround(left + 0.4 * width));
  const int x60 = static_cast<int>(std::lround(left + 0.6 * width));
  xdo({"mousemove", std::to_string(x40), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  xdo({"mousedown", "1"});
  for (int x = x40 + 20; x < x60; x += 20) xdo({"mousemove", std::to_string(x), std::to_string(y)});
  xdo({"mousemove", std::to_string(x60), std::to_string(y)});
  std::this_thread::sleep_for(100ms);
  xdo({"mouseup", "1"});
  const Band b = settled_band([&](const Band& x) { return x.width() > 100; });
  screenshot("canvas-selection");
  EXPECT_NEAR(b.left, x40, 1);
  EXPECT_NEAR(b.right, x60, 1);

  // A horizontal notch at its centre zooms in about the pointer.
  const int centre = static_cast<int>(std::lround(b.centre()));
  xdo({"mousemove", std::to_string(centre), std::to_string(y)});
  xdo({"click", "6"});
  const Band zoomed = settled_band([&](const Band& x) { return x.width() > b.width() + 20; });
  EXPECT_NEAR(zoomed.width(), b.width() * std::exp(0.2), 2);
  EXPECT_NEAR(zoomed.centre(), b.centre(), 1.5);
  // Ctrl + the wheel turned up: the zoom gesture, e^0.25.
  xdo({"keydown", "ctrl"});
  xdo({"click", "4"});
  xdo({"keyup", "ctrl"});
  const Band ctrl = settled_band([&](const Band& x) { return x.width() > zoomed.width() + 20; });
  EXPECT_NEAR(ctrl.width(), zoomed.width() * std::exp(0.25), 2);
  // A plain notch up scrolls the view: the band moves right by 25 points.
  xdo({"click", "4"});
  const Band scrolled = settled_band([&](const Band& x) { return x.left > ctrl.left + 10; });
  screenshot("canvas-zoomed-and-scrolled");
  EXPECT_NEAR(scrolled.left - ctrl.left, 25 * zoom, 1);
  EXPECT_NEAR(scrolled.width(), ctrl.width(), 1);  // a shift by a fraction of a pixel

  // Ctrl+Shift+Alt held at the left edge: the view scrolls to the start on
  // its own, and one sample from the downbeat is the highest tempo.
  xdo({"keydown", "ctrl+shift+alt"});
  xdo({"mousedown", "1"});
  xdo({"mousemove", std::to_string(centre - 40), std::to_string(y)});
  xdo({"mousemove", std::to_string(g.x + 2), std::to_string(y)});
  std::optional<PresenceRecord> rec;
  EXPECT_TRUE(wait_for(
      [&] {
        rec = parse_presence(read_file(registry / std::to_string(pid)));
        return rec && rec->bpm == 999.999f;
      },
      20s));
  xdo({"mouseup", "1"});
  xdo({"keyup", "ctrl+shift+alt"});
  EXPECT_NE(read_file(registry / std::to_string(pid)).find("\n999.999\n"), std::string::npos);
  screenshot("canvas-tempo-dragged");
  // The tempo drag left the window modified; it is ended without asking.
}

TEST_F(WindowTest, SecondWindowOpensBesideTheFirst) {
  pid_t first = start();
  auto w1 = wait_window(first, kTitle);
  ASSERT_TRUE(w1);
  ASSERT_TRUE(wait_presence(first));
  Geometry g1 = geometry(*w1);

  pid_t second = start();
  auto w2 = wait_window(second, kTitle);
  ASSERT_TRUE(w2);
  Geometry g2 = geometry(*w2);
  EXPECT_EQ(g2.x, g1.x + 30);
  EXPECT_EQ(g2.y, g1.y + 30);
  auto rec2 = wait_presence(second);
  ASSERT_TRUE(rec2);
  EXPECT_NE(rec2->port, parse_presence(read_file(registry / std::to_string(first)))->port);
  screenshot("second-window");

  close_and_wait(second, *w2);
  close_and_wait(first, *w1);
  EXPECT_TRUE(fs::is_empty(registry));
}

// A project stored with the Spectrum or the Dual view opens showing the
// spectrogram of its 1 kHz tone: black silent rows above a bright row, but
// for the thin lines of the beat grid across them, in either theme. (The
// row's exact place is checked on the offscreen canvas.)
TEST_F(WindowTest, ProjectStoredWithASpectrumViewShowsTheSpectrogram) {
  for (const auto& [display, dark] : {std::pair{DisplayMode::Spectrum, false}, std::pair{DisplayMode::Dual, false},
                                      std::pair{DisplayMode::Dual, true}}) {
    const std::string name = display == DisplayMode::Spectrum ? "spectrum" : "dual";
    const std::string theme = dark ? "dark" : "light";
    SCOPED_TRACE(name + " " + theme);
    auto doc = std::make_shared<SampleDoc>();
    doc->title = name;
    doc->channels.assign(1, std::vector<float>(44'100));
    for (size_t i = 0; i < 44'100; ++i) doc->channels.write(0)[i] = 0.5f * std::sin(2 * M_PI * 1000.0 * i / 44'100.0);
    ProjectSave save;
    save.current = {1, doc};
    save.take_counter = 1;
    save.settings.display = display;
    save.settings.view_start = 0;
    save.settings.view_len = 44'100;
    const fs::path project = dir / name / (name + ".korvane");
    fs::create_directories(project.parent_path());
    ASSERT_FALSE(write_project(project.string(), save).failed);

    pid_t pid = start({project.string()}, {theme_path(dark)});
    auto w = wait_window(pid, "Korvane \u2013 " + name);
    ASSERT_TRUE(w);
    const Geometry g = geometry(*w);
    // Mean brightness (r + g + b) of each row of the canvas across the
    // middle of the window.
    const int x0 = g.w / 4, x1 = 3 * g.w / 4;
    // Below the canvas's ruler (22 points), which is as bright as the panels.
    const int y0 = static_cast<int>((kCanvasTop + 22) * kGuiZoom) + 1;
    const int y1 = g.h - static_cast<int>(kCanvasBottomGap * kGuiZoom) - 1;
    int black_rows = 0, brightest = 0;
    double best = 0;
    const bool shown = wait_for(
        [&] {
          const Brightness b = capture(g);
          if (b.sum.empty()) return false;
          best = 0;
          std::vector<bool> black(g.h, false);
          for (int y = y0; y < y1; ++y) {
            long sum = 0;
            int lit = 0;
            for (int x = x0; x < x1; ++x) {
              sum += b.at(x, y);
              if (b.at(x, y) > 12) ++lit;
            }
            black[y] = lit * 20 <= x1 - x0;
            const double mean = static_cast<double>(sum) / (x1 - x0);
            if (mean > best) best = mean, brightest = y;
          }
          black_rows = static_cast<int>(std::count(black.begin(), black.begin() + brightest + 1, true));
          return black_rows >= 100 && best > 400;
        },
        30s);
    screenshot("window-" + name + "-" + theme);
    EXPECT_TRUE(shown) << black_rows << " black rows above the brightest, row " << brightest << " at " << best;
    close_and_wait(pid, *w);
  }
}

// A tenth of a second of a steep tone across the window, in both themes:
// the waveform is one unbroken line, each pixel column's ink reaching the
// column before it.
TEST_F(WindowTest, WaveformAtATenthOfASecondIsOneUnbrokenLine) {
  for (bool dark : {false, true}) {
    const std::string theme = dark ? "dark" : "light";
    SCOPED_TRACE(theme);
    auto doc = std::make_shared<SampleDoc>();
    doc->title = "tone-" + theme;
    doc->rate = 48'000;
    doc->channels.assign(1, std::vector<float>(48'000));
    for (size_t i = 0; i < 48'000; ++i) doc->channels.write(0)[i] = 0.9f * std::sin(2 * M_PI * 440.0 * i / 48'000.0);
    ProjectSave save;
    save.current = {1, doc};
    save.take_counter = 1;
    save.settings.view_start = 1'000;  // the play position at 0 lies left of the view
    save.settings.view_len = 4'800;
    const fs::path project = dir / theme / ("tone-" + theme + ".korvane");
    fs::create_directories(project.parent_path());
    ASSERT_FALSE(write_project(project.string(), save).failed);

    pid_t pid = start({project.string()}, {theme_path(dark)});
    auto w = wait_window(pid, "Korvane \u2013 tone-" + theme);
    ASSERT_TRUE(w);
    const Geometry g = geometry(*w);
    // Between the lanes' labels and the meter, below the ruler.
    const int x0 = g.w / 8, x1 = 3 * g.w / 4;
    const int y0 = static_cast<int>((kCanvasTop + 22) * kGuiZoom) + 2;
    const int y1 = g.h - static_cast<int>(kCanvasBottomGap * kGuiZoom) - 24;
    std::string fault;
    const bool unbroken = wait_for(
        [&] {
          const Brightness b = capture(g);
          if (b.sum.empty()) return false;
          // Ink: the strongest contrast against the background (the lanes'
          // most common shade), which grid and centre lines do not reach.
          std::map<int, int> shades;
          for (int x = x0; x < x1; ++x) ++shades[b.at(x, y0 + 3)];
          const int bg = std::max_element(shades.begin(), shades.end(), [](const auto& p, const auto& q) {
                           return p.second < q.second;
                         })->first;
          int strongest = 0;
          for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y) strongest = std::max(strongest, std::abs(b.at(x, y) - bg));
          if (strongest < 150) {
            fault = "no waveform yet";
            return false;
          }
          int prev_top = -1, prev_bottom = -1;
          for (int x = x0; x < x1; ++x) {
            int top = -1, bottom = -1;
            for (int y = y0; y < y1; ++y) {
              if (std::abs(b.at(x, y) - bg) * 2 < strongest) continue;
              if (top < 0) top = y;
              bottom = y;
            }
            if (top < 0) {
              fault = "no ink in column " + std::to_string(x);
              return false;
            }
            if (prev_top >= 0 && (top > prev_bottom + 1 || bottom < prev_top - 1)) {
              fault = "gap before column " + std::to_string(x) + ": " + std::to_string(prev_top) + ".." +
                      std::to_string(prev_bottom) + " then " + std::to_string(top) + ".." + std::to_string(bottom);
              return false;
            }
            prev_top = top;
            prev_bottom = bottom;
          }
          return true;
        },
        20s);
    screenshot("waveform-tenth-of-a-second-" + theme);
    EXPECT_TRUE(unbroken) << fault;
    close_and_wait(pid, *w);
  }
}

// An empty window zoomed out as far as 200 notches of Ctrl + the wheel go,
// then recording for five seconds with Auto-scroll off, so that the view
// is left as the wheel made it: the window's memory stays small, since the
// view of an empty sample is a few seconds at most and the ruler and grid
// draw what the canvas has room for.
TEST_F(WindowTest, ZoomedOutEmptyWindowRecordsInLittleMemory) {
  JackServer server("korvane-window-zoom-" + std::to_string(getpid()));
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  // The sanitizer holds freed memory back (up to 256 MB) before reusing it:
  // without that quarantine the figure is the window's own.
  const auto opened = open_in_theme(false, server.name(), {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"});
  ASSERT_TRUE(opened);
  const auto [pid, w, g] = *opened;
  const std::string cx = std::to_string(g.x + g.w / 2), cy = std::to_string(g.y + g.h / 2);
  ASSERT_TRUE(xdotool({"mousemove", cx, cy, "sleep", "0.3", "keydown", "ctrl", "click", "--repeat", "200", "--delay",
                       "5", "5", "keyup", "ctrl"}));

  // Auto-scroll is the last button of the transport row, lit while on:
  // the first pixel from the row's right end that is not the panel's.
  const int row_y = static_cast<int>(kTransportY * kGuiZoom);
  const Brightness before = capture(g);
  ASSERT_FALSE(before.sum.empty());
  const int panel = before.at(g.w - 2, row_y);
  int edge = g.w - 2;
  while (edge > g.w / 2 && std::abs(before.at(edge, row_y) - panel) < 30) --edge;
  ASSERT_GT(edge, g.w / 2) << "no Auto-scroll button";
  const int bx = edge - static_cast<int>(12 * kGuiZoom);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + bx), std::to_string(g.y + row_y), "sleep", "0.3", "click",
                       "1", "sleep", "0.3", "mousemove", cx, cy}));
  EXPECT_TRUE(wait_for([&] { return std::abs(capture(g).at(bx, row_y) - before.at(bx, row_y)) >= 30; }, 10s))
      << "Auto-scroll did not go off";

  ASSERT_TRUE(press_key("r"));
  uint64_t most = 0;
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the window ended";
    most = std::max(most, resident_bytes(pid));
    std::this_thread::sleep_for(100ms);
  }
  screenshot("zoomed-out-empty-recording");
  ASSERT_TRUE(press_key("r"));
  EXPECT_GT(most, 0u);
  EXPECT_LT(most, 300u << 20) << "resident memory reached " << (most >> 20) << " MB";
  // The take holds audio: closing asks first instead of ending the window.
  std::this_thread::sleep_for(500ms);
  close_window(w);
  EXPECT_FALSE(wait_exit(pid, 3s)) << "nothing was recorded";
}

// A JACK server whose process has stopped holds every client open. The
// window chosen to use it comes up and paints all the same, within two
// seconds of the time a start takes with a server that answers; once the
// server goes on, the window's output opens there by itself.
TEST_F(WindowTest, AStoppedJackServerDoesNotHoldTheWindowBack) {
  JackServer server("korvane-window-stalled-" + std::to_string(getpid()));
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  auto seconds_since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  auto started = std::chrono::steady_clock::now();
  const auto answered = open_in_theme(false, server.name());
  const double answered_took = seconds_since(started);
  ASSERT_TRUE(answered);
  close_and_wait(answered->pid, answered->window);

  server.pause();
  started = std::chrono::steady_clock::now();
  const auto stalled = open_in_theme(false, server.name());
  const double stalled_took = seconds_since(started);
  ASSERT_TRUE(stalled) << "the window did not come up";
  std::this_thread::sleep_for(500ms);
  screenshot("stalled-jack-server");
  std::printf("the window came up in %.2f s with the server answering, %.2f s with it stopped\n", answered_took,
              stalled_took);
  EXPECT_LT(stalled_took, answered_took + 2.0);

  server.resume();
  auto output_there = [&] {
    JackClientLease c = join_jack_server(server.name(), "korvane-test-look");
    return c && jack_port_by_name(c.handle(), "korvane-out:out_1") != nullptr;
  };
  EXPECT_TRUE(wait_for(output_there, 15s)) << "the output did not open once the server went on";
  close_and_wait(stalled->pid, stalled->window);
}

TEST_F(WindowTest, ProjectWithMarksShowsThemOnTheCanvas) {
  // Four seconds over the whole canvas: lanes from 58 to 1,439 GUI points.
  auto doc = std::make_shared<SampleDoc>();
  doc->title = "Marks";
  doc->channels.assign(1, std::vector<float>(4 * 44'100));
  for (size_t i = 0; i < doc->channels[0].size(); ++i) {
    doc->channels.write(0)[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / 44100.0));
  }
  Marker region;
  region.pos = 44'100;
  region.end = 88'200;
  region.name = "Verse";
  Marker tempo;
  tempo.pos = 22'050;
  tempo.name = "Faster";
  tempo.bpm = 140.0f;
  tempo.beats_per_bar = 3;
  doc->markers = {tempo, region};
  doc->loops = {{110'250, 154'350}};
  doc->downbeat = 11'025;
  ProjectSave save;
  save.current = {1, doc};
  save.take_counter = 1;
  save.settings.show_regions = true;
  save.settings.view_start = 0;
  save.settings.view_len = static_cast<double>(doc->channels[0].size());
  fs::create_directories(dir / "Marks");
  const std::string path = (dir / "Marks" / "Marks.korvane").string();
  ASSERT_FALSE(write_project(path, save).failed);

  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 Marks");
  ASSERT_TRUE(w);
  // The region's 4-point band (accent × 0.85 over the region's accent × 0.1
  // fill), in either theme, halfway between two grid lines: from the tempo
  // marker on they are a quarter beat at 140 BPM (4,725 samples) apart.
  const float lanes_width = 1167 / kGuiZoom - 58 - 36;
  const float x = 58 + (22'050 + 4'725 * 9.5f) / (4 * 44'100) * lanes_width, y = kCanvasTop + 24;
  auto band_colour = [](uint32_t bg, uint32_t accent) {
    std::array<int, 3> out{};
    for (int c = 0; c < 3; ++c) {
      const double a = (accent >> (16 - 8 * c)) & 0xFF, b = (bg >> (16 - 8 * c)) & 0xFF;
      const double under = a * 0.1 + b * 0.9;
      out[c] = static_cast<int>(a * 0.85 + under * 0.15 + 0.5);
    }
    return out;
  };
  const std::array<int, 3> light = band_colour(0xF6F7F9, 0xD9622B), dark = band_colour(0x1B1F27, 0xFF8A4C);
  auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 3) return false;
    return true;
  };
  std::optional<std::array<int, 3>> seen;
  const bool shown = wait_for(
      [&] {
        seen = window_pixel(*w, static_cast<int>(x * kGuiZoom), static_cast<int>(y * kGuiZoom));
        return seen && (near(*seen, light) || near(*seen, dark));
      },
      20s);
  EXPECT_TRUE(shown) << "band pixel " << (seen ? (*seen)[0] : -1) << ", " << (seen ? (*seen)[1] : -1) << ", "
                     << (seen ? (*seen)[2] : -1);
  screenshot("project-with-marks");
  close_and_wait(pid, *w);
}

TEST_F(WindowTest, TakesStripLoadsATakeAndStartsANewOne) {
  // Takes 1 and 2 kept, take 3 on the timeline.
  auto take = [](uint32_t n) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->title = "Recording 0" + std::to_string(n);
    doc->channels.assign(1, std::vector<float>(44'100 * n, 0.25f));
    return ProjectTake{n, doc};
  };
  ProjectSave save;
  save.kept_takes = {take(1), take(2)};
  save.current = take(3);
  save.take_counter = 3;
  save.shared_markers = SharedMarkers{};
  fs::create_directories(dir / "Takes");
  const std::string path = (dir / "Takes" / "Takes.korvane").string();
  ASSERT_FALSE(write_project(path, save).failed);

  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 Recording 03");
  ASSERT_TRUE(w);
  const Geometry g = geometry(*w);
  // The strip's rows: 232 points at the right, the list 44 points below the
  // canvas's top, rows 72 points high and 8 apart; take 1 is the first row.
  auto at = [&](float x, float y) {
    return std::vector<std::string>{"mousemove", std::to_string(g.x + static_cast<int>(x * kGuiZoom)),
                                    std::to_string(g.y + static_cast<int>(y * kGuiZoom)), "sleep", "0.3"};
  };
  const float strip = g.w / kGuiZoom - 232;
  ASSERT_TRUE(focus(*w));
  auto titled = [&](const std::string& title) {
    return wait_for([&] { return utf8_property(*w, "_NET_WM_NAME") == "Korvane \u2013 " + title; }, 5s);
  };
  // Two clicks that a busy window reads in one frame count as one; a
  // second try on the row that is then the timeline's does nothing.
  auto row = at(strip + 160, kCanvasTop + 44 + 50);
  row.insert(row.end(), {"click", "--repeat", "2", "--delay", "120", "1"});
  bool loaded = false;
  for (int attempt = 0; attempt < 3 && !loaded; ++attempt) loaded = xdotool(row) && titled("Recording 01");
  EXPECT_TRUE(loaded) << "double-clicking take 1 did not load it";
  screenshot("takes-strip");
  auto plus = at(g.w / kGuiZoom - 24, kCanvasTop + 23);
  plus.insert(plus.end(), {"click", "1"});
  ASSERT_TRUE(xdotool(plus));
  EXPECT_TRUE(titled("Recording 04")) << "the new-take button did not start take 4";
  std::this_thread::sleep_for(300ms);
  close_window(*w);
}


// A missing file, and a FIFO, a device or a folder, named on the command
// line: the first frame never waits on it (a FIFO opened for reading waits
// for a writer, which never comes), so the window paints with the error box
// up, and Return closes the box over a window that goes on.
TEST_F(WindowTest, FileThatCannotBeOpenedShowsTheErrorBoxOverADarkenedWindow) {
  const std::string fifo = (dir / "pipe.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "folder.korvane");
  for (const std::string& path :
       {(dir / "missing.wav").string(), fifo, std::string("/dev/zero"), (dir / "folder.korvane").string()}) {
    SCOPED_TRACE(path);
    pid_t pid = start({path});
    std::optional<Window> w;
    ASSERT_TRUE(wait_for([&] { return (w = window_of(pid)).has_value(); }, 60s));
    std::optional<std::array<int, 3>> shown, plain;
    // The box is up from the first frame: wait for a steady corner, painted.
    shown = painted_corner(*w);
    ASSERT_TRUE(shown) << "the window never painted";
    if (path == fifo) screenshot("error-box");
    ASSERT_TRUE(focus(*w));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(wait_for(
        [&] {
          plain = window_pixel(*w, 2, 2);
          return plain && *plain != *shown;
        },
        10s));
    EXPECT_TRUE(darkened(*shown, *plain)) << brightness(*shown) << " against " << brightness(*plain);
    close_and_wait(pid, *w);
  }
}

TEST_F(WindowTest, PropertiesRenameAndUnsavedAudioAsksBeforeClosing) {
  ChannelVectors tone(1, std::vector<float>(4410));
  for (size_t i = 0; i < tone[0].size(); ++i) tone[0][i] = 0.5f * std::sin(2 * M_PI * 440.0 * i / 44100.0);
  const auto path = (dir / "tone.wav").string();
  ASSERT_FALSE(write_wav(path, 44100, tone, 16, false));
  const std::string before = read_file(path);
  pid_t pid = start({path});
  auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  ASSERT_TRUE(focus(*w));
  const auto plain = painted_corner(*w);
  ASSERT_TRUE(plain);

  // F2: Sample properties, its title field ready for typing.
  ASSERT_TRUE(xdotool({"key", "F2", "sleep", "0.5", "key", "ctrl+a", "sleep", "0.2", "type", "--delay", "30",
                       "Bass line"}));
  ASSERT_TRUE(xdotool({"sleep", "0.3", "key", "Return"}));
  EXPECT_TRUE(wait_window(pid, "Korvane \u2013 Bass line"));
  screenshot("properties-renamed");

  // Amp applied: unsaved audio. A close request leaves the window up and asks.
  ASSERT_TRUE(xdotool({"key", "alt+a", "sleep", "0.5", "key", "Return", "sleep", "0.5"}));
  close_window(*w);
  EXPECT_TRUE(wait_darkened(*w, *plain));
  EXPECT_FALSE(wait_exit(pid, 500ms)) << "the window closed without asking";
  screenshot("save-before-quitting");
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(wait_for([&] { return window_pixel(*w, 2, 2) == plain; }, 10s));

  close_window(*w);
  ASSERT_TRUE(wait_darkened(*w, *plain));
  ASSERT_TRUE(click_ghost_button(*w));
  auto code = wait_exit(pid, 30s);
  ASSERT_TRUE(code) << "\u201cDon\u2019t Save\u201d did not close the window";
  EXPECT_EQ(*code, 0);
  std::erase(started, pid);
  EXPECT_EQ(read_file(path), before) << "the sample on disk was not touched";
}

}  // namespace
}  // namespace korvane

// The real window when its address space runs short: a twenty-minute file
// is opened without a limit, then the running window's limit is lowered to
// a little above what it holds, so that the next large allocation (the
// spectrum's mono mix, the copy an edit makes) fails. The window stays up,
// says what failed and keeps the unsaved work.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>

#include "integration/menu_rows.h"
#include "integration/time_code.h"
#include "integration/file_chooser.h"
#include "platform/memory_room.h"
#include "project/json_reader.h"
#include "project/side_file.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

// The address space once it has stayed the same for a second (the window
// settles after a file is shown: peaks, textures, the first frames).
uint64_t settled_address_space(pid_t pid) {
  uint64_t last = address_space_bytes(pid), seen = 0;
  wait_for(
      [&] {
        std::this_thread::sleep_for(1s);
        seen = address_space_bytes(pid);
        return std::exchange(last, seen) == seen;
      },
      30s);
  return seen;
}

bool alive(pid_t pid) { return !wait_exit(pid, 200ms); }

// Answers the save question with "Save sample…", names `saved` in the file
// chooser and waits for the window to close: empty when it closed cleanly,
// else what went wrong. `scratch`: a file for the clipboard's text.
std::string save_from_question_and_close(pid_t pid, Window w, const fs::path& saved, const fs::path& scratch) {
  if (!press_key("Return")) return "the question took no key";
  if (std::string problem = name_in_chooser(pid, w, saved, scratch); !problem.empty()) return problem;
  const auto exit_code = wait_exit(pid, 120s);
  if (!exit_code) return "the window did not close once saved";
  return *exit_code == 0 ? "" : "the window ended with " + std::to_string(*exit_code);
}

// The window's lines on standard error that start with `start`.
std::vector<std::string> lines_starting(const fs::path& log, const std::string& start) {
  std::vector<std::string> out;
  std::istringstream in(read_file(log));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(start, 0) == 0) out.push_back(line);
  return out;
}

// Twenty minutes of stereo at 48 kHz in 32-bit float: 460 MB of audio.
constexpr size_t kFrames = size_t{48'000} * 60 * 20;

// A 480 Hz tone of `frames` frames (a period of exactly 100 samples).
void write_long_file(const fs::path& path, size_t frames = kFrames) {
  ChannelVectors audio(2, std::vector<float>(frames));
  std::array<float, 100> period{};
  for (size_t i = 0; i < period.size(); ++i) period[i] = 0.25f * static_cast<float>(std::sin(2 * M_PI * i / 100.0));
  for (auto& channel : audio)
    for (size_t i = 0; i < frames; ++i) channel[i] = period[i % period.size()];
  ASSERT_FALSE(write_wav(path.string(), 48'000, audio, 32, true));
}

// Room for the frames themselves (the GL driver's per-frame buffers), far
// less than the mono mix of the whole file (230 MB). The limit the window
// had before.
rlimit cap_address_space(pid_t pid, uint64_t used, uint64_t margin = uint64_t{96} << 20) {
  rlimit before{};
  EXPECT_EQ(prlimit(pid, RLIMIT_AS, nullptr, &before), 0);
  const rlimit capped{used + margin, before.rlim_max};
  EXPECT_EQ(prlimit(pid, RLIMIT_AS, &capped, nullptr), 0) << std::strerror(errno);
  std::cerr << "address space " << (used >> 20) << " MiB, limit set to " << (capped.rlim_cur >> 20) << " MiB\n";
  return before;
}

// Where the File button's menu shows its "File" row, the File list its
// "Export regions" row, and that submenu "For common use...", GUI points,
// laid out as the window lays them out for its size.
struct ExportRegionsRows {
  Pt file, export_regions, common_use;
};
ExportRegionsRows export_regions_rows(const Geometry& g, const TextMeasurer& m, UiRect file_button) {
  constexpr size_t kFile = 0, kExportRegions = 8;
  const FileButtonMenu menu(g, m, file_button, {kFile, kExportRegions});
  return {menu_row_point(menu.level(0), kFile), menu_row_point(menu.level(1), kExportRegions),
          menu_row_point(menu.level(2), 0)};
}

class LowMemoryWindowTest : public WindowTest {
 protected:
  // A dummy JACK server named `name` and this process, tried three times: a
  // loaded machine can keep one from answering in time.
  static void start_server(std::optional<JackServer>& server, const std::string& name) {
    for (int attempt = 0; attempt < 3 && !server; ++attempt) {
      server.emplace(name + std::to_string(getpid()));
      if (!server->wait_ready()) server.reset();
    }
  }
  // The long file shown in a window, with a marker: the unsaved work a
  // failure must not take.
  struct Shown {
    pid_t pid;
    Window window;
    std::array<int, 3> plain;
  };
  std::optional<Shown> show_long_file_with_marker(const std::vector<std::string>& env = {}) {
    path = dir / "long.wav";
    write_long_file(path);
    const pid_t pid = start({path.string()}, env);
    const auto w = wait_window(pid, "Korvane \u2013 long");
    if (!w || !focus(*w)) return std::nullopt;
    const auto plain = painted_corner(*w);
    if (!plain || !press_key("m")) return std::nullopt;
    return Shown{pid, *w, *plain};
  }
  fs::path path;

  bool says(const std::string& line) {
    return wait_for([&] { return !lines_starting(dir / "korvane.log", line).empty(); }, 20s);
  }
};

TEST_F(LowMemoryWindowTest, SpectrumAndInsertSilenceThatCannotGetMemorySaySoAndKeepTheMarker) {
  const std::optional<Shown> shown = show_long_file_with_marker();
  ASSERT_TRUE(shown) << "the file was not shown";
  const pid_t pid = shown->pid;
  const std::optional<Window> w = shown->window;
  const std::optional<std::array<int, 3>> plain = shown->plain;
  const uint64_t used = settled_address_space(pid);
  ASSERT_GT(used, uint64_t{kFrames} * 2 * sizeof(float));

  const rlimit before = cap_address_space(pid, used);

  ASSERT_TRUE(press_key("s"));
  EXPECT_TRUE(says("korvane: Not enough memory to show the spectrum"));
  ASSERT_TRUE(alive(pid)) << "the Spectrum view ended the window";
  screenshot("low-memory-spectrum");

  // Insert silence through its dialog, as typed: 30 bars at the play-head.
  ASSERT_TRUE(xdotool({"key", "alt+i", "sleep", "0.5", "key", "Tab", "sleep", "0.2", "key", "ctrl+a", "type",
                       "--delay", "30", "30"}));
  ASSERT_TRUE(xdotool({"sleep", "0.3", "key", "Return"}));
  EXPECT_TRUE(says("korvane: Not enough memory to insert silence"));
  ASSERT_TRUE(alive(pid)) << "Insert silence ended the window";
  screenshot("low-memory-insert-silence");
  // The dialog stays to be tried again; the status keeps saying why (the
  // spectrum, still short of memory, does not say so again over it).
  ASSERT_TRUE(xdotool({"sleep", "0.5", "key", "Escape", "sleep", "0.5"}));
  const std::vector<std::string> said = lines_starting(dir / "korvane.log", "korvane: ");
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "korvane: Not enough memory to insert silence");

  // With the memory back, the marker is still unsaved work: closing asks,
  // and saving from there writes it beside the audio, which is unchanged.
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, &before, nullptr), 0);
  close_window(*w);
  EXPECT_TRUE(wait_darkened(*w, *plain)) << "closing did not ask to save the marker";
  ASSERT_TRUE(alive(pid)) << "the window closed without asking";
  screenshot("low-memory-save-before-quitting");
  ASSERT_TRUE(press_key("Return"));  // "Save sample…"
  ASSERT_EQ(name_in_chooser(pid, *w, "saved.wav", dir / "clipboard"), "");
  const auto code = wait_exit(pid, 60s);
  ASSERT_TRUE(code) << "the window did not close once saved";
  EXPECT_EQ(*code, 0);
  std::erase(started, pid);
  std::string error;
  const auto saved = read_json_text(read_file(dir / "saved.kor"), read_sample_file_json, error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->len, kFrames);
  EXPECT_EQ(saved->meta.markers.size(), 1u);

  std::cerr << "korvane said:\n";
  for (const std::string& line : said) std::cerr << "  " << line << "\n";
}

// Under the same limit the file chooser, a process of its own, cannot end
// the window: Ctrl+O and Ctrl+S leave it up, and the unsaved marker is saved
// with the whole audio, through the chooser or, where the chooser could not
// run, through the offer to save into the home folder.
TEST_F(LowMemoryWindowTest, FileChoosersLeaveTheWindowUpAndTheWorkCanBeSaved) {
  const std::optional<Shown> shown = show_long_file_with_marker({"HOME=" + dir.string()});
  ASSERT_TRUE(shown) << "the file was not shown";
  const pid_t pid = shown->pid;
  const std::optional<Window> w = shown->window;
  const std::optional<std::array<int, 3>> plain = shown->plain;
  const rlimit before = cap_address_space(pid, settled_address_space(pid));

  // Either the chooser shows (and is closed) or the window says why not.
  auto chooser_or_word = [&](const std::string& what) {
    std::vector<Window> chooser;
    bool asked = false;
    EXPECT_TRUE(wait_for(
        [&] {
          if (!alive(pid)) return true;
          if (!(chooser = other_windows(pid, *w)).empty()) return true;
          auto c = window_pixel(*w, 2, 2);
          return asked = c && darkened(*c, *plain);
        },
        30s))
        << what << ": neither a chooser nor a word";
    EXPECT_TRUE(alive(pid)) << what << " ended the window";
    screenshot("low-memory-" + what);
    return std::pair{chooser, asked};
  };

  ASSERT_TRUE(press_key("ctrl+o"));
  auto [opened, said] = chooser_or_word("open");
  ASSERT_TRUE(alive(pid));
  if (!opened.empty()) {
    EXPECT_TRUE(dismiss_chooser(pid, *w));
  } else if (said) {
    ASSERT_TRUE(xdotool({"key", "Escape"}));
  }
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(alive(pid));

  // File, Export regions, For common use: the folder chooser, where the
  // test's folder is typed; the marker's region (the whole file) is written
  // there, without a copy of its audio that the limit has no room for.
  {
    const Geometry g = geometry(*w);
    const WindowFonts fonts;
    const ToolbarPlaces places = toolbar_places(fonts.measurer());
    const ExportRegionsRows rows = export_regions_rows(g, fonts.measurer(), places.file);
    auto at = [&](Pt p) {
      return std::vector<std::string>{"mousemove", std::to_string(g.x + static_cast<int>(std::lround(p.x * kGuiZoom))),
                                      std::to_string(g.y + static_cast<int>(std::lround(p.y * kGuiZoom))), "sleep",
                                      "0.4"};
    };
    auto click = [&](Pt p) {
      auto args = at(p);
      args.insert(args.end(), {"click", "1"});
      return xdotool(args);
    };
    ASSERT_TRUE(click({(places.file.left + places.file.right) / 2, static_cast<float>(kLeftRowY)}));
    ASSERT_TRUE(xdotool(at(rows.file)) && xdotool(at(rows.export_regions)) &&
                xdotool(at({rows.common_use.x, rows.export_regions.y})));
    ASSERT_TRUE(click(rows.common_use));
  }
  const fs::path regions = dir / "regions";
  fs::create_directories(regions);
  auto [picking, not_picked] = chooser_or_word("export-regions");
  ASSERT_TRUE(alive(pid));
  if (!picking.empty()) {
    // Out of the chooser's Recent list (where a typed folder is not taken)
    // to the home folder first.
    EXPECT_EQ(name_in_chooser(pid, *w, regions, dir / "clipboard", {{"alt+Home", "ctrl+l"}}), "");
    const fs::path region = regions / "Marker 1.wav";
    EXPECT_TRUE(alive(pid)) << "exporting the regions ended the window";
    std::error_code ec;
    EXPECT_TRUE(wait_for(
        [&] { return fs::exists(region, ec) && fs::file_size(region, ec) >= uint64_t{kFrames} * 2 * sizeof(float); },
        60s))
        << "the region was not exported whole: "
        << (lines_starting(dir / "korvane.log", "korvane: ").empty()
                ? std::string("nothing said")
                : lines_starting(dir / "korvane.log", "korvane: ").back());
  } else {
    ASSERT_TRUE(not_picked);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
  }
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(alive(pid));

  ASSERT_TRUE(press_key("ctrl+s"));
  auto [saving, offered] = chooser_or_word("save");
  ASSERT_TRUE(alive(pid));
  if (!saving.empty()) {
    ASSERT_EQ(name_in_chooser(pid, *w, dir / "saved.wav", dir / "clipboard"), "");
  } else {
    ASSERT_TRUE(offered);
    ASSERT_TRUE(press_key("Return"));  // "Save in home folder"
  }
  // The side file is the save's last file.
  fs::path side;
  EXPECT_TRUE(wait_for(
      [&] {
        for (const auto& e : fs::directory_iterator(dir))
          if (e.path().extension() == ".kor") side = e.path();
        return !side.empty();
      },
      120s))
      << "nothing was saved";
  EXPECT_TRUE(alive(pid)) << "saving ended the window";
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, &before, nullptr), 0);
  ASSERT_FALSE(side.empty());
  std::string error;
  const auto saved = read_json_text(read_file(side), read_sample_file_json, error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->len, kFrames);
  EXPECT_EQ(saved->meta.markers.size(), 1u);
  auto wav = side;
  EXPECT_GE(fs::file_size(wav.replace_extension(".wav")), uint64_t{kFrames} * 2 * sizeof(float)) << "not the whole audio";
}

// A recording that cannot grow: Shift+R appends a time code from a dummy
// JACK server to the long file under the same limit, so that the take's
// first growth (a copy of the whole file beside it) finds no room. R and
// Ctrl+W still reach the recording: R stops it, or says why and stops it
// once it can; Ctrl+W ends it and asks to save (shown once the window can
// draw again). Once the memory is back, the
// saved file holds the long file and after it every frame from Shift+R on:
// the time code runs on without a gap and without silence.
TEST_F(LowMemoryWindowTest, ARecordingThatCannotGrowStillStopsClosesWithTheQuestionAndLosesNothing) {
  std::optional<JackServer> server;
  start_server(server, "korvane-low-memory-");
  if (!server) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  const std::optional<Shown> shown =
      show_long_file_with_marker({"JACK_DEFAULT_SERVER=" + server->name(), "KORVANE_REPORT_STATE=1"});
  ASSERT_TRUE(shown) << "the file was not shown";
  const pid_t pid = shown->pid;
  const Window w = shown->window;
  const std::array<int, 3> plain = shown->plain;
  TimeCodeClient code(server->name());
  ASSERT_TRUE(code.ok());
  ASSERT_TRUE(wait_for([&] { return code.feed_our_input(); }, 30s)) << "no JACK input to feed";
  const XrunWatch watch(server->name());
  const rlimit before = cap_address_space(pid, settled_address_space(pid));
  // The window's state lines (KORVANE_REPORT_STATE) once the take has ended.
  auto recorded = [&] {
    for (const std::string& line : lines_starting(dir / "korvane.log", "state: "))
      if (line.find(" | Recorded ") != std::string::npos) return true;
    return false;
  };

  const auto recording_from = std::chrono::steady_clock::now();
  ASSERT_TRUE(press_key("shift+r"));
  EXPECT_TRUE(says("korvane: Not enough memory to keep the recording"))
      << "the take grew within the limit: no failure to try the keys on";
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(alive(pid)) << "the recording that could not grow ended the window";
  screenshot("low-memory-recording");

  const auto stop_pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(press_key("r"));
  EXPECT_TRUE(wait_for(
      [&] {
        return recorded() || !lines_starting(dir / "korvane.log",
                                             "korvane: Not enough memory to stop the recording yet: it goes on")
                                  .empty();
      },
      20s))
      << "R neither stopped the recording nor said why not";
  ASSERT_TRUE(alive(pid)) << "Stop ended the window";

  // The question is asked, but drawn only once memory is back: a window
  // short of memory while it records draws nothing.
  ASSERT_TRUE(press_key("ctrl+w"));
  ASSERT_TRUE(alive(pid)) << "Ctrl+W ended the window";
  screenshot("low-memory-recording-close");

  // With the memory back, the recording stops by itself; the question stays.
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, &before, nullptr), 0);
  EXPECT_TRUE(wait_for([&] { return recorded(); }, 60s)) << "the recording did not stop once it could";
  ASSERT_TRUE(wait_darkened(w, plain)) << "no question once the memory was back";
  const fs::path saved = dir / "recording.wav";
  const std::string save_fault = save_from_question_and_close(pid, w, saved, dir / "clipboard");
  ASSERT_EQ(save_fault, "");
  std::erase(started, pid);

  auto wav = read_wav_file(saved.string());
  ASSERT_TRUE(wav.ok()) << "the recording was not saved";
  auto& channels = wav->audio.channels;
  ASSERT_EQ(channels.size(), 2u);
  ASSERT_GT(channels[0].size(), kFrames) << "nothing was recorded after the file";
  EXPECT_EQ(channels[0][kFrames - 1], channels[1][kFrames - 1]) << "the file before the recording changed";
  const auto after_file = [&](size_t c) { return std::vector<float>(channels[c].begin() + kFrames, channels[c].end()); };
  const std::vector<float> hi = after_file(0), lo = after_file(1);
  const TimeCodeReading reading = read_time_code(hi, lo, 4 * JackServer::kPeriod);
  const double seconds = static_cast<double>(reading.take_frames) / JackServer::kRate;
  const double until_stop = std::chrono::duration<double>(stop_pressed - recording_from).count();
  std::cerr << "take " << seconds << " s, Shift+R to R " << until_stop << " s, silences " << reading.silences << "\n";
  EXPECT_GE(seconds, until_stop - 0.5) << "the take is shorter than the time recorded";
  EXPECT_EQ(reading.false_silence_frames, 0u) << reading.first_faults;
  // A cycle the server could not finish in time (the copy of the whole file
  // once the memory is back loads a busy machine) loses input whatever the
  // window does.
  EXPECT_LE(reading.unkept_gap_frames, uint64_t{watch.count()} * JackServer::kPeriod)
      << reading.first_faults << "with " << watch.count() << " xruns";
  EXPECT_LE(reading.first_sound, JackServer::kPeriod);
}

// A window left no room while it records: Shift+R appends a time code from
// a dummy JACK server to a short file, then the address space is capped at
// what the window holds and 256 KiB. The window stops drawing rather than
// fail inside the graphics driver, and lives; R stops the recording once
// memory allows, Ctrl+W asks to save, and the saved take holds the time code
// from Shift+R on without a fault. KORVANE_LOW_MEMORY_RUNS repeats it.
TEST_F(LowMemoryWindowTest, AWindowWithNoRoomWhileRecordingStopsDrawingAndKeepsTheTake) {
  std::optional<JackServer> server;
  start_server(server, "korvane-no-room-");
  if (!server) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  const char* runs_env = std::getenv("KORVANE_LOW_MEMORY_RUNS");
  const int runs = runs_env ? std::max(1, std::atoi(runs_env)) : 1;
  constexpr size_t kShort = 48'000;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const fs::path log = dir / "korvane.log";
    fs::remove(log);
    path = dir / "short.wav";
    write_long_file(path, kShort);
    const pid_t pid = start({path.string()}, {"JACK_DEFAULT_SERVER=" + server->name(), "KORVANE_REPORT_STATE=1"});
    const auto w = wait_window(pid, "Korvane \u2013 short");
    ASSERT_TRUE(w && focus(*w)) << "the file was not shown";
    const auto plain = painted_corner(*w);
    ASSERT_TRUE(plain);
    TimeCodeClient code(server->name());
    ASSERT_TRUE(code.ok());
    ASSERT_TRUE(wait_for([&] { return code.feed_our_input(); }, 30s)) << "no JACK input to feed";
    const XrunWatch watch(server->name());
    const uint64_t idle = settled_address_space(pid);
    const auto recording_from = std::chrono::steady_clock::now();
    ASSERT_TRUE(press_key("shift+r"));
    // The take's room taken: it records.
    ASSERT_TRUE(wait_for([&] { return address_space_bytes(pid) > idle; }, 20s));
    const rlimit before = cap_address_space(pid, address_space_bytes(pid), uint64_t{256} << 10);
    EXPECT_TRUE(says("korvane: Not enough memory to draw the window")) << "the window drew on";
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(alive(pid)) << "the window died without the memory to draw";

    const auto stop_pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(press_key("r"));
    ASSERT_TRUE(press_key("ctrl+w"));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(alive(pid)) << "R or Ctrl+W ended the window";
    // With the memory back the window draws again: the take has ended and
    // the question is shown.
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &before, nullptr), 0);
    EXPECT_TRUE(wait_for(
        [&] {
          for (const std::string& line : lines_starting(log, "state: "))
            if (line.find(" | Recorded ") != std::string::npos || line.find("could not be drawn") != std::string::npos)
              return true;
          return false;
        },
        60s))
        << "the recording did not end once it could";
    ASSERT_TRUE(wait_darkened(*w, *plain)) << "Ctrl+W did not ask to save the recording";
    const fs::path saved = dir / ("recording-" + std::to_string(run) + ".wav");
    const std::string save_fault = save_from_question_and_close(pid, *w, saved, dir / "clipboard");
    ASSERT_EQ(save_fault, "");
    std::erase(started, pid);

    auto wav = read_wav_file(saved.string());
    ASSERT_TRUE(wav.ok()) << "the recording was not saved";
    auto& channels = wav->audio.channels;
    ASSERT_EQ(channels.size(), 2u);
    ASSERT_GT(channels[0].size(), kShort) << "nothing was recorded after the file";
    const auto after_file = [&](size_t c) { return std::vector<float>(channels[c].begin() + kShort, channels[c].end()); };
    const TimeCodeReading reading = read_time_code(after_file(0), after_file(1), 4 * JackServer::kPeriod);
    const double seconds = static_cast<double>(reading.take_frames) / JackServer::kRate;
    const double until_stop = std::chrono::duration<double>(stop_pressed - recording_from).count();
    std::cerr << "take " << seconds << " s, Shift+R to R " << until_stop << " s, silences " << reading.silences << "\n";
    EXPECT_GE(seconds, until_stop - 0.5) << "the take is shorter than the time recorded";
    EXPECT_EQ(reading.false_silence_frames, 0u) << reading.first_faults;
    EXPECT_LE(reading.unkept_gap_frames, uint64_t{watch.count()} * JackServer::kPeriod)
        << reading.first_faults << "with " << watch.count() << " xruns";
  }
}

// A memory cgroup of the test's own, below the one this process runs in,
// limited to `limit` bytes: cgroup v1's memory controller, or v2 where the
// memory controller is delegated. Empty `dir` (and `why_not`) where this
// machine lets a test make none.
struct MemoryCgroupOfOurOwn {
  fs::path dir;
  bool v2 = false;
  std::string why_not;

  explicit MemoryCgroupOfOurOwn(uint64_t limit) {
    for (const MemoryCgroup& g : memory_cgroups()) {
      const fs::path at = g.top / g.path / ("korvane-test-" + std::to_string(getpid()));
      std::error_code ec;
      if (!fs::create_directory(at, ec)) {
        why_not += (g.v2 ? "v2: " : "v1: ") + ec.message() + "; ";
        continue;
      }
      const char* limit_file = g.v2 ? "memory.max" : "memory.limit_in_bytes";
      if (!fs::exists(at / limit_file) || !write(at / limit_file, limit)) {
        why_not += std::string(g.v2 ? "v2" : "v1") + ": no memory controller to limit; ";
        fs::remove(at, ec);
        continue;
      }
      // Swap would hide the limit: the window must meet it.
      if (fs::exists(at / "memory.swap.max")) write(at / "memory.swap.max", 0);
      if (fs::exists(at / "memory.memsw.limit_in_bytes")) write(at / "memory.memsw.limit_in_bytes", limit);
      dir = at;
      v2 = g.v2;
      return;
    }
    if (why_not.empty()) why_not = "no memory cgroup is mounted";
  }
  ~MemoryCgroupOfOurOwn() {
    std::error_code ec;
    if (!dir.empty()) fs::remove(dir, ec);
  }
  static bool write(const fs::path& file, uint64_t value) {
    std::ofstream out(file);
    out << value << "\n";
    out.flush();
    return static_cast<bool>(out);
  }
  // Processes the kernel killed in it for want of memory.
  uint64_t oom_kills() const {
    std::istringstream in(read_file(dir / (v2 ? "memory.events" : "memory.oom_control")));
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value)
      if (key == "oom_kill") return value;
    return 0;
  }
};

// An hour of stereo in a memory cgroup of 1.8 times its audio, as a
// container or a desktop's app scope with a limit holds a window: the open
// fits, a spare copy would not. The window lives 30 s after it has loaded
// and holds no spare copy; Normalize of the whole hour then either works or
// says there is not enough memory; the kernel kills nothing. Skipped where
// the machine lets a test make no memory cgroup. KORVANE_LOW_MEMORY_RUNS
// repeats it.
TEST_F(LowMemoryWindowTest, AnHourInACgroupOfLittleMoreThanItsAudioLivesWithoutASpareCopyAndEditsOrSaysWhyNot) {
  constexpr uint64_t kRate = 44'100, kHourFrames = kRate * 3600;
  constexpr uint64_t kAudio = kHourFrames * 2 * sizeof(float);
  const fs::path hour = dir / "hour.wav";
  const char* runs_env = std::getenv("KORVANE_LOW_MEMORY_RUNS");
  const int runs = runs_env ? std::max(1, std::atoi(runs_env)) : 1;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const MemoryCgroupOfOurOwn cgroup(kAudio * 18 / 10);
    if (cgroup.dir.empty()) GTEST_SKIP() << "no memory cgroup can be made here: " << cgroup.why_not;
    if (!fs::exists(hour)) {
      const std::string make = "ffmpeg -v error -nostdin -y -f lavfi -i "
                               "'sine=frequency=440:sample_rate=44100:duration=3600,volume=0.3' -ac 2 -c:a pcm_s16le '" +
                               hour.string() + "'";
      ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    const fs::path log = dir / "korvane.log";
    fs::remove(log);
    // The window is in the cgroup before it takes any memory.
    const pid_t pid = start({"-c", "echo $$ > '" + (cgroup.dir / "cgroup.procs").string() + "' && exec '" + KORVANE_BIN +
                                       "' '" + hour.string() + "'"},
                            {"KORVANE_REPORT_STATE=1", "JACK_DEFAULT_SERVER=korvane-cgroup-test-none"}, "/bin/sh");
    const auto loaded = [&] {
      for (const std::string& line : lines_starting(log, "state: "))
        if (line.find(" | Loaded hour.wav | ") != std::string::npos) return true;
      return false;
    };
    ASSERT_TRUE(wait_for([&] { return loaded() || !alive(pid); }, 120s)) << "the hour did not load";
    ASSERT_TRUE(alive(pid)) << "the window was killed while it opened the hour: " << cgroup.oom_kills()
                            << " killed for want of memory";
    // 30 s in which it could make a spare copy: none, and nothing killed.
    uint64_t most = 0;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && alive(pid)) {
      most = std::max(most, resident_bytes(pid));
      std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(alive(pid)) << "the window was killed after it had loaded: " << cgroup.oom_kills()
                            << " killed for want of memory";
    std::cerr << "resident at most " << (most >> 20) << " MiB, the audio " << (kAudio >> 20) << " MiB\n";
    EXPECT_LT(most, kAudio + kAudio / 2) << "a spare copy was made";

    // Ctrl+A Ctrl+N: Normalize works (Undo then undoes it) or says why not.
    const std::optional<Window> w = window_of(pid);
    ASSERT_TRUE(w && focus(*w));
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "ctrl+n"}));
    const auto said_no_memory = [&] { return !lines_starting(log, "korvane: Not enough memory").empty(); };
    long last = cpu_ticks(pid);
    int still = 0;
    wait_for(
        [&] {
          std::this_thread::sleep_for(200ms);
          const long now = cpu_ticks(pid);
          still = now == last ? still + 1 : 0;
          last = now;
          return said_no_memory() || still >= 3 || !alive(pid);
        },
        120s);
    ASSERT_TRUE(alive(pid)) << "Normalize got the window killed: " << cgroup.oom_kills()
                            << " killed for want of memory";
    if (said_no_memory()) {
      std::cerr << "Normalize said: " << lines_starting(log, "korvane: Not enough memory").back() << "\n";
    } else {
      ASSERT_TRUE(press_key("ctrl+z"));
      EXPECT_TRUE(wait_for(
          [&] {
            for (const std::string& line : lines_starting(log, "state: "))
              if (line.find(" | Undid Normalize | ") != std::string::npos) return true;
            return false;
          },
          60s))
          << "Normalize neither worked nor said why not";
      std::cerr << "Normalize worked\n";
    }
    screenshot("cgroup-normalize-" + std::to_string(run + 1));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(cgroup.oom_kills(), 0u);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
  }
}

}  // namespace
}  // namespace korvane

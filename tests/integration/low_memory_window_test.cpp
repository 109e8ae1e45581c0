// The real window when its address space runs short: a twenty-minute file
// is opened without a limit, then the running window's limit is lowered to
// a little above what it holds, so that the next large allocation (the
// spectrum's mono mix, the copy an edit makes) fails. The window stays up,
// says what failed and keeps the unsaved work.
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "integration/window_harness.h"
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

// A 480 Hz tone of kFrames frames (a period of exactly 100 samples).
void write_long_file(const fs::path& path) {
  ChannelVectors audio(2, std::vector<float>(kFrames));
  std::array<float, 100> period{};
  for (size_t i = 0; i < period.size(); ++i) period[i] = 0.25f * static_cast<float>(std::sin(2 * M_PI * i / 100.0));
  for (auto& channel : audio)
    for (size_t i = 0; i < kFrames; ++i) channel[i] = period[i % period.size()];
  ASSERT_FALSE(write_wav(path.string(), 48'000, audio, 32, true));
}

// Room for the frames themselves (the GL driver's per-frame buffers), far
// less than the mono mix of the whole file (230 MB). The limit the window
// had before.
rlimit cap_address_space(pid_t pid, uint64_t used) {
  constexpr uint64_t kMargin = uint64_t{96} << 20;
  rlimit before{};
  EXPECT_EQ(prlimit(pid, RLIMIT_AS, nullptr, &before), 0);
  const rlimit capped{used + kMargin, before.rlim_max};
  EXPECT_EQ(prlimit(pid, RLIMIT_AS, &capped, nullptr), 0) << std::strerror(errno);
  std::cerr << "address space " << (used >> 20) << " MiB, limit set to " << (capped.rlim_cur >> 20) << " MiB\n";
  return before;
}

class LowMemoryWindowTest : public WindowTest {
 protected:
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
  std::vector<Window> chooser;
  ASSERT_TRUE(wait_for([&] { return !(chooser = other_windows(pid, *w)).empty(); }, 20s)) << "no file chooser";
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(chooser.front()), "key", "ctrl+a", "type", "--delay",
                       "30", "saved.wav"}));
  ASSERT_TRUE(xdotool({"sleep", "0.3", "key", "Return"}));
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
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(opened.front()), "key", "Escape"}));
    EXPECT_TRUE(wait_for([&] { return other_windows(pid, *w).empty(); }, 20s));
  } else if (said) {
    ASSERT_TRUE(xdotool({"key", "Escape"}));
  }
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(alive(pid));

  ASSERT_TRUE(press_key("ctrl+s"));
  auto [saving, offered] = chooser_or_word("save");
  ASSERT_TRUE(alive(pid));
  if (!saving.empty()) {
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(saving.front()), "key", "ctrl+a", "type", "--delay",
                         "30", (dir / "saved.wav").string()}));
    ASSERT_TRUE(xdotool({"sleep", "0.3", "key", "Return"}));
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

}  // namespace
}  // namespace korvane

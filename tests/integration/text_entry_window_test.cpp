// Text given to the real window's fields the ways people give it: pastes,
// each from a new owner of the clipboard, and names of a whole file of
// characters above U+FFFF scrolled across, edited and saved beside a
// second file opened in the same window.
#include <imgui_internal.h>

#include <csignal>
#include <cstdlib>

#include "integration/file_chooser.h"
#include "integration/text_edits.h"
#include "project/json_reader.h"

namespace korvane::window_test {
namespace {

std::string utf8_of(char32_t c) {
  char out[5] = {};
  ImTextCharToUtf8(out, static_cast<unsigned int>(c));
  return out;
}

// Pastes into the Title, one after another, each text put on the
// clipboard by an owner of its own (plain text and text above U+FFFF in
// turn): every one lands, none tried again. KORVANE_PASTES sets how many
// (a dozen by default; fifty by hand).
TEST_F(WindowTest, PastesIntoTheTitleLandEveryTime) {
  const char* asked = std::getenv("KORVANE_PASTES");
  const int pastes = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 12;
  const fs::path wav = dir / "pastes.wav";
  ASSERT_FALSE(write_side_file(wav, sample_with_side_file(wav)));
  const pid_t pid = start({wav.string()}, {theme_path(false)});
  const auto w = wait_window(pid, "Korvane \u2013 pastes");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  int landed = 0;
  std::string missed;
  for (int i = 0; i < pastes; ++i) {
    const std::string text =
        i % 2 ? "Paste " + std::to_string(i) : "\U0001F3B5" + std::to_string(i) + "\U0001F600\U0001D538";
    ASSERT_TRUE(set_clipboard_text(text, dir / "clip.txt"));
    ASSERT_TRUE(edit_title(*w, {"ctrl+a", "ctrl+v"}, "")) << "paste " << i;
    const std::string want = "Korvane \u2013 " + text;
    if (wait_for([&] { return utf8_property(*w, "_NET_WM_NAME") == want; }, 10s))
      ++landed;
    else
      missed += "\n  " + std::to_string(i) + ": " + utf8_property(*w, "_NET_WM_NAME").value_or("no title");
  }
  std::printf("pastes landed: %d of %d\n", landed, pastes);
  EXPECT_EQ(landed, pastes) << "missed:" << missed;
}

// An xclip that owns the CLIPBOARD with `text` in the foreground (its
// process is the owner), once it serves it; 0 when it does not.
pid_t foreground_clipboard_owner(const std::string& text, const fs::path& scratch) {
  std::ofstream(scratch, std::ios::binary) << text;
  const pid_t pid = spawn({"xclip", "-quiet", "-i", "-selection", "clipboard", scratch.string()},
                          {"DISPLAY=:" + std::to_string(g_x.number)}, "/dev/null");
  if (pid <= 0) return 0;
  const fs::path served = scratch.string() + ".served";
  if (wait_for([&] { return clipboard_text(served) == text; }, 10s)) return pid;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 0;
}

// The clipboard's owner stops answering while the window pastes: one that
// answers two seconds late (SDL gave up after one and pasted nothing) still
// has its text pasted; one that never answers leaves the title as it was,
// and the status says the clipboard could not be read. The window draws
// on meanwhile.
TEST_F(WindowTest, APasteWaitsForASlowClipboardOwnerAndSaysWhenItCannotBeRead) {
  const fs::path wav = dir / "slow.wav";
  ASSERT_FALSE(write_side_file(wav, sample_with_side_file(wav)));
  const pid_t pid = start({wav.string()}, {theme_path(false), "KORVANE_REPORT_STATE=1"});
  const auto w = wait_window(pid, "Korvane \u2013 slow");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  const auto titled = [&](const std::string& title) {
    return utf8_property(*w, "_NET_WM_NAME") == "Korvane \u2013 " + title;
  };
  const auto opened_title = [&] {
    const Picture plain = middle_of(*w);
    return press_key("F2") && wait_for([&] { return middle_covered(*w, plain); }, 20s);
  };

  const std::string late = "Late \U0001F600";
  pid_t owner = foreground_clipboard_owner(late, dir / "late.txt");
  ASSERT_NE(owner, 0);
  ASSERT_TRUE(opened_title());
  ASSERT_EQ(kill(owner, SIGSTOP), 0);
  ASSERT_TRUE(xdotool({"key", "ctrl+a", "ctrl+v", "Return"}));
  std::this_thread::sleep_for(2500ms);  // the owner's silence
  ASSERT_EQ(kill(owner, SIGCONT), 0);
  EXPECT_TRUE(wait_for([&] { return titled(late); }, 20s)) << utf8_property(*w, "_NET_WM_NAME").value_or("none");

  const std::string never = "Never";
  const pid_t silent = foreground_clipboard_owner(never, dir / "never.txt");
  ASSERT_NE(silent, 0);
  EXPECT_TRUE(wait_exit(owner, 10s)) << "the first owner kept the clipboard";
  ASSERT_TRUE(opened_title());
  ASSERT_EQ(kill(silent, SIGSTOP), 0);
  ASSERT_TRUE(xdotool({"key", "ctrl+a", "ctrl+v", "Return"}));
  const auto said = [&] {
    for (const ReportedState& s : reported_states(dir / "korvane.log"))
      if (s.status.starts_with("Could not read the clipboard: ")) return true;
    return false;
  };
  EXPECT_TRUE(wait_for(said, 30s));
  kill(silent, SIGKILL);
  waitpid(silent, nullptr, 0);
  EXPECT_TRUE(titled(late)) << utf8_property(*w, "_NET_WM_NAME").value_or("none");
}

// A side file's marks as saved, by position.
std::vector<Marker> saved_marks(const fs::path& wav) {
  std::string error;
  const auto saved = read_json_text(read_file(side_file_path(wav)), read_sample_file_json, error);
  EXPECT_TRUE(saved) << error;
  return saved ? saved->meta.markers : std::vector<Marker>{};
}

// A window that loads 10,000 different characters above U+FFFF (100
// regions of 100 each) and scrolls across them region by region, then
// edits the name of its first marker and saves; opens a second file with
// "🎵A😀B" in its name and its marker's name, edits and saves that too.
// Every name comes back exactly, the edits exactly, and nothing becomes
// U+FFFD (the window once lent a character of its own to each character it
// drew, 6,400 in all, and gave the rest up).
TEST_F(WindowTest, TenThousandCharactersAboveTheFirstPlaneKeepEveryNameExact) {
  constexpr int kRegions = 100, kPerName = 100;
  const fs::path wav = dir / "many.wav";
  SampleFile side = sample_with_side_file(wav);
  Marker first;
  first.pos = 0;  // its flag at the left of the lanes in full view
  first.name = "Late \U0001F600\U0001D538";
  side.meta.markers.push_back(first);
  for (int r = 0; r < kRegions; ++r) {
    Marker m;
    m.pos = kTextFrames / 10 + (kTextFrames * 9 / 10) * static_cast<uint64_t>(r) / kRegions;
    m.end = kTextFrames / 10 + (kTextFrames * 9 / 10) * static_cast<uint64_t>(r + 1) / kRegions;
    m.name = "S" + std::to_string(r) + " ";
    for (int k = 0; k < kPerName; ++k) m.name += utf8_of(0x20000 + static_cast<char32_t>(r * kPerName + k));
    side.meta.markers.push_back(std::move(m));
  }
  ASSERT_FALSE(write_side_file(wav, side));
  const std::string name = "\U0001F3B5A\U0001F600B";
  const fs::path other = dir / (name + ".wav");
  SampleFile other_side = sample_with_side_file(other);
  Marker named;
  named.pos = 0;
  named.name = name;
  other_side.meta.markers.push_back(named);
  ASSERT_FALSE(write_side_file(other, other_side));

  const pid_t pid = start({wav.string()}, {theme_path(false)});
  const auto w = wait_window(pid, "Korvane \u2013 many");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  // Region after region in view, each drawn before the next is asked for.
  const Geometry g = geometry(*w);
  ASSERT_TRUE(press_key("Right"));
  ASSERT_TRUE(press_key("End"));
  for (int r = 1; r < kRegions; ++r) {
    const Picture before = capture_rgb(g);
    ASSERT_TRUE(press_key("Right"));
    ASSERT_TRUE(wait_for([&] { return pixels_differing(capture_rgb(g), before) > 0; }, 10s)) << "region " << r;
  }
  screenshot("ten-thousand-characters-scrolled");
  // Back to the whole sample: the first marker's name edited.
  ASSERT_TRUE(press_key("Home"));
  std::this_thread::sleep_for(500ms);
  screenshot("ten-thousand-characters-full-view");
  ASSERT_EQ(edit_in_dialog(*w, [&] { return open_first_marker_dialog(*w); }, "z", true), "");
  const fs::path saved = dir / "many.wav";
  const std::string json = save_through_the_chooser(pid, *w, saved);
  EXPECT_EQ(json.find("\xEF\xBF\xBD"), std::string::npos) << "U+FFFD saved";
  std::vector<Marker> marks = saved_marks(saved);
  ASSERT_EQ(marks.size(), side.meta.markers.size());
  EXPECT_EQ(marks[0].name, first.name + "z");
  for (size_t i = 1; i < marks.size(); ++i) ASSERT_EQ(marks[i].name, side.meta.markers[i].name) << "mark " << i;

  // The second file, opened in the same window.
  ASSERT_TRUE(press_key("ctrl+o"));
  ASSERT_EQ(name_in_chooser(pid, *w, other, dir / "chooser-clip", {{"ctrl+l"}}), "");
  ASSERT_TRUE(wait_for([&] { return utf8_property(*w, "_NET_WM_NAME") == "Korvane \u2013 " + name; }, 30s))
      << utf8_property(*w, "_NET_WM_NAME").value_or("no title");
  ASSERT_TRUE(focus(*w));
  ASSERT_EQ(edit_in_dialog(*w, [&] { return open_first_marker_dialog(*w); }, "x", true), "");
  ASSERT_TRUE(edit_title(*w, {"End"}, "\U0001F600y"));
  const fs::path other_saved = dir / (name + "\U0001F600y.wav");
  const std::string other_json = save_through_the_chooser(pid, *w, other_saved);
  EXPECT_EQ(other_json.find("\xEF\xBF\xBD"), std::string::npos) << other_json;
  EXPECT_NE(other_json.find("\"title\": \"" + name + "\U0001F600y\""), std::string::npos) << other_json;
  marks = saved_marks(other_saved);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].name, name + "x");
  close_and_wait(pid, *w);
}

}  // namespace
}  // namespace korvane::window_test

// The real window opening an hour of FLAC named on the command line: the
// file is read off the window's thread, so the window paints its status
// naming the file before the open ends; a click made meanwhile is not
// applied to the document that arrives; Escape leaves the window as it was.
#include "integration/window_harness.h"

namespace korvane {
namespace {

using namespace window_test;

struct OpenWindowTest : WindowTest {
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    char tmpl[] = "/tmp/korvane-open-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    hour_dir = tmpl;
    // A quiet mono sine: quick to make and small, an hour all the same.
    const std::string made = (hour_dir / "hour.flac").string();
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=48000:duration=3600,volume=0.01' "
                                "-ac 1 -sample_fmt s16 -compression_level 0 '" +
                                made + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    fs::remove_all(hour_dir);
    WindowTest::TearDownTestSuite();
  }

  static std::string hour() { return (hour_dir / "hour.flac").string(); }

  std::vector<ReportedState> states() { return reported_states(dir / "korvane.log"); }
  bool any_state(const std::function<bool(const ReportedState&)>& is) {
    const auto all = states();
    return std::any_of(all.begin(), all.end(), is);
  }
  static bool opening(const ReportedState& s) { return s.status.starts_with("Opening hour.flac: "); }
  static bool loaded(const ReportedState& s) { return s.status == "Loaded hour.flac"; }

  // The window of a new process opening the hour, once it painted the
  // status of the open.
  std::optional<Window> start_opening(pid_t& pid) {
    pid = start({hour()}, {"KORVANE_REPORT_STATE=1", "JACK_DEFAULT_SERVER=korvane-open-test-none"});
    auto w = wait_window(pid, kTitle);
    if (!w) return std::nullopt;
    if (!wait_for([&] { return any_state(opening); }, 30s)) return std::nullopt;
    return w;
  }

  static inline fs::path hour_dir;
};

TEST_F(OpenWindowTest, PaintsItsStatusWhileOpeningAndDropsAClickMadeMeanwhile) {
  pid_t pid = 0;
  const auto w = start_opening(pid);
  ASSERT_TRUE(w) << "the window painted no status of the open";
  // Painted before the open ended: the window still shows its own document.
  const auto first = states();
  const auto shown = std::find_if(first.begin(), first.end(), opening);
  ASSERT_NE(shown, first.end());
  EXPECT_EQ(shown->title, kTitle);
  ASSERT_FALSE(any_state(loaded)) << "the open ended before the test could click";
  ASSERT_TRUE(painted_corner(*w)) << "the window is not painted while it opens";
  screenshot("opening-hour");

  // A click on the waveform's middle while the file is read.
  const Geometry g = geometry(*w);
  const std::string x = std::to_string(g.x + g.w / 2), y = std::to_string(g.y + g.h / 2);
  ASSERT_TRUE(xdotool({"mousemove", x, y, "click", "1"}));
  const bool clicked_while_opening = !any_state(loaded);

  ASSERT_TRUE(wait_for([&] { return any_state(loaded); }, 60s)) << "the hour never opened";
  std::this_thread::sleep_for(1s);
  const auto after = states();
  const auto at = std::find_if(after.begin(), after.end(), loaded);
  ASSERT_NE(at, after.end());
  EXPECT_EQ(at->title, "Korvane \u2013 hour");
  for (auto s = at; s != after.end(); ++s)
    EXPECT_EQ(s->position, 0) << "the click made while opening moved the play position";
  EXPECT_TRUE(clicked_while_opening) << "the click came after the open; it tells nothing";

  // The same click once the hour is open does move the play position: the
  // check above could have seen one.
  ASSERT_TRUE(xdotool({"mousemove", x, y, "click", "1"}));
  EXPECT_TRUE(wait_for([&] { return any_state([](const ReportedState& s) { return s.position > 0; }); }, 10s))
      << "a click on the open document did not move the play position";
  close_and_wait(pid, *w);
}

TEST_F(OpenWindowTest, EscapeWhileOpeningLeavesTheWindowAsItWas) {
  pid_t pid = 0;
  const auto w = start_opening(pid);
  ASSERT_TRUE(w) << "the window painted no status of the open";
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(press_key("Escape"));
  const auto cancelled = [](const ReportedState& s) { return s.status == "Opening hour.flac cancelled"; };
  ASSERT_TRUE(wait_for([&] { return any_state(cancelled); }, 10s)) << "Escape did not cancel the open";
  EXPECT_FALSE(any_state(loaded)) << "the open ended before Escape";
  // Until the reading given up has ended (the process stops working), and a
  // moment more: nothing of it arrives.
  long ticks = cpu_ticks(pid);
  for (int i = 0; i < 60; ++i) {
    std::this_thread::sleep_for(500ms);
    const long now = cpu_ticks(pid);
    if (now - ticks <= 2) break;
    ticks = now;
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(any_state(loaded));
  EXPECT_EQ(utf8_property(*w, "_NET_WM_NAME"), kTitle);
  EXPECT_EQ(states().back().title, kTitle);
  close_and_wait(pid, *w);
}

// Start-up measurements time a command line's open to its first frame: that
// frame must show the file opened, not the status of its reading.
TEST_F(OpenWindowTest, AStartUpMeasurementEndsAtTheFirstFrameThatShowsTheFile) {
  const pid_t pid = start({hour()}, {"KORVANE_REPORT_STATE=1", "KORVANE_EXIT_AFTER_FIRST_FRAME=1",
                                     "JACK_DEFAULT_SERVER=korvane-open-test-none"});
  ASSERT_EQ(wait_exit(pid, 120s), std::optional<int>(0)) << "the window did not close after its first frame";
  const std::string log = read_file(dir / "korvane.log");
  const std::size_t end = log.find("first frame\n");
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_TRUE(any_state(opening)) << "the open ended before the window painted: the test tells nothing";
  const std::size_t last = log.rfind("state: ", end);
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(log.substr(last, end - last).find("| Loaded hour.flac |"), std::string::npos) << log.substr(last, end - last);
}

TEST_F(OpenWindowTest, ClosingWhileOpeningEndsTheProgramAtOnce) {
  pid_t pid = 0;
  const auto w = start_opening(pid);
  ASSERT_TRUE(w) << "the window painted no status of the open";
  ASSERT_FALSE(any_state(loaded));
  // The read still runs on its own thread: the program ends all the same,
  // without waiting for it and without a fault.
  const auto asked = std::chrono::steady_clock::now();
  close_and_wait(pid, *w);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 20s);
}

}  // namespace
}  // namespace korvane

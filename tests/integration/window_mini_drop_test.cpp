// The window's own geometry commands, drops and first-frame tidy-up under
// a virtual X server: the mini view by its shortcut, files dropped by a
// small XDND source as a file manager would drop them, and the previous
// program file an update left beside the program.
#include "integration/window_harness.h"
#include "integration/xdnd_drop.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

// Interns `name` on `d` with only_if_exists False, so the atom is created if the server lacks it
// and compares equal to what windows send.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Whether `w`'s size hints ask for at least `min_w` × `min_h`.
std::optional<std::pair<int, int>> min_size_hint(Window w) {
  XSizeHints hints{};
  long supplied = 0;
  // Unreadable hints, or hints without PMinSize set, give nullopt instead of a pair of zeros.
  if (!XGetWMNormalHints(g_x.display, w, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return std::pair{hints.min_width, hints.min_height};
}

// Listens on the root window, as a window manager would, for the
// _NET_WM_STATE requests windows send there (no window manager runs).
class RootListener {
 public:
  // A connection of its own, so its event queue holds only root-window events and the harness's
  // display is left alone. EWMH clients send _NET_WM_STATE requests to the root with
  // SubstructureNotifyMask, which this selection receives. XSync makes the selection take effect
  // before the test sends its shortcut.
  RootListener() : d_(XOpenDisplay((":" + std::to_string(g_x.number)).c_str())) {
    if (d_) {
      XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
      XSync(d_, False);
    }
  }
  ~RootListener() {
    if (d_) XCloseDisplay(d_);
  }
  // Whether `w` asked to be added to (or removed from) the state `name`.
  bool saw_state(Window w, const char* name, bool add, std::chrono::milliseconds timeout) {
    return d_ && wait_for(
                     [&] {
                       // Each poll drains every queued event. A matching request records whether
                       // its action, data.l[0] (1 add, 0 remove), is the wanted one; data.l[1]
                       // names the state.
                       while (XPending(d_)) {
                         XEvent ev;
                         XNextEvent(d_, &ev);
                         if (ev.type == ClientMessage && ev.xclient.window == w &&
                             ev.xclient.message_type == atom(d_, "_NET_WM_STATE") &&
                             static_cast<Atom>(ev.xclient.data.l[1]) == atom(d_, name))
                           seen_.push_back(ev.xclient.data.l[0] == (add ? 1 : 0));
                       }
                       // True once any matching request had the wanted action. seen_ keeps its
                       // entries across calls until forget().
                       return std::find(seen_.begin(), seen_.end(), true) != seen_.end();
                     },
                     timeout);
  }
  // Needed between checks: the earlier add is kept as true and would otherwise satisfy the later
  // check for a removal.
  void forget() { seen_.clear(); }

 private:
  Display* d_;
  std::vector<bool> seen_;
};

// Mono 440 Hz at half scale, with the phase computed at 44100 Hz; 4410 frames are a tenth of a
// second.
ChannelBuffers tone(size_t frames) {
  ChannelVectors t(1, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i) t[0][i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / 44100.0));
  return t;
}

TEST_F(WindowTest, MiniViewByItsShortcutAndBack) {
  pid_t pid = start();
  auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const Geometry before = geometry(*w);
  RootListener root;
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(xdotool({"key", "ctrl+shift+m"}));
  // The resize happens asynchronously, so the geometry is polled rather than read once.
  ASSERT_TRUE(wait_for([&] { return geometry(*w).w == 360 && geometry(*w).h == 100; }, 20s))
      << geometry(*w).w << "x" << geometry(*w).h;
  EXPECT_EQ(min_size_hint(*w), (std::pair{330, 92}));
  EXPECT_TRUE(root.saw_state(*w, "_NET_WM_STATE_ABOVE", true, 10s));
  screenshot("mini-view");

  // Clears the add seen above, so only the removal that Escape sends can pass the check at 309.
  root.forget();
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(wait_for([&] { return geometry(*w).w == before.w && geometry(*w).h == before.h; }, 20s))
      << geometry(*w).w << "x" << geometry(*w).h;
  EXPECT_TRUE(root.saw_state(*w, "_NET_WM_STATE_ABOVE", false, 10s));
  // The position is checked apart from the size: the window may reach its old size before it moves
  // back to its old place.
  EXPECT_TRUE(wait_for([&] { return geometry(*w).x == before.x && geometry(*w).y == before.y; }, 10s));
  EXPECT_EQ(min_size_hint(*w)->first, 1167);
  close_and_wait(pid, *w);
}

TEST_F(WindowTest, DroppedFileOpensAndWithShiftGrowsTheSavedTake) {
  ASSERT_FALSE(write_wav((dir / "tone.wav").string(), 44100, tone(4410), 16, false));
  pid_t pid = start();
  auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  // With no project open, the dropped file opens as the window's sample and the title names it.
  ASSERT_TRUE(xdnd_drop(*w, dir / "tone.wav"));
  EXPECT_TRUE(wait_window(pid, "Korvane \u2013 tone"));
  close_and_wait(pid, *w);

  // A project whose take holds a second of audio.
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->title = "P";
  doc->channels = tone(44100);
  ProjectSave save;
  save.current = {1, doc};
  save.take_counter = 1;
  const fs::path project = dir / "P" / "P.korvane";
  fs::create_directories(project.parent_path());
  ASSERT_FALSE(write_project(project.string(), save).failed);
  pid = start({project.string()});
  w = wait_window(pid, "Korvane \u2013 P");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  // Shift is held only around the drop. It is released before `dropped` is checked, so a failed
  // drop does not leave the key down for later cases.
  ASSERT_TRUE(xdotool({"keydown", "shift"}));
  const bool dropped = xdnd_drop(*w, dir / "tone.wav");
  ASSERT_TRUE(xdotool({"keyup", "shift"}));
  ASSERT_TRUE(dropped);
  const auto saved_before = fs::last_write_time(project);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(xdotool({"key", "ctrl+shift+s"}));  // save the project
  ASSERT_TRUE(wait_for([&] { return fs::last_write_time(project) != saved_before; }, 20s)) << "did not save";
  // The longest WAV under the project folder is the grown take. The one-second take (44100 frames)
  // plus the dropped tone (4410) gives 48510.
  size_t longest = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir / "P"))
    if (e.path().extension() == ".wav")
      if (auto wav = read_wav_file(e.path().string()); wav && !wav->audio.channels.empty())
        longest = std::max(longest, wav->audio.channels[0].size());
  EXPECT_EQ(longest, 44100u + 4410u) << "the take grew by the dropped tone";
  EXPECT_TRUE(wait_window(pid, "Korvane \u2013 P"));
  close_and_wait(pid, *w);
}

TEST_F(WindowTest, FirstFrameRemovesThePreviousProgramFile) {
  fs::create_directories(dir / "bin");
  const fs::path program = dir / "bin" / "korvane";
  // The program runs from a copy, so the stale file sits beside the running program in the test's
  // own folder.
  fs::copy_file(KORVANE_BIN, program);
  std::ofstream(dir / "bin" / "korvane.old") << "the program before the update";
  pid_t pid = start({}, {}, program.string());
  auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  // The stale file is removed while the program file itself stays, as the next check confirms.
  EXPECT_TRUE(wait_for([&] { return !fs::exists(dir / "bin" / "korvane.old"); }, 20s));
  EXPECT_TRUE(fs::exists(program));
  close_and_wait(pid, *w);
}

}  // namespace
}  // namespace korvane

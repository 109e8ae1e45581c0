// The keyboard driving the real window: a tone opened under a virtual X
// server, keys sent with xdotool, the canvas read back in pixels and the
// system clipboard read with xclip; and Undo pressed during a recording.
#include <jack/jack.h>

#include <map>

#include "integration/window_harness.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

// The middle half of the window's height: inside the canvas whatever the
// rows above and below it.
std::vector<int> canvas_band(const Geometry& g) {
  const Geometry band{g.x, g.y + g.h / 4, g.w, g.h / 2};
  return capture(band).sum;
}

// Pixels unlike the band's most common one: the waveform, the playhead.
size_t drawn_pixels(const std::vector<int>& band) {
  std::map<int, size_t> count;
  for (int v : band) ++count[v];
  size_t most = 0;
  for (const auto& [v, n] : count) most = std::max(most, n);
  return band.size() - most;
}

class KeysWindowTest : public WindowTest {
 protected:
  // A dummy server of the test's own. One starting while another one of
  // the user's does may fail to open JACK's shared registry; a moment later
  // it comes up.
  // It is made in place: a server is not copied.
  static void start_jack(std::optional<JackServer>& server, const std::string& prefix) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      server.emplace(prefix + std::to_string(getpid()));
      if (server->wait_ready()) return;
      server.reset();
      std::this_thread::sleep_for(1s);
    }
  }

  // Opens a 30-second tone and waits until the window has drawn it and
  // nothing changes any more; the band it shows then.
  std::vector<int> open_tone(const std::vector<std::string>& extra_env = {}) {
    ChannelVectors tone(1, std::vector<float>(30 * JackServer::kRate));
    for (size_t i = 0; i < tone[0].size(); ++i)
      tone[0][i] = 0.6f * static_cast<float>(std::sin(2 * M_PI * 3.0 * i / JackServer::kRate));
    const std::string path = (dir / "tone.wav").string();
    EXPECT_FALSE(write_wav(path, JackServer::kRate, tone, 16, false));
    pid = start({path}, extra_env);
    w = wait_window(pid, "Korvane \u2013 tone");
    if (!w) {
      // What the screen and the process's window, if any, show instead.
      screenshot("keys-no-window");
      if (auto any = window_of(pid))
        std::cerr << "the window is titled " << utf8_property(*any, "_NET_WM_NAME").value_or("(nothing)") << "\n";
      return {};
    }
    if (!wait_presence(pid)) return {};
    g = geometry(*w);
    if (!focus(*w)) return {};
    std::vector<int> drawn;
    wait_for(
        [&] {
          drawn = canvas_band(g);
          std::this_thread::sleep_for(300ms);
          return drawn_pixels(drawn) > 1000 && canvas_band(g) == drawn;
        },
        30s);
    return drawn;
  }

  // A settled picture of the band once `changed` holds for it: the window
  // may still be working through the keys.
  std::vector<int> settled(const std::function<bool(const std::vector<int>&)>& changed) {
    std::vector<int> band;
    wait_for(
        [&] {
          band = canvas_band(g);
          if (!changed(band)) return false;
          std::this_thread::sleep_for(300ms);
          return canvas_band(g) == band;
        },
        20s);
    return band;
  }

  pid_t pid = -1;
  std::optional<Window> w;
  Geometry g{};
};

TEST_F(KeysWindowTest, EditUndoRedoAndPlayFromTheKeyboard) {
  std::optional<JackServer> server;
  start_jack(server, "korvane-keys-test-");
  if (!server) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  fs::create_directories(dir / "config" / "korvane");
  std::ofstream(dir / "config" / "korvane" / "settings.json") << R"({"audio_system": "asio"})";
  const std::vector<int> before = open_tone({"JACK_DEFAULT_SERVER=" + server->name()});
  ASSERT_TRUE(w);
  ASSERT_GT(drawn_pixels(before), 1000u) << "the tone never showed";
  screenshot("keys-before-delete");

  ASSERT_TRUE(press_key("ctrl+a"));
  const std::vector<int> selected = settled([&](const auto& b) { return b != before; });
  screenshot("keys-selected");
  ASSERT_TRUE(press_key("Delete"));
  const std::vector<int> deleted = settled([&](const auto& b) { return drawn_pixels(b) * 4 < drawn_pixels(selected); });
  screenshot("keys-after-delete");
  EXPECT_LT(drawn_pixels(deleted) * 4, drawn_pixels(selected)) << "the waveform is still there";

  ASSERT_TRUE(press_key("ctrl+z"));
  EXPECT_TRUE(wait_for([&] { return canvas_band(g) == selected; }, 20s))
      << "undo does not show the picture from before Delete";
  screenshot("keys-after-undo");
  ASSERT_TRUE(press_key("ctrl+shift+z"));
  EXPECT_TRUE(wait_for([&] { return canvas_band(g) == deleted; }, 20s))
      << "redo does not show the picture from after Delete";
  ASSERT_TRUE(press_key("ctrl+z"));
  settled([&](const auto& b) { return b == selected; });

  // Space plays: the playhead moves; Space again stops it. The tone runs
  // long enough that it cannot end by itself while this is looked at, and a
  // loaded machine may take a while for either.
  auto moving = [&] {
    const std::vector<int> a = canvas_band(g);
    std::this_thread::sleep_for(300ms);
    return a != canvas_band(g);
  };
  ASSERT_TRUE(press_key("space"));
  EXPECT_TRUE(wait_for(moving, 5s)) << "nothing moves while playing";
  screenshot("keys-playing");
  ASSERT_TRUE(press_key("space"));
  EXPECT_TRUE(wait_for([&] { return !moving() && !moving(); }, 5s))
      << "the picture still moves after Space stopped playback";
  close_window(*w);
}

// Copy and Cut put the audio on the window's own clipboard and a marker
// text on the system one, so that other programs see something was copied;
// Paste inserts the audio back.
TEST_F(KeysWindowTest, CopyCutAndPasteFromTheKeyboard) {
  const fs::path scratch = dir / "clipboard.txt";
  const std::vector<int> before = open_tone();
  ASSERT_TRUE(w);
  ASSERT_GT(drawn_pixels(before), 1000u) << "the tone never showed";
  EXPECT_NE(clipboard_text(scratch), "Korvane audio") << "the clipboard holds audio before anything was copied";

  ASSERT_TRUE(press_key("ctrl+a"));
  const std::vector<int> selected = settled([&](const auto& b) { return b != before; });
  ASSERT_TRUE(press_key("ctrl+c"));
  std::optional<std::string> text;
  wait_for([&] { return (text = clipboard_text(scratch)) == "Korvane audio"; }, 10s);
  EXPECT_EQ(text, "Korvane audio");
  EXPECT_TRUE(canvas_band(g) == selected) << "copying changed the audio";

  // Another program copies meanwhile; Cut takes the clipboard back.
  ASSERT_TRUE(set_clipboard_text("from elsewhere", dir / "elsewhere.txt"));
  ASSERT_EQ(clipboard_text(scratch), "from elsewhere");
  ASSERT_TRUE(press_key("ctrl+x"));
  const std::vector<int> cut = settled([&](const auto& b) { return drawn_pixels(b) * 4 < drawn_pixels(selected); });
  screenshot("keys-after-cut");
  EXPECT_LT(drawn_pixels(cut) * 4, drawn_pixels(selected)) << "the waveform is still there after Cut";
  wait_for([&] { return (text = clipboard_text(scratch)) == "Korvane audio"; }, 10s);
  EXPECT_EQ(text, "Korvane audio");

  ASSERT_TRUE(press_key("ctrl+v"));
  const std::vector<int> pasted = settled([&](const auto& b) { return drawn_pixels(b) * 2 > drawn_pixels(selected); });
  screenshot("keys-after-paste");
  EXPECT_GT(drawn_pixels(pasted) * 2, drawn_pixels(selected)) << "Paste did not bring the waveform back";
  close_window(*w);
}

// Whether the server has a port of that name now, asked by a probe client.
bool jack_port_exists(const std::string& server, const std::string& port) {
  JackClientLease c = join_jack_server(server, "korvane-test-probe");
  return c && jack_port_by_name(c.handle(), port.c_str()) != nullptr;
}

// The length in seconds of the take on the timeline of a saved project.
std::optional<double> saved_seconds(const fs::path& project) {
  auto bytes = read_file_bytes(project.string());
  if (!bytes) return std::nullopt;
  auto loaded = load_project(project.string(), bytes.value());
  if (!loaded) return std::nullopt;
  return static_cast<double>(loaded.value().doc.length()) / std::max<uint32_t>(loaded.value().doc.rate, 1);
}

// Ctrl+Z during a recording is refused and says so on the status row; the
// recording goes on, keeps everything and comes off again with one Undo.
TEST_F(KeysWindowTest, UndoWhileRecordingIsRefusedAndTheTakeComesOffInOneStep) {
  std::optional<JackServer> server;
  start_jack(server, "korvane-keys-rec-");
  if (!server) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  const fs::path project = dir / "A" / "A.korvane";
  fs::create_directories(project.parent_path());
  ProjectSave save;
  auto empty = std::make_shared<SampleDoc>(new_sample_doc());
  empty->rate = JackServer::kRate;
  empty->title = "A";
  save.current = {1, empty};
  save.take_counter = 1;
  ASSERT_FALSE(write_project(project.string(), save).failed);
  pid = start({project.string()}, {"JACK_DEFAULT_SERVER=" + server->name()});
  w = wait_window(pid, "Korvane \u2013 A");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  g = geometry(*w);
  ASSERT_TRUE(focus(*w));
  const std::string input_port = "korvane-in:in_1";
  ASSERT_TRUE(wait_for([&] { return jack_port_exists(server->name(), input_port); }, 30s)) << "no JACK input";
  ASSERT_TRUE(wire_loopback(server->name()));
  const XrunWatch watch(server->name());

  // The status text sits left of the zoom slider and the regions toggle at
  // the right end of the bottom row.
  const int row_h = static_cast<int>(31 * kGuiZoom);
  const Geometry status_text{g.x + g.w / 2, g.y + g.h - row_h, g.w / 2 - static_cast<int>(170 * kGuiZoom), row_h};

  ASSERT_TRUE(press_key("r"));
  // The take's clock starts once the input is open (Record may open it anew).
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(wait_for([&] { return jack_port_exists(server->name(), input_port); }, 10s));
  const uint32_t xruns_before = watch.count();
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(started + 2s);
  const std::vector<int> before_undo = capture(status_text).sum;
  ASSERT_TRUE(press_key("ctrl+z"));
  EXPECT_TRUE(wait_for([&] { return capture(status_text).sum != before_undo; }, 900ms))
      << "the status row says nothing after Ctrl+Z";
  screenshot("keys-undo-while-recording");
  std::this_thread::sleep_until(started + 3s);
  ASSERT_TRUE(press_key("r"));
  const uint32_t xruns = watch.count() - xruns_before;

  auto saved = [&] {
    const auto written = fs::last_write_time(project);
    EXPECT_TRUE(press_key("ctrl+shift+s"));
    EXPECT_TRUE(wait_for([&] { return fs::last_write_time(project) != written; }, 20s)) << "the project was not saved";
    return saved_seconds(project);
  };
  // A cycle the server could not finish in time loses input on a busy
  // machine, whatever the window does.
  const double least = xruns ? 2.0 : 2.9;
  const std::optional<double> take = saved();
  ASSERT_TRUE(take);
  EXPECT_GE(*take, least) << "the take lost audio around the refused Undo (" << xruns << " xruns)";

  ASSERT_TRUE(press_key("ctrl+z"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(saved(), 0.0) << "one Undo did not take the whole recording off";
  close_and_wait(pid, *w);
}

}  // namespace
}  // namespace korvane

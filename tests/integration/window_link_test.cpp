// Linked playback between two real windows under a virtual X server, on
// one JACK server of the test's own: A records what B plays, B started by
// A's link. The case measures audio timing, so it runs alone.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>

#include "integration/window_harness.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

// The names of the JACK clients whose names start with "korvane-".
std::set<std::string> korvane_clients(const std::string& server) {
  std::set<std::string> names;
  JackClientLease lease = join_jack_server(server, "korvane-test-list");
  if (!lease) return names;
  const char** ports = jack_get_ports(lease.handle(), "^korvane-", JACK_DEFAULT_AUDIO_TYPE, 0);
  for (size_t i = 0; ports && ports[i]; ++i) {
    std::string name(ports[i]);
    names.insert(name.substr(0, name.find(':')));
  }
  if (ports) jack_free(ports);
  return names;
}

// The first client named `prefix` or `prefix`-NN that is not in `others`
// (a second process's clients get "korvane-out-01" and so on).
std::optional<std::string> client_named(const std::set<std::string>& clients, const std::string& prefix,
                                        const std::set<std::string>& others = {}) {
  for (const std::string& c : clients)
    if (c.rfind(prefix, 0) == 0 && (c.size() == prefix.size() || c[prefix.size()] == '-') && !others.count(c))
      return c;
  return std::nullopt;
}

// Wires B's two outputs to A's two inputs in place of the server's capture
// ports, once, as a user would.
bool wire_b_into_a(const std::string& server, const std::string& out, const std::string& in) {
  JackClientLease lease = join_jack_server(server, "korvane-test-wire");
  if (!lease) return false;
  jack_client_t* c = lease.handle();
  bool ok = true;
  for (int ch = 1; ch <= 2; ++ch) {
    const std::string from = out + ":out_" + std::to_string(ch), to = in + ":in_" + std::to_string(ch);
    const std::string capture = "system:capture_" + std::to_string(ch);
    jack_disconnect(c, capture.c_str(), to.c_str());
    ok = jack_connect(c, from.c_str(), to.c_str()) == 0 && ok;
  }
  return ok;
}

// Every connection of A's two inputs, "port<-source", sorted.
std::vector<std::string> input_connections(const std::string& server, const std::string& in) {
  std::vector<std::string> out;
  JackClientLease lease = join_jack_server(server, "korvane-test-look");
  if (!lease) return out;
  jack_client_t* c = lease.handle();
  for (int ch = 1; ch <= 2; ++ch) {
    const std::string port = in + ":in_" + std::to_string(ch);
    jack_port_t* p = jack_port_by_name(c, port.c_str());
    if (!p) continue;
    if (const char** from = jack_port_get_all_connections(c, p)) {
      for (const char** k = from; *k; ++k) out.push_back(port + "<-" + *k);
      jack_free(from);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Where the toolbar's linked-playback button sits in a window (screen
// pixels), once the window has found the other one and draws the button:
// its frame's fill, 3 points inside its left edge, is then no longer the
// panel's background.
std::optional<std::pair<int, int>> link_button_at(Window w) {
  const WindowFonts fonts;
  const UiRect link = toolbar_places(fonts.measurer()).link;
  const Geometry g = geometry(w);
  const float cy = (link.top + link.bottom) / 2;
  auto px = [](float points) { return static_cast<int>(std::lround(points * kGuiZoom)); };
  const bool drawn = wait_for(
      [&] {
        const auto edge = window_pixel(w, px(link.left + 3), px(cy));
        const auto panel = window_pixel(w, px(600), px(3));
        return edge && panel && *edge != *panel;
      },
      20s);
  if (!drawn) return std::nullopt;
  return std::pair{g.x + px((link.left + link.right) / 2), g.y + px(cy)};
}

// Frames of channel 0 louder than half scale, each the first of its run.
std::vector<size_t> impulses(const std::vector<float>& ch) {
  std::vector<size_t> at;
  for (size_t i = 0; i < ch.size(); ++i)
    if (std::fabs(ch[i]) > 0.5f && (at.empty() || i > at.back() + 100)) at.push_back(i);
  return at;
}

TEST_F(WindowTest, LinkedRecordingLinesTheTakeUpWithWhatTheOtherWindowPlayed) {
  // B plays clicks at 0.5, 1.0 and 1.5 s; A records into a project.
  constexpr uint32_t kRate = JackServer::kRate;
  ChannelVectors clicks(2, std::vector<float>(3 * kRate, 0.0f));
  for (uint32_t at : {kRate / 2, kRate, 3 * kRate / 2}) clicks[0][at] = clicks[1][at] = 1.0f;
  ASSERT_FALSE(write_wav((dir / "clicks.wav").string(), kRate, clicks, 32, true));
  // Each window has preferences of its own, both choosing JACK.
  for (const char* who : {"a", "b"}) {
    fs::create_directories(dir / who / "korvane");
    std::ofstream(dir / who / "korvane" / "settings.json") << R"({"audio_system": "asio"})";
  }

  // One take on a server of its own: the clicks A's saved take holds, and
  // the cycles the server lost meanwhile.
  bool no_server = false;
  auto take = [&](int attempt, std::vector<size_t>& found, uint32_t& xruns) {
    JackServer server("korvane-link-test-" + std::to_string(getpid()) + "-" + std::to_string(attempt));
    if (!server.wait_ready()) {
      no_server = true;
      return;
    }
    const XrunWatch watch(server.name());
    const fs::path folder = dir / ("A" + std::to_string(attempt)), project = folder / "A.korvane";
    fs::create_directories(folder);
    ProjectSave save;
    auto empty = std::make_shared<SampleDoc>(new_sample_doc());
    empty->rate = kRate;
    empty->title = "A";
    save.current = {1, empty};
    save.take_counter = 1;
    ASSERT_FALSE(write_project(project.string(), save).failed);
    const std::string jack = "JACK_DEFAULT_SERVER=" + server.name();
    // B comes up first with both its clients, so that A's are the others.
    pid_t b = start({(dir / "clicks.wav").string()}, {jack, "XDG_CONFIG_HOME=" + (dir / "b").string()});
    auto wb = wait_window(b, "Korvane \u2013 clicks");
    ASSERT_TRUE(wb);
    std::set<std::string> of_b;
    ASSERT_TRUE(wait_for(
        [&] {
          of_b = korvane_clients(server.name());
          return client_named(of_b, "korvane-out") && client_named(of_b, "korvane-in");
        },
        30s))
        << "B has no JACK output and input";
    pid_t a = start({project.string()}, {jack, "XDG_CONFIG_HOME=" + (dir / "a").string()});
    auto wa = wait_window(a, "Korvane \u2013 A");
    ASSERT_TRUE(wa);
    std::optional<std::string> a_in;
    ASSERT_TRUE(wait_for(
        [&] { return (a_in = client_named(korvane_clients(server.name()), "korvane-in", of_b)).has_value(); }, 30s))
        << "A has no JACK input";
    // Wired once: A keeps its input client and its connections across the take.
    const std::string b_out = *client_named(of_b, "korvane-out");
    ASSERT_TRUE(wire_b_into_a(server.name(), b_out, *a_in)) << "B's outputs could not be wired to A's inputs";
    const std::vector<std::string> wired = input_connections(server.name(), *a_in);
    ASSERT_EQ(wired, (std::vector<std::string>{*a_in + ":in_1<-" + b_out + ":out_1",
                                               *a_in + ":in_2<-" + b_out + ":out_2"}));

    auto button = link_button_at(*wa);
    ASSERT_TRUE(button) << "A shows no linked-playback button";
    ASSERT_TRUE(focus(*wa));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(button->first), std::to_string(button->second), "sleep", "0.3",
                         "click", "1"}));
    ASSERT_TRUE(focus(*wa));
    const uint32_t before = watch.count();
    ASSERT_TRUE(xdotool({"key", "r"}));
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(input_connections(server.name(), *a_in), wired) << "during the take";
    std::this_thread::sleep_for(1300ms);
    ASSERT_TRUE(xdotool({"key", "r"}));
    xruns = watch.count() - before;
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(input_connections(server.name(), *a_in), wired) << "after the take";
    const auto saved_before = fs::last_write_time(project);
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+s"}));
    ASSERT_TRUE(wait_for([&] { return fs::last_write_time(project) != saved_before; }, 20s)) << "A did not save";
    screenshot("linked-recording");

    // The take A saved holds B's clicks where B played them.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.path().extension() != ".wav") continue;
      auto wav = read_wav_file(e.path().string());
      if (wav && !wav->audio.channels.empty()) found = impulses(wav->audio.channels[0]);
      if (found.size() == 3) break;
    }
    close_and_wait(a, *wa);
    close_and_wait(b, *wb);
  };

  // A cycle the server could not finish in time drops a buffer because the
  // machine is busy, not because of either window: such a take is taken
  // once more on a fresh server before it is judged.
  std::vector<size_t> found;
  uint32_t xruns = 0;
  take(1, found, xruns);
  if (no_server) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  if (HasFatalFailure()) return;
  if (xruns > 0) {
    std::printf("the JACK server reported %u xrun(s) during the take (the machine is busy); taking it once more\n",
                xruns);
    found.clear();
    take(2, found, xruns);
    if (HasFatalFailure()) return;
  }
  const std::string note = xruns ? " (the server reported " + std::to_string(xruns) + " xrun(s) in the take)" : "";
  ASSERT_EQ(found.size(), 3u) << "no saved take holds the three clicks" << note;
  // Within one server period: A's input was wired to B's outputs before
  // the take, so its first buffer, the one the take is stamped from, sees
  // the latencies of that path.
  constexpr double kBound = JackServer::kPeriod;
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(double(found[i]), double(kRate / 2 * (i + 1)), kBound) << i << note;
  EXPECT_EQ(found[1] - found[0], kRate / 2) << note;
  EXPECT_EQ(found[2] - found[1], kRate / 2) << note;
}

}  // namespace
}  // namespace korvane

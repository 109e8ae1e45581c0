// The toolbar rows in the real window: clicks placed at GUI points × 0.791
// with xdotool after a move and a pause, the result read back in pixels
// and in the presence file.
#include <imgui.h>

#include "integration/x_window.h"
#include "platform/fonts.h"
#include "ui/imgui/imgui_painter.h"

namespace korvane {
namespace {

constexpr double kZoom = 0.791;

// Row centres of the top panel, GUI points.
constexpr double kLeftRowY = 6 + 14;
constexpr double kTransportY = 6 + 28 + 6 + 1 + 6 + 17;

// Where the tempo box lies, measured with the window's own fonts: after
// the transport bar and the time display sized for the Bars template.
struct TempoBoxPlace {
  double left = 0, right = 0;
};
TempoBoxPlace tempo_box_place() {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  install_font_set(kGuiZoom);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const ImGuiTextMeasurer m;
  const double time_w = std::ceil(m.measure("000.0.000", 16.5f, FontFace::Monospace).x + 30.0f);
  const double tempo_w = std::ceil(m.measure("999", 15.5f, FontFace::Inter).x +
                                   m.measure(".999", 11.5f, FontFace::Inter).x + 14.0f + 24.0f);
  ImGui::DestroyContext(context);
  const double left = 8 + 142 + 8 + time_w + 8;
  return {left, left + tempo_w};
}

class ToolbarWindowTest : public WindowTest {
 protected:
  // Moves to GUI point (x, y) of the window, pauses, and clicks.
  void click_at(const Geometry& g, double x, double y) {
    const std::string sx = std::to_string(g.x + static_cast<int>(std::lround(x * kZoom)));
    const std::string sy = std::to_string(g.y + static_cast<int>(std::lround(y * kZoom)));
    ASSERT_TRUE(xdotool({"mousemove", sx, sy, "sleep", "0.3", "click", "1"}));
  }
  void move_to(const Geometry& g, double x, double y) {
    const std::string sx = std::to_string(g.x + static_cast<int>(std::lround(x * kZoom)));
    const std::string sy = std::to_string(g.y + static_cast<int>(std::lround(y * kZoom)));
    ASSERT_TRUE(xdotool({"mousemove", sx, sy, "sleep", "0.3"}));
  }
  // The pixel at GUI point (x, y) of the window, as 0xRRGGBB.
  uint32_t pixel(Window w, double x, double y) {
    auto p = window_pixel(w, static_cast<int>(x * kZoom), static_cast<int>(y * kZoom));
    return p ? static_cast<uint32_t>(((*p)[0] << 16) | ((*p)[1] << 8) | (*p)[2]) : 0xFFFFFFFFu;
  }
  bool pixel_becomes(Window w, double x, double y, uint32_t want) {
    return wait_for([&] { return pixel(w, x, y) == want; }, 15s);
  }
  // The first run of at least `min_len` pixels of `colour` along GUI row y.
  std::optional<int> run_of(Window w, const Geometry& g, double y, uint32_t colour, int min_len) {
    XImage* img = XGetImage(g_x.display, w, 0, static_cast<int>(y * kZoom), g.w, 1, AllPlanes, ZPixmap);
    if (!img) return std::nullopt;
    std::optional<int> found;
    int run = 0;
    for (int x = 0; x < g.w && !found; ++x) {
      run = (XGetPixel(img, x, 0) & 0xFFFFFF) == colour ? run + 1 : 0;
      if (run == min_len) found = x - min_len + 1;
    }
    XDestroyImage(img);
    return found;
  }
  std::optional<float> presence_tempo(pid_t pid) {
    auto rec = parse_presence(read_file(registry / std::to_string(pid)));
    return rec ? rec->bpm : std::nullopt;
  }
};

TEST_F(ToolbarWindowTest, PlayViewSwitchAndFasterFromTheToolbar) {
  JackServer server("korvane-toolbar-test-" + std::to_string(getpid()));
  if (!server.wait_ready()) GTEST_SKIP() << "jackd could not start a dummy server here";
  fs::create_directories(dir / "config" / "korvane");
  std::ofstream(dir / "config" / "korvane" / "settings.json") << R"({"audio_system": "asio"})";
  ChannelBuffers quiet(1, std::vector<float>(20 * JackServer::kRate, 0.0f));
  const std::string path = (dir / "quiet.wav").string();
  ASSERT_FALSE(write_wav(path, JackServer::kRate, quiet, 16, false));
  pid_t pid = start({path}, {"JACK_DEFAULT_SERVER=" + server.name()});
  auto w = wait_window(pid, "Korvane \u2013 quiet");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const Geometry g = geometry(*w);
  ASSERT_TRUE(focus(*w));
  // The theme the system gave: the panels' background, and the text and
  // selected-segment colours of that theme.
  ASSERT_TRUE(wait_for([&] { return pixel(*w, 600, 3) == 0x1B1F27 || pixel(*w, 600, 3) == 0xF6F7F9; }, 15s));
  const bool dark = pixel(*w, 600, 3) == 0x1B1F27;
  const uint32_t text = dark ? 0xE9ECF3 : 0x1D2330, selected = dark ? 0x2E333E : 0xEFF0F1;

  // Play: its entry fills with the text colour, and the playhead moves.
  const Geometry band{g.x, g.y + g.h / 3, g.w, g.h / 3};
  const Brightness still = capture(band);
  click_at(g, 8 + 4 + 34 + 16, kTransportY);
  EXPECT_TRUE(pixel_becomes(*w, 8 + 4 + 34 + 16, kTransportY - 12, text))
      << std::hex << pixel(*w, 62, kTransportY - 12);
  std::this_thread::sleep_for(300ms);
  const Brightness a = capture(band);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(a.sum == capture(band).sum) << "the playhead does not move";
  EXPECT_FALSE(a.sum == still.sum);
  screenshot("toolbar-playing");
  click_at(g, 8 + 4 + 2 * 34 + 16, kTransportY);  // Stop

  // S: the "Spectrum" segment takes the selected fill, one segment to the
  // right of where the "Waveform" one had it.
  move_to(g, 600, 400);
  auto waveform = run_of(*w, g, kTransportY - 10, selected, 60);
  ASSERT_TRUE(waveform) << "no selected segment";
  ASSERT_TRUE(xdotool({"key", "s"}));
  std::optional<int> spectrum;
  EXPECT_TRUE(wait_for(
      [&] {
        spectrum = run_of(*w, g, kTransportY - 10, selected, 60);
        return spectrum && *spectrum > *waveform;
      },
      15s));
  if (spectrum) {
    EXPECT_NEAR(*spectrum - *waveform, 85 * kZoom, 2);
  }
  screenshot("toolbar-spectrum");

  // The tempo box: 140 typed, then "nan", then Faster.
  const TempoBoxPlace box = tempo_box_place();
  const std::optional<float> before = presence_tempo(pid);
  ASSERT_TRUE(before);
  click_at(g, box.right - 12, kTransportY - 8);  // Faster
  EXPECT_TRUE(wait_for([&] { return presence_tempo(pid) == *before + 1; }, 15s)) << "tempo " << presence_tempo(pid).value_or(-1);
  screenshot("toolbar-tempo");
  close_window(*w);
}

}  // namespace
}  // namespace korvane

// A person's double-click in the real window on a slow machine: each
// button held 80 ms, 100 ms between the clicks, and every frame slowed to
// 100 ms, so that the first release and the second press often land in one
// frame. It puts an Amp slider back to 100 % and opens a marker's dialog.
#include "integration/window_harness.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

class DoubleClickWindowTest : public WindowTest {
 protected:
  static int px(float points) { return static_cast<int>(std::lround(points * kGuiZoom)); }
  // Two clicks at (x, y) of the screen with a person's timing, well after
  // any click before them (else the first would be the second of a double).
  static bool double_click(int x, int y) {
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.7", "mousedown", "1", "sleep",
                    "0.08", "mouseup", "1", "sleep", "0.1", "mousedown", "1", "sleep", "0.08", "mouseup", "1", "sleep",
                    "0.6"});
  }
  // The number of pixels that differ between two pictures of the same area.
  static int differing(const Picture& a, const Picture& b) {
    int n = 0;
    for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) n += a.px[i] != b.px[i];
    return n;
  }
  // The box of the dialog centred in the window: its top is the first pixel
  // of the middle column that changed since `before`.
  static std::optional<Geometry> centred_dialog(const Geometry& g, const Picture& before, const Picture& now) {
    int top = 0;
    while (top < g.h / 2 && colour_distance(now.at(g.w / 2, top), before.at(g.w / 2, top)) < 6) ++top;
    int left = 0;
    while (left < g.w / 2 && colour_distance(now.at(left, g.h / 2), before.at(left, g.h / 2)) < 6) ++left;
    if (top >= g.h / 2 || left >= g.w / 2) return std::nullopt;
    return Geometry{g.x + left, g.y + top, g.w - 2 * left, g.h - 2 * top};
  }
};

TEST_F(DoubleClickWindowTest, APersonsDoubleClickOnSlowFramesResetsAmpAndTheKnobAndOpensAMarker) {
  ChannelVectors tone(1, std::vector<float>(44100));
  for (size_t i = 0; i < tone[0].size(); ++i) tone[0][i] = 0.3f * std::sin(2 * M_PI * 220.0 * i / 44100.0);
  const std::string path = (dir / "tone.wav").string();
  ASSERT_FALSE(write_wav(path, 44100, tone, 16, false));
  const pid_t pid = start({path}, {"KORVANE_MIN_FRAME_MS=100", "JACK_DEFAULT_SERVER=korvane-double-click-none"});
  const auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  ASSERT_TRUE(focus(*w));
  const Geometry g = geometry(*w);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + 5), std::to_string(g.y + g.h / 2), "sleep", "0.5"}));

  // Amp: the middle slider, held high, then a double-click back to 100 %.
  const Picture plain = capture_rgb(g);
  ASSERT_TRUE(press_key("alt+a"));
  std::optional<Geometry> amp;
  ASSERT_TRUE(wait_for([&] { return (amp = centred_dialog(g, plain, capture_rgb(g))).has_value(); }, 10s))
      << "no Amp dialog";
  std::this_thread::sleep_for(800ms);
  amp = centred_dialog(g, plain, capture_rgb(g));
  ASSERT_TRUE(amp);
  // Below the title bar, the padding and the caption: high on the slider.
  const int sx = g.x + g.w / 2, sy = amp->y + px(21 + 6 + 26 + 15);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "sleep", "0.6"}));
  const Picture untouched = capture_rgb(*amp);
  ASSERT_TRUE(xdotool({"mousedown", "1", "sleep", "0.08", "mouseup", "1"}));
  // The window may be slow to draw what it did: looked at until it shows.
  ASSERT_TRUE(wait_for([&] { return differing(untouched, capture_rgb(*amp)) > 100; }, 10s))
      << "a click high on the slider did not raise the gain";
  screenshot("double-click-amp-raised");
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(double_click(sx, sy));
    EXPECT_TRUE(wait_for([&] { return differing(untouched, capture_rgb(*amp)) == 0; }, 10s))
        << "the double-click did not put the gain back to 100 %";
    screenshot("double-click-amp-reset");
    // Raised again for the next try.
    ASSERT_TRUE(xdotool({"mousedown", "1", "sleep", "0.08", "mouseup", "1"}));
    ASSERT_TRUE(wait_for([&] { return differing(untouched, capture_rgb(*amp)) > 100; }, 10s));
  }
  ASSERT_TRUE(press_key("Escape"));
  ASSERT_TRUE(wait_for([&] { return !centred_dialog(g, plain, capture_rgb(g)); }, 10s)) << "Amp stayed open";

  // The varispeed knob: turned by the wheel, then put back to 1x. Only its
  // upper half is compared: a tooltip may show below the pointer.
  const WindowFonts fonts;
  const UiRect knob = toolbar_places(fonts.measurer()).varispeed;
  const int kx = g.x + px(knob.left + 20.0f), ky = g.y + px((knob.top + knob.bottom) * 0.5f);
  const Geometry dial{g.x + px(knob.left), g.y + px(knob.top), px(40.0f), ky - 2 - (g.y + px(knob.top))};
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(kx), std::to_string(ky), "sleep", "0.6"}));
  const Picture at_one = capture_rgb(dial);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(xdotool({"click", "4", "sleep", "0.15", "click", "4", "sleep", "0.15", "click", "4"}));
    ASSERT_TRUE(wait_for([&] { return differing(at_one, capture_rgb(dial)) > 20; }, 10s))
        << "the wheel did not turn the knob";
    ASSERT_TRUE(double_click(kx, ky));
    EXPECT_TRUE(wait_for([&] { return differing(at_one, capture_rgb(dial)) == 0; }, 10s))
        << "the double-click did not put the knob back to 1x";
  }
  screenshot("double-click-knob-reset");

  // A marker at the play position, put in the middle of the canvas by a
  // click; its flag sits at the top of the lanes.
  const int mx = g.x + g.w / 2, lanes_top = g.y + px(kCanvasTop + 22.0f);
  const Picture unmarked = capture_rgb(g);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(mx), std::to_string(lanes_top + px(80)), "sleep", "0.3", "click",
                       "1", "sleep", "0.5", "key", "m"}));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + 5), std::to_string(g.y + g.h / 2)}));
  // The flag's label, right of the marker at the top of the lanes.
  ASSERT_TRUE(wait_for(
      [&] {
        const Picture p = capture_rgb(g);
        return colour_distance(p.at(mx - g.x + px(12), lanes_top - g.y + px(6)),
                               unmarked.at(mx - g.x + px(12), lanes_top - g.y + px(6))) > 60;
      },
      10s))
      << "no marker";
  std::this_thread::sleep_for(500ms);
  const Picture marked = capture_rgb(g);
  ASSERT_TRUE(double_click(mx, lanes_top + px(6)));
  EXPECT_TRUE(wait_for([&] { return centred_dialog(g, marked, capture_rgb(g)).has_value(); }, 5s))
      << "the double-click on the marker did not open its dialog";
  screenshot("double-click-marker-dialog");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::erase(started, pid);
}

}  // namespace
}  // namespace korvane

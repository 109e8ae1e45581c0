// A new user's first edits in the real window: three Deletes, chosen with
// the mouse, on a loud tone, saved as 24-bit. Click-free editing (on by
// default) joins the cuts without taking any sample past the tone's own
// peak, so the file holds no sample at full scale.
#include <cmath>

// The window's state (menu_rows.h) before the X headers, whose None is a macro.
#include "integration/menu_rows.h"
#include "integration/file_chooser.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

class SeamWindowTest : public WindowTest {
 protected:
  static int px(float points) { return static_cast<int>(std::lround(points * kGuiZoom)); }
  static int differing(const Picture& a, const Picture& b) {
    int n = 0;
    for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) n += a.px[i] != b.px[i];
    return n;
  }
  // Waits until the canvas shows something other than `before`.
  static bool changed(const Geometry& canvas, const Picture& before) {
    return wait_for([&] { return differing(before, capture_rgb(canvas)) > 50; }, 20s);
  }
};

TEST_F(SeamWindowTest, ThreeDeletesOnALoudToneSavedAs24BitNeverReachFullScale) {
  constexpr uint32_t kRate = 44'100;
  ChannelVectors tone(1, std::vector<float>(3 * kRate));
  for (size_t i = 0; i < tone[0].size(); ++i)
    tone[0][i] = static_cast<float>(0.99 * std::sin(2 * M_PI * 330.0 * static_cast<double>(i) / kRate));
  const fs::path source = dir / "tone.wav";
  ASSERT_FALSE(write_wav(source.string(), kRate, tone, 24, false));

  const pid_t pid = start({source.string()}, {"JACK_DEFAULT_SERVER=korvane-seam-window-none"});
  const auto w = wait_window(pid, "Korvane \u2013 tone");
  ASSERT_TRUE(w);
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(painted_corner(*w));
  const Geometry g = geometry(*w);
  // The waveform, below the toolbar rows and the marker lanes, above the status row.
  const Geometry canvas{g.x, g.y + px(kCanvasTop + 30.0f), g.w, g.h - px(kCanvasTop + 30.0f + kCanvasBottomGap)};
  const int y = canvas.y + canvas.h / 2;

  // Each range dragged while the window shows it being chosen, then Delete
  // once it is chosen, then the next once the deletion shows.
  for (const double at : {0.2, 0.45, 0.3}) {
    SCOPED_TRACE(at);
    const int x0 = g.x + static_cast<int>(g.w * at), x1 = x0 + g.w / 10;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x0), std::to_string(y), "sleep", "0.3"}));
    const Picture before = capture_rgb(canvas);
    ASSERT_TRUE(xdotool({"mousedown", "1", "sleep", "0.2", "mousemove", std::to_string((x0 + x1) / 2),
                         std::to_string(y), "sleep", "0.2", "mousemove", std::to_string(x1), std::to_string(y)}));
    ASSERT_TRUE(changed(canvas, before)) << "no range shown while dragging";
    ASSERT_TRUE(xdotool({"sleep", "0.3", "mouseup", "1", "sleep", "0.3"}));
    const Picture chosen = capture_rgb(canvas);
    ASSERT_TRUE(press_key("Delete"));
    ASSERT_TRUE(changed(canvas, chosen)) << "the Delete did not show";
  }
  screenshot("seams-after-three-deletes");

  // File, its File submenu, "Save sample as 24Bit .wav file...".
  const WindowFonts fonts;
  const ToolbarPlaces places = toolbar_places(fonts.measurer());
  constexpr size_t kFile = 0, kSave24 = 2;
  const FileButtonMenu menu(g, fonts.measurer(), places.file, {kFile});
  const auto at = [&](Pt p) {
    return std::vector<std::string>{"mousemove", std::to_string(g.x + px(p.x)), std::to_string(g.y + px(p.y)),
                                    "sleep", "0.4"};
  };
  const Pt file_row = menu_row_point(menu.level(0), kFile), save_row = menu_row_point(menu.level(1), kSave24);
  std::vector<std::string> steps = at({(places.file.left + places.file.right) / 2, static_cast<float>(kLeftRowY)});
  steps.insert(steps.end(), {"click", "1"});
  for (Pt p : {file_row, Pt{menu.level(1).rect.left + 4, file_row.y}, save_row}) {
    const auto move = at(p);
    steps.insert(steps.end(), move.begin(), move.end());
  }
  steps.insert(steps.end(), {"click", "1"});
  ASSERT_TRUE(xdotool(steps));
  const fs::path saved = dir / "tone 24.wav";
  ASSERT_EQ(name_in_chooser(pid, *w, saved, dir / "clipboard"), "");
  ASSERT_TRUE(wait_for([&] { return fs::exists(dir / "tone 24.kor"); }, 30s)) << "the save did not end";

  const auto wav = read_wav_file(saved.string());
  ASSERT_TRUE(wav.ok());
  EXPECT_EQ(wav->bits, 24);
  const std::vector<float>& got = wav->audio.channels.at(0);
  EXPECT_LT(got.size(), tone[0].size() - 3 * 100) << "three ranges were not deleted";
  size_t full_scale = 0;
  float peak = 0;
  for (float v : got) {
    full_scale += std::abs(v) >= 8'388'607.0f / 8'388'608.0f;
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_EQ(full_scale, 0u) << "samples at full scale; peak " << peak;
  EXPECT_LE(peak, 0.99f + 1.0f / 8'388'608.0f);
  close_and_wait(pid, *w);
}

}  // namespace
}  // namespace korvane

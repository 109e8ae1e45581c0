// What the real window shows, in both themes, read back in pixels: a
// tooltip of the toolbar row drawn whole, the tempo box's step buttons
// pointing their way, the Record options caret beside its icon, the file
// chooser in the window's theme, and the status row while recording and the
// compact view kept as screenshots. The theme comes from a stand-in
// "gsettings" on the program's path, the audio from a dummy JACK server.
#include <map>
#include <numeric>

#include "integration/file_chooser.h"

namespace korvane {
namespace {

using namespace window_test;

class LookWindowTest : public WindowTest {
 protected:
  static Geometry area(const Geometry& g, UiRect r) {
    return {g.x + static_cast<int>(std::lround(r.left * kGuiZoom)), g.y + static_cast<int>(std::lround(r.top * kGuiZoom)),
            static_cast<int>(std::lround(r.width() * kGuiZoom)), static_cast<int>(std::lround(r.height() * kGuiZoom))};
  }
  bool move_to(const Geometry& g, Pt p) {
    return xdotool({"mousemove", std::to_string(g.x + static_cast<int>(std::lround(p.x * kGuiZoom))),
                    std::to_string(g.y + static_cast<int>(std::lround(p.y * kGuiZoom))), "sleep", "0.3"});
  }
  // Pixels that stand out from the most common brightness of the area.
  static std::vector<std::vector<bool>> ink(const Brightness& b, int threshold = 90) {
    std::map<int, int> counts;
    for (int v : b.sum) ++counts[v];
    const int fill = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& c) { return a.second < c.second; })
                         ->first;
    std::vector<std::vector<bool>> out(b.h, std::vector<bool>(b.w));
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) out[y][x] = std::abs(b.at(x, y) - fill) > threshold;
    return out;
  }
};

// The width of the ink on the first and the last row that has any.
std::pair<int, int> end_row_widths(const std::vector<std::vector<bool>>& ink) {
  std::vector<int> widths;
  for (const auto& row : ink) {
    int l = -1, r = -1;
    for (int x = 0; x < static_cast<int>(row.size()); ++x)
      if (row[x]) {
        if (l < 0) l = x;
        r = x;
      }
    if (l >= 0) widths.push_back(r - l + 1);
  }
  if (widths.empty()) return {0, 0};
  return {widths.front(), widths.back()};
}

TEST_F(LookWindowTest, TooltipStepButtonsCaretChooserRecordingAndCompactView) {
  JackServer server("korvane-look-window-" + std::to_string(getpid()));
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  choose_jack();
  const WindowFonts fonts;
  const ToolbarPlaces places = toolbar_places(fonts.measurer());

  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const std::string theme = dark ? "dark" : "light";
    const auto opened = open_in_theme(dark, server.name());
    ASSERT_TRUE(opened) << "no window in the " << theme << " theme";
    const auto [pid, w, g] = *opened;
    ASSERT_TRUE(move_to(g, {600, 400}));
    std::this_thread::sleep_for(500ms);

    // The tempo box's step buttons: Faster's chevron is narrow at its top
    // (its tip), Slower's at its bottom.
    const UiRect& t = places.tempo;
    const float cy = (t.top + t.bottom) / 2;
    const auto faster = end_row_widths(ink(capture(area(g, {t.right - 24, t.top + 2, t.right - 2, cy}))));
    const auto slower = end_row_widths(ink(capture(area(g, {t.right - 24, cy, t.right - 2, t.bottom - 2}))));
    EXPECT_LT(faster.first, faster.second) << "Faster does not point up";
    EXPECT_GT(slower.first, slower.second) << "Slower does not point down";
    screenshot("tempo-box-" + theme);

    // The Record options button: its icon, a gap, then its caret.
    const UiRect& o = places.record_options;
    const auto button = ink(capture(area(g, {o.left + 2, o.top + 6, o.right - 2, o.bottom - 6})), 60);
    std::vector<bool> columns(button.empty() ? 0 : button[0].size());
    for (const auto& row : button)
      for (size_t x = 0; x < row.size(); ++x) columns[x] = columns[x] || row[x];
    int groups = 0;
    for (size_t x = 0; x < columns.size(); ++x) groups += columns[x] && (x == 0 || !columns[x - 1]);
    EXPECT_GE(groups, 2) << "the caret runs into the icon";
    screenshot("record-options-button-" + theme);

    // A tooltip of the transport row: a box with room above and below its
    // line of text, not a strip of one line. It is read right of the tempo
    // box, whose own hover look changes nothing there.
    const Geometry below = area(g, {t.right + 4, t.top, t.right + 300, t.bottom + 60});
    const Brightness plain = capture(below);
    ASSERT_TRUE(move_to(g, {t.left + 20, cy}));
    ASSERT_TRUE(move_to(g, {t.left + 21, cy}));
    std::optional<Brightness> shown;
    EXPECT_TRUE(wait_for(
        [&] {
          shown = capture(below);
          return shown->sum != plain.sum;
        },
        10s))
        << "no tooltip";
    if (shown) {
      int top = below.h, bottom = -1;
      for (int y = 0; y < below.h; ++y)
        for (int x = 0; x < below.w; ++x)
          if (shown->at(x, y) != plain.at(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
      // Inter at 10 points is 8 pixels a line here: the box holds it with
      // padding on both sides.
      EXPECT_GE(bottom - top + 1, 16) << "the tooltip is a strip";
    }
    screenshot("toolbar-tooltip-" + theme);
    ASSERT_TRUE(move_to(g, {600, 400}));

    // The file chooser follows the window's theme.
    ASSERT_TRUE(press_key("ctrl+o"));
    const std::optional<Window> chooser = ready_chooser(pid, w);
    EXPECT_TRUE(chooser) << "no file chooser drawn";
    if (chooser) {
      const Geometry cg = geometry(*chooser);
      const Brightness b = capture(cg);
      const double mean = std::accumulate(b.sum.begin(), b.sum.end(), 0.0) / std::max<size_t>(b.sum.size(), 1);
      if (dark) {
        EXPECT_LT(mean, 3 * 100) << "the chooser is light in the dark theme";
      } else {
        EXPECT_GT(mean, 3 * 170) << "the chooser is dark in the light theme";
      }
      screenshot("file-chooser-" + theme);
      EXPECT_TRUE(dismiss_chooser(pid, w)) << "the chooser stayed";
      ASSERT_TRUE(focus(w));
    }

    // The status row while recording, then the compact view with the
    // message the recording left.
    const Geometry status{g.x, g.y + g.h - static_cast<int>(31 * kGuiZoom), g.w / 2, static_cast<int>(31 * kGuiZoom)};
    const Brightness idle = capture(status);
    ASSERT_TRUE(press_key("r"));
    EXPECT_TRUE(wait_for([&] { return capture(status).sum != idle.sum; }, 15s)) << "the status row shows no recording";
    std::this_thread::sleep_for(1500ms);
    screenshot("status-recording-" + theme);
    ASSERT_TRUE(press_key("r"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(press_key("ctrl+shift+m"));
    EXPECT_TRUE(wait_for([&] { return geometry(w).w < 500; }, 15s)) << "no compact view";
    std::this_thread::sleep_for(700ms);
    screenshot("compact-view-" + theme);
    // The recording is unsaved: the window would ask before closing.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
  }
}

}  // namespace
}  // namespace korvane

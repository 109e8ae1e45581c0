// What the window draws over the toolkit's own widgets, read back in pixels
// of the real window in both themes: the shadow a dialog casts (10 points
// right, 20 down, blurred over 15), the shadow of a tooltip (6 right, 10
// down, blurred over 8), the active text field's 1.5-point accent outline
// and its 2-point text cursor, and a hovered button's outline in text_dim.
#include "integration/window_harness.h"
#include "ui/theme_visuals.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

uint32_t rgb(GuiColour c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

int channel_sum(uint32_t c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

// How much of the light a shadow took at (x, y): 0 where nothing fell.
double darkening(const Picture& before, const Picture& after, int x, int y) {
  if (!before.inside(x, y)) return -1;
  const int b = channel_sum(before.at(x, y));
  return b == 0 ? 0 : 1.0 - static_cast<double>(channel_sum(after.at(x, y))) / b;
}

// A box of the toolkit in a picture: edges in pixels, right and bottom
// excluded.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int cy() const { return (top + bottom) / 2; }
  int cx() const { return (left + right) / 2; }
};

class ChromeWindowTest : public WindowTest {
 protected:
  static int px(float points) { return static_cast<int>(std::lround(points * kGuiZoom)); }

  // Checks the shadow a box casts: darkened right of it and below it by
  // about the shadow's alpha, untouched above its offset, left of it and
  // past its blur.
  static void expect_shadow(const Picture& before, const Picture& after, const Box& b, const GuiShadow& s,
                            const std::string& what) {
    SCOPED_TRACE(what);
    const double alpha = s.colour.a / 255.0;
    const int reach_x = px(s.offset_x + s.blur / 2), reach_y = px(s.offset_y + s.blur / 2);
    const int starts_y = px(s.offset_y - s.blur / 2);
    // Inside the fade's full strength: just past the right edge below the
    // shadow's top, and just below the bottom edge.
    const double right = darkening(before, after, b.right + 2, b.bottom - 3);
    const double below = darkening(before, after, b.cx(), b.bottom + 2);
    EXPECT_GT(right, 0.6 * alpha) << "right of the box";
    EXPECT_LT(right, 1.25 * alpha) << "right of the box";
    EXPECT_GT(below, 0.6 * alpha) << "below the box";
    EXPECT_LT(below, 1.25 * alpha) << "below the box";
    // Above the shadow's top (it is moved down), left of the box below it
    // (moved right), and beyond the blur.
    EXPECT_NEAR(darkening(before, after, b.right + 2, b.top + starts_y - 3), 0, 0.03) << "above the shadow";
    EXPECT_NEAR(darkening(before, after, b.left - 3, b.bottom + 2), 0, 0.03) << "left of the box";
    EXPECT_NEAR(darkening(before, after, b.right + reach_x + 4, b.bottom - 3), 0, 0.03) << "past the blur, right";
    EXPECT_NEAR(darkening(before, after, b.cx(), b.bottom + reach_y + 4), 0, 0.03) << "past the blur, below";
  }

  // The box of a fill colour that starts at (x, y): the run of the fill to
  // the right along row y and down along column x.
  static Box fill_box(const Picture& p, int x, int y, uint32_t fill) {
    Box b{x, y, x, y};
    while (p.inside(b.right, y) && colour_distance(p.at(b.right, y), fill) < 12) ++b.right;
    while (p.inside(x, b.bottom) && colour_distance(p.at(x, b.bottom), fill) < 12) ++b.bottom;
    return b;
  }
};

TEST_F(ChromeWindowTest, ShadowsOutlinesAndCursorInBothThemes) {
  ChannelVectors tone(1, std::vector<float>(44100));
  for (size_t i = 0; i < tone[0].size(); ++i) tone[0][i] = 0.3f * std::sin(2 * M_PI * 220.0 * i / 44100.0);
  const std::string path = (dir / "tone.wav").string();
  ASSERT_FALSE(write_wav(path, 44100, tone, 16, false));
  const WindowFonts fonts;
  const ToolbarPlaces places = toolbar_places(fonts.measurer());

  for (bool dark : {true, false}) {
    const std::string theme = dark ? "dark" : "light";
    SCOPED_TRACE(theme);
    const GuiVisuals v = theme_visuals(dark);
    const pid_t pid = start({path}, {theme_path(dark), "JACK_DEFAULT_SERVER=korvane-chrome-none"});
    const auto w = wait_window(pid, "Korvane \u2013 tone");
    ASSERT_TRUE(w);
    ASSERT_TRUE(focus(*w));
    const Geometry g = geometry(*w);
    const uint32_t bg = rgb(v.panel_fill);
    ASSERT_TRUE(wait_for([&] { return capture_rgb(g).at(px(600), px(3)) == bg; }, 15s)) << "not in the theme";
    screenshot("window-waveform-" + theme);

    // A tooltip of the transport row over the toolbar and the canvas: the
    // window before it, with the pointer over nothing, then with the
    // pointer over the tempo box.
    const UiRect& t = places.tempo;
    const int mx = px(t.left + 20), my = px((t.top + t.bottom) / 2);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + g.w - 3), std::to_string(g.y + px(3)), "sleep", "0.5"}));
    const Picture plain = capture_rgb(g);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + mx), std::to_string(g.y + my), "sleep", "0.2"}));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + mx + 1), std::to_string(g.y + my)}));
    // The tooltip, found by its fill: the pixels near the pointer that took
    // the fill colour (its one-pixel outline lies just outside them).
    const uint32_t tip_fill = rgb(v.window_fill);
    std::optional<Box> tip;
    Picture tipped;
    auto find_tip = [&]() -> std::optional<Box> {
      Box b{g.w, g.h, 0, 0};
      for (int y = my + 1; y < std::min(g.h, my + px(120)); ++y)
        for (int x = std::max(0, mx - px(150)); x < std::min(g.w, mx + px(600)); ++x)
          if (tipped.at(x, y) == tip_fill && plain.at(x, y) != tip_fill)
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
      if (b.right - b.left < px(60) || b.bottom - b.top < px(10)) return std::nullopt;
      return Box{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1};
    };
    EXPECT_TRUE(wait_for(
        [&] {
          tipped = capture_rgb(g);
          tip = find_tip();
          return tip.has_value();
        },
        10s))
        << "no tooltip";
    if (tip) {
      std::this_thread::sleep_for(300ms);
      tipped = capture_rgb(g);
      tip = find_tip();
      ASSERT_TRUE(tip);
      expect_shadow(plain, tipped, *tip, v.popup_shadow, "the tooltip");
    }
    screenshot("chrome-tooltip-" + theme);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + 5), std::to_string(g.y + g.h / 2), "sleep", "0.5"}));

    // Sample properties, its title field being edited.
    const Picture canvas = capture_rgb(g);
    ASSERT_TRUE(press_key("F2"));
    Picture shown;
    ASSERT_TRUE(wait_for([&] { return colour_distance((shown = capture_rgb(g)).at(g.w / 2, g.h / 2), canvas.at(g.w / 2, g.h / 2)) > 0; }, 10s))
        << "no dialog";
    std::this_thread::sleep_for(700ms);
    shown = capture_rgb(g);
    // The dialog sits in the middle: its left edge is the first changed
    // pixel of the middle row, its top the first of the middle column.
    Box d;
    while (d.left < g.w / 2 && colour_distance(shown.at(d.left, g.h / 2), canvas.at(d.left, g.h / 2)) < 6) ++d.left;
    while (d.top < g.h / 2 && colour_distance(shown.at(g.w / 2, d.top), canvas.at(g.w / 2, d.top)) < 6) ++d.top;
    d.right = g.w - d.left;
    d.bottom = g.h - d.top;
    ASSERT_GT(d.right - d.left, px(200)) << "no dialog in the middle";
    expect_shadow(canvas, shown, d, v.window_shadow, "the dialog");

    // The active field: a ring in the accent colour, and inside it the
    // text cursor in the theme's colour, a line two points wide (it blinks:
    // looked for until seen).
    // The outline's pixels: the accent, or the accent blended with what is
    // under its thin line (a warm colour, red well above blue); nothing
    // else in the dialog is warm.
    auto warm = [](uint32_t c) {
      const int r = (c >> 16) & 0xFF, gr = (c >> 8) & 0xFF, b = c & 0xFF;
      return r - b > 50 && r - gr > 25;
    };
    const uint32_t accent = rgb(v.active.bg_stroke.colour);
    Box ring{g.w, g.h, 0, 0};
    int ring_pixels = 0, nearest_accent = 1000;
    for (int y = d.top; y < d.bottom; ++y)
      for (int x = d.left; x < d.right; ++x)
        if (warm(shown.at(x, y))) {
          nearest_accent = std::min(nearest_accent, colour_distance(shown.at(x, y), accent));
          ++ring_pixels;
          ring = {std::min(ring.left, x), std::min(ring.top, y), std::max(ring.right, x + 1), std::max(ring.bottom, y + 1)};
        }
    ASSERT_GT(ring_pixels, 0) << "no active outline";
    EXPECT_LT(nearest_accent, 40) << "the outline is not in the accent colour";
    EXPECT_GT(ring.right - ring.left, px(100));
    EXPECT_GT(ring.bottom - ring.top, px(14));
    EXPECT_LT(ring.bottom - ring.top, px(40));
    EXPECT_GT(ring_pixels, (ring.right - ring.left) * 3 / 2) << "the outline is not a ring round the field";
    EXPECT_FALSE(warm(shown.at(ring.cx(), ring.cy()))) << "the field is filled, not outlined";

    const uint32_t cursor = rgb(v.text_cursor.colour);
    int cursor_height = 0, cursor_width = 0;
    wait_for(
        [&] {
          // A key that moves the cursor restarts its blink, shown at once.
          press_key("End");
          std::this_thread::sleep_for(150ms);
          const Picture p = capture_rgb(g);
          std::set<int> columns;
          int rows = 0;
          for (int y = ring.top; y < ring.bottom; ++y) {
            bool row = false;
            for (int x = ring.left; x < ring.right; ++x)
              if (colour_distance(p.at(x, y), cursor) < 24) row = true, columns.insert(x);
            rows += row;
          }
          cursor_height = rows;
          cursor_width = static_cast<int>(columns.size());
          return rows > 0;
        },
        6s);
    EXPECT_GE(cursor_height, px(9)) << "no text cursor";
    EXPECT_LE(cursor_width, 2) << "the cursor is no line";
    screenshot("chrome-dialog-" + theme);

    // A button under the pointer: only its outline changes, to text_dim.
    // The first button sits at the dialog's bottom left, inside the padding.
    const int by = d.bottom - px(6) - px(10);
    const uint32_t fill = shown.at(d.left + 3, by);
    int bx = d.left + 3;
    while (bx < d.right && colour_distance(shown.at(bx, by), fill) < 12) ++bx;
    ASSERT_LT(bx, d.cx()) << "no button at the bottom";
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + bx + px(12)), std::to_string(g.y + by), "sleep", "0.5"}));
    const uint32_t dim = rgb(v.hovered.bg_stroke.colour), border = rgb(v.inactive.bg_stroke.colour);
    // Every changed pixel moved toward text_dim, most of them nearer to it
    // than to the plain outline's colour. A loaded machine may take a few
    // frames to show the hover.
    int toward_dim = 0, nearer_dim = 0, changed = 0;
    wait_for(
        [&] {
          const Picture hovered = capture_rgb(g);
          toward_dim = nearer_dim = changed = 0;
          for (int y = by - px(20); y < by + px(20); ++y)
            for (int x = bx - 4; x < d.cx(); ++x) {
              const uint32_t now = hovered.at(x, y), was = shown.at(x, y);
              if (colour_distance(now, was) < 10) continue;
              ++changed;
              toward_dim += colour_distance(now, dim) < colour_distance(was, dim);
              nearer_dim += colour_distance(now, dim) < colour_distance(now, border);
            }
          return changed > px(40);
        },
        3s);
    EXPECT_GT(changed, px(40)) << "the hovered button shows no outline";
    EXPECT_EQ(toward_dim, changed) << "the hovered outline is not text_dim";
    EXPECT_GT(nearer_dim, changed / 2) << "the hovered outline is not text_dim";
    screenshot("chrome-hovered-button-" + theme);

    ASSERT_TRUE(press_key("Escape"));
    // The same sample as a spectrogram, for the pictures of the window.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + 5), std::to_string(g.y + g.h / 2), "sleep", "0.5", "key", "s",
                         "sleep", "2"}));
    screenshot("window-spectrum-" + theme);
    close_and_wait(pid, *w);
  }
}

}  // namespace
}  // namespace korvane

// The toolbar rows in the real window: clicks placed at GUI points × 0.791
// with xdotool after a move and a pause, typing as a person types, and the
// result read back in pixels and in the presence file.
#include "integration/menu_rows.h"
#include "integration/window_harness.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using namespace window_test;

// Where the File button's menu shows its "View" row, and where the View
// submenu that row opens shows its last row (the theme switch), GUI
// points, laid out as the window lays them out for its size.
struct MenuPlaces {
  Pt view, theme;
};
MenuPlaces menu_places(const Geometry& g, const TextMeasurer& m, UiRect file) {
  constexpr size_t kView = 7;
  const FileButtonMenu menu(g, m, file, {kView});
  const size_t last = menu.entries().at(kView).children.size() - 1;
  return {menu_row_point(menu.level(0), kView), menu_row_point(menu.level(1), last)};
}

class ToolbarWindowTest : public WindowTest {
 protected:
  std::vector<std::string> at(const Geometry& g, Pt p) {
    return {"mousemove", std::to_string(g.x + static_cast<int>(std::lround(p.x * kGuiZoom))),
            std::to_string(g.y + static_cast<int>(std::lround(p.y * kGuiZoom))), "sleep", "0.3"};
  }
  // Moves to GUI point p of the window, pauses, and clicks.
  void click_at(const Geometry& g, Pt p) {
    auto args = at(g, p);
    args.insert(args.end(), {"click", "1"});
    ASSERT_TRUE(xdotool(args));
  }
  void move_to(const Geometry& g, Pt p) { ASSERT_TRUE(xdotool(at(g, p))); }
  // The pixel at GUI point p of the window, as 0xRRGGBB.
  uint32_t pixel(Window w, Pt p) {
    auto c = window_pixel(w, static_cast<int>(p.x * kGuiZoom), static_cast<int>(p.y * kGuiZoom));
    return c ? static_cast<uint32_t>(((*c)[0] << 16) | ((*c)[1] << 8) | (*c)[2]) : 0xFFFFFFFFu;
  }
  bool pixel_becomes(Window w, Pt p, uint32_t want) {
    return wait_for([&] { return pixel(w, p) == want; }, 15s);
  }
  std::optional<float> presence_tempo(pid_t pid) {
    auto rec = parse_presence(read_file(registry / std::to_string(pid)));
    return rec ? rec->bpm : std::nullopt;
  }
  // Clicks the tempo box, types `text` as a person would and presses Return.
  void type_tempo(const Geometry& g, const UiRect& box, const std::string& text) {
    click_at(g, {box.left + 20, static_cast<float>(kTransportY)});
    ASSERT_TRUE(xdotool({"sleep", "0.3", "type", "--delay", "60", text}));
    ASSERT_TRUE(xdotool({"sleep", "0.2", "key", "Return"}));
  }
};

TEST_F(ToolbarWindowTest, PlayViewThemeTempoAndFasterFromTheToolbar) {
  JackServer server("korvane-toolbar-test-" + std::to_string(getpid()));
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here");
  fs::create_directories(dir / "config" / "korvane");
  std::ofstream(dir / "config" / "korvane" / "settings.json") << R"({"audio_system": "asio"})";
  ChannelVectors quiet(1, std::vector<float>(20 * JackServer::kRate, 0.0f));
  const std::string path = (dir / "quiet.wav").string();
  ASSERT_FALSE(write_wav(path, JackServer::kRate, quiet, 16, false));
  pid_t pid = start({path}, {"JACK_DEFAULT_SERVER=" + server.name()});
  auto w = wait_window(pid, "Korvane \u2013 quiet");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const Geometry g = geometry(*w);
  const WindowFonts fonts;
  const ToolbarPlaces places = toolbar_places(fonts.measurer());
  ASSERT_TRUE(focus(*w));
  // The theme the system gave: the panels' background, and the text and
  // selected-segment colours of that theme.
  const Pt panel{600, 3};
  ASSERT_TRUE(wait_for([&] { return pixel(*w, panel) == 0x1B1F27 || pixel(*w, panel) == 0xF6F7F9; }, 15s));
  const bool dark = pixel(*w, panel) == 0x1B1F27;
  const uint32_t text = dark ? 0xE9ECF3 : 0x1D2330, selected = dark ? 0x2E333E : 0xEFF0F1;

  // Play: its entry fills with the text colour, and the playhead moves.
  const Geometry band{g.x, g.y + g.h / 3, g.w, g.h / 3};
  const Brightness still = capture(band);
  const float play_x = 8 + 4 + 34 + 16, transport_y = static_cast<float>(kTransportY);
  click_at(g, {play_x, transport_y});
  EXPECT_TRUE(pixel_becomes(*w, {play_x, transport_y - 12}, text)) << std::hex << pixel(*w, {play_x, transport_y - 12});
  std::this_thread::sleep_for(300ms);
  const Brightness a = capture(band);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(a.sum == capture(band).sum) << "the playhead does not move";
  EXPECT_FALSE(a.sum == still.sum);
  screenshot("toolbar-playing");
  click_at(g, {play_x + 34, transport_y});  // Stop

  // S: the "Spectrum" segment takes the selected fill, one segment to the
  // right of where the "Waveform" one had it.
  move_to(g, {600, 400});
  auto waveform = first_run_of(*w, g, kTransportY - 10, selected, 60);
  ASSERT_TRUE(waveform) << "no selected segment";
  ASSERT_TRUE(xdotool({"key", "s"}));
  std::optional<int> spectrum;
  EXPECT_TRUE(wait_for(
      [&] {
        spectrum = first_run_of(*w, g, kTransportY - 10, selected, 60);
        return spectrum && *spectrum > *waveform;
      },
      15s));
  if (spectrum) {
    EXPECT_NEAR(*spectrum - *waveform, 85 * kGuiZoom, 2);
  }
  screenshot("toolbar-spectrum");

  // File, hover View, and the theme switch at the end of its list: the
  // panels take the other theme's background and the menu is gone.
  const MenuPlaces menu = menu_places(g, fonts.measurer(), places.file);
  // A point of the menu's own fill, 4 points inside its left edge.
  const Pt in_menu{places.file.left + 4, menu.view.y};
  const uint32_t control = dark ? 0x202530 : 0xFFFFFF, other_control = dark ? 0xFFFFFF : 0x202530;
  // Under a full test run the click on File was once not taken: it is tried
  // again, up to three times, before the menu counts as not opening.
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    click_at(g, {(places.file.left + places.file.right) / 2, static_cast<float>(kLeftRowY)});
    move_to(g, menu.view);
    opened = wait_for([&] { return pixel(*w, in_menu) == control; }, 5s);
  }
  EXPECT_TRUE(opened) << "the menu did not open: " << std::hex << pixel(*w, in_menu);
  screenshot("toolbar-view-menu");
  click_at(g, menu.theme);
  const uint32_t other_bg = dark ? 0xF6F7F9 : 0x1B1F27;
  EXPECT_TRUE(pixel_becomes(*w, panel, other_bg)) << std::hex << pixel(*w, panel);
  move_to(g, {600, 400});
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(pixel(*w, in_menu), other_control) << "the menu stayed open";
  screenshot("toolbar-theme");

  // The tempo box: 140 typed, then "nan" (no change), then Faster.
  // A busy machine can deliver the first key before the field has taken the
  // click (seen as 40): the typing is tried again, on a fresh click.
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    type_tempo(g, places.tempo, "140");
    typed = wait_for([&] { return presence_tempo(pid) == 140.0f; }, 5s);
  }
  EXPECT_TRUE(typed) << "tempo " << presence_tempo(pid).value_or(-1);
  screenshot("toolbar-tempo-typed");
  type_tempo(g, places.tempo, "nan");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(presence_tempo(pid), 140.0f);
  click_at(g, {places.tempo.right - 12, transport_y - 8});  // Faster
  EXPECT_TRUE(wait_for([&] { return presence_tempo(pid) == 141.0f; }, 15s))
      << "tempo " << presence_tempo(pid).value_or(-1);
  screenshot("toolbar-faster");
  close_window(*w);
}

}  // namespace
}  // namespace korvane

// Preferences and Record options in the real window, in both themes, on a
// JACK server of the test's own that the stored preferences choose: Ctrl+,
// shows Preferences and Escape closes it; the Record options button opens
// its panel and Escape closes it. The theme comes from the desktop setting,
// which a stand-in "gsettings" on the program's path answers.
#include "integration/window_harness.h"

namespace korvane {
namespace {

using namespace window_test;

class SettingsWindowTest : public WindowTest {
 protected:
  // The window's middle, where the Preferences window sits.
  static Geometry middle(const Geometry& g) { return {g.x + g.w / 4, g.y + g.h / 4, g.w / 2, g.h / 2}; }
  static bool same(const Brightness& a, const Brightness& b) { return a.sum == b.sum; }
};

TEST_F(SettingsWindowTest, PreferencesAndRecordOptionsInBothThemes) {
  JackServer server("korvane-settings-window-" + std::to_string(getpid()));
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
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + g.w - 40), std::to_string(g.y + g.h - 60), "sleep", "0.3"}));
    std::this_thread::sleep_for(500ms);
    const Geometry mid = middle(g);
    const Brightness closed = capture(mid);

    ASSERT_TRUE(xdotool({"key", "ctrl+comma"}));
    EXPECT_TRUE(wait_for([&] { return !same(capture(mid), closed); }, 15s)) << "Ctrl+, showed nothing";
    std::this_thread::sleep_for(500ms);
    screenshot("preferences-" + theme);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(wait_for([&] { return same(capture(mid), closed); }, 15s)) << "Escape left Preferences open";

    // The Record options panel hangs under its button, left of it.
    const UiRect& b = places.record_options;
    const Geometry under{g.x, g.y + static_cast<int>((b.bottom + 10) * kGuiZoom), static_cast<int>(b.right * kGuiZoom),
                         static_cast<int>(200 * kGuiZoom)};
    const Brightness before = capture(under);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(g.x + static_cast<int>((b.left + b.right) / 2 * kGuiZoom)),
                         std::to_string(g.y + static_cast<int>((b.top + b.bottom) / 2 * kGuiZoom)), "sleep", "0.3",
                         "click", "1"}));
    EXPECT_TRUE(wait_for([&] { return !same(capture(under), before); }, 15s)) << "no Record options panel";
    std::this_thread::sleep_for(500ms);
    screenshot("record-options-" + theme);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(wait_for([&] { return same(capture(under), before); }, 15s)) << "Escape left the panel open";
    close_and_wait(pid, w);
  }
}

}  // namespace
}  // namespace korvane

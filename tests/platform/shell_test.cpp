#include <gtest/gtest.h>

#include "platform/embedded.h"
#include "platform/shell.h"
#include "platform/system_theme.h"
#include "platform/window_icon.h"

namespace korvane {
namespace {

TEST(FrameEvents, StepsConsumeBeforeTheToolkit) {
  FrameEvents ev;
  const Modifiers ctrl{.ctrl = true};
  ev.push(KeyEvent{'w', 26, {}, true, false});      // plain W: not Ctrl+W
  ev.push(KeyEvent{'w', 26, ctrl, false, false});   // a release
  ev.push(KeyEvent{'w', 26, ctrl, true, false});
  ev.push(DropEvent{"/a.wav"});
  ev.push(CloseRequest{});
  ev.push(DropEvent{"/b.wav"});
  ev.push(CloseRequest{});
  EXPECT_TRUE(ev.consume_key('w', ctrl));
  EXPECT_FALSE(ev.consume_key('w', ctrl));  // acted on once
  EXPECT_EQ(ev.consume_drops(), (std::vector<std::string>{"/a.wav", "/b.wav"}));
  EXPECT_TRUE(ev.consume_close_request());
  EXPECT_FALSE(ev.consume_close_request());
  std::vector<bool> consumed;
  for (const auto& e : ev.entries()) consumed.push_back(e.consumed);
  EXPECT_EQ(consumed, (std::vector<bool>{false, false, true, true, true, true, true}));
}

TEST(SystemTheme, DesktopSettings) {
  struct Case {
    const char* scheme;
    const char* gtk;
    bool dark;
  };
  const Case cases[] = {
      {"'prefer-dark'\n", "'Adwaita'\n", true},
      {"'prefer-light'\n", "'Adwaita-dark'\n", false},
      {"'default'\n", "'Adwaita-dark'\n", true},
      {"'default'\n", "'Adwaita'\n", false},
      {"'default'\n", "", true},
      {"", "", true},  // the desktop says nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "|" + c.gtk);
    EXPECT_EQ(resolve_dark(parse_color_scheme(c.scheme), parse_gtk_theme(c.gtk)), c.dark);
  }
}

TEST(WindowIcon, EmbeddedPngDecodesToRgba) {
  RgbaImage icon = window_icon();
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.pixels.size(), 256u * 256u * 4u);
  EXPECT_EQ(icon.pixels[3], 0);                          // transparent corner
  EXPECT_EQ(icon.pixels[(128 * 256 + 128) * 4 + 3], 255);  // opaque tile
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(decode_png_rgba(junk));
  auto png = embedded_window_icon_png();
  EXPECT_FALSE(decode_png_rgba(png.first(png.size() / 2)));  // cut short
}

TEST(EmbeddedFonts, TheThreeInterFaces) {
  EXPECT_EQ(embedded_inter_regular().size(), 258'992u);
  EXPECT_EQ(embedded_inter_semibold().size(), 270'760u);
  EXPECT_EQ(embedded_inter_italic().size(), 271'400u);
  for (auto face : {embedded_inter_regular(), embedded_inter_semibold(), embedded_inter_italic()})
    EXPECT_EQ(std::string(face.begin(), face.begin() + 4), "OTTO");  // OpenType with CFF outlines
}

}  // namespace
}  // namespace korvane

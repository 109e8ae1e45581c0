/*
 * Tests the frame event queue's one-time consumption, the desktop theme settings from gsettings
 * text to a dark flag, the embedded window icon's decoding and the embedded font sizes.
 * FrameEvents keeps every pushed event with a consumed mark that the consume calls set. The theme
 * tests go from one gsettings listing through interface_setting and the two parse functions to
 * resolve_dark. The probe test runs a fake gsettings placed first on PATH.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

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
  // Only the press with Ctrl matches; the plain W and the Ctrl release before it stay unconsumed.
  EXPECT_TRUE(ev.consume_key('w', ctrl));
  EXPECT_FALSE(ev.consume_key('w', ctrl));  // acted on once
  EXPECT_EQ(ev.consume_drops(), (std::vector<std::string>{"/a.wav", "/b.wav"}));
  // One call takes both pending close requests, so the second call finds none.
  EXPECT_TRUE(ev.consume_close_request());
  EXPECT_FALSE(ev.consume_close_request());
  std::vector<bool> consumed;
  for (const auto& e : ev.entries()) consumed.push_back(e.consumed);
  // Entries stay listed after consumption; only the first two, never matched, are left false.
  EXPECT_EQ(consumed, (std::vector<bool>{false, false, true, true, true, true, true}));
}

TEST(SystemTheme, DesktopSettings) {
  struct Case {
    const char* scheme;
    const char* gtk;
    bool dark;
  };
  // prefer-dark or prefer-light decides alone; 'default' leaves it to the GTK theme name, and with
  // no theme given the result is dark.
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

// The two settings as they come from one listing of the interface schema:
// whole key names only, values taken to the end of their line.
TEST(SystemTheme, SettingsFromTheListing) {
  const std::string_view listing =
      "org.gnome.desktop.interface gtk-color-scheme ''\n"
      "org.gnome.desktop.interface color-scheme 'prefer-dark'\n"
      "org.gnome.desktop.interface gtk-theme 'Mint-Y Dark Aqua'\n"
      "org.gnome.desktop.interface.extra gtk-theme 'Other'\n"
      "org.gnome.desktop.interface cursor-size 24";
  // gtk-color-scheme does not match color-scheme: the key must be whole.
  EXPECT_EQ(interface_setting(listing, "color-scheme"), "'prefer-dark'");
  // The value keeps its spaces to the end of the line, and the interface.extra schema's line is
  // not the one returned.
  EXPECT_EQ(interface_setting(listing, "gtk-theme"), "'Mint-Y Dark Aqua'");
  EXPECT_EQ(interface_setting(listing, "cursor-size"), "24");  // the last line, without its newline
  EXPECT_EQ(interface_setting(listing, "theme"), std::nullopt);
  // A key with nothing after it counts as absent.
  EXPECT_EQ(interface_setting("org.gnome.desktop.interface color-scheme\n", "color-scheme"), std::nullopt);
  EXPECT_EQ(interface_setting("", "gtk-theme"), std::nullopt);
  // A theme name with " Dark", capitalised and between spaces, still reads as dark.
  EXPECT_EQ(parse_gtk_theme(*interface_setting(listing, "gtk-theme")), true);
}

// The probe asks a gsettings found on the PATH once for the whole listing.
TEST(SystemTheme, ProbeReadsOneListing) {
  char folder[] = "/tmp/korvane-theme-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string script = std::string(folder) + "/gsettings";
  struct Case {
    const char* listing;
    bool dark;
  };
  const Case cases[] = {
      {"org.gnome.desktop.interface color-scheme 'prefer-light'\norg.gnome.desktop.interface gtk-theme 'Adwaita-dark'", false},
      {"org.gnome.desktop.interface color-scheme 'default'\norg.gnome.desktop.interface gtk-theme 'Adwaita'", false},
      {"org.gnome.desktop.interface gtk-theme 'Adwaita-dark'", true},
  };
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // Prepending the temp folder makes the fake script the gsettings the probe finds.
  setenv("PATH", (std::string(folder) + ":" + old_path).c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    {
      // The inner scope closes the file before it is made executable and run.
      std::ofstream out(script);
      // The script exits 1 unless called with exactly two arguments, list-recursively and the
      // interface schema, so any other call yields nothing.
      out << "#!/bin/sh\n[ \"$1 $2 $#\" = 'list-recursively org.gnome.desktop.interface 2' ] || exit 1\n"
          << "printf '%s\\n' \"" << c.listing << "\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SystemThemeProbe probe;
    probe.start();
    // The third listing has no color-scheme, so Adwaita-dark decides; in the first, prefer-light
    // overrides that theme.
    EXPECT_EQ(probe.dark(), c.dark);
  }
  // PATH is put back before the folder is removed, so later tests find the real gsettings.
  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(folder);
}

TEST(WindowIcon, EmbeddedPngDecodesToRgba) {
  RgbaImage icon = window_icon();
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.pixels.size(), 256u * 256u * 4u);
  // Byte 3 is the alpha of the top-left pixel.
  EXPECT_EQ(icon.pixels[3], 0);                          // transparent corner
  EXPECT_EQ(icon.pixels[(128 * 256 + 128) * 4 + 3], 255);  // opaque tile
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  // A PNG signature start with no valid data after it is refused.
  EXPECT_FALSE(decode_png_rgba(junk));
  auto png = embedded_window_icon_png();
  // Half the embedded file, cut mid-stream, is refused too.
  EXPECT_FALSE(decode_png_rgba(png.first(png.size() / 2)));  // cut short
}

TEST(EmbeddedFonts, TheThreeInterFaces) {
  // Exact sizes pin the embedded data, so a swapped or re-encoded font fails here.
  EXPECT_EQ(embedded_inter_regular().size(), 258'992u);
  EXPECT_EQ(embedded_inter_semibold().size(), 270'760u);
  EXPECT_EQ(embedded_inter_italic().size(), 271'400u);
  for (auto face : {embedded_inter_regular(), embedded_inter_semibold(), embedded_inter_italic()})
    EXPECT_EQ(std::string(face.begin(), face.begin() + 4), "OTTO");  // OpenType with CFF outlines
}

}  // namespace
}  // namespace korvane

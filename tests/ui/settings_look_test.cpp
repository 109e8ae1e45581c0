/*
 * Checks the fixed colours of the preferences widgets and the record-options panel in both themes,
 * and where that panel is placed below its button.
 */
#include "ui/settings_look.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(SettingsLook, PreferencesFillsByTheme) {
  EXPECT_EQ(preferences_widget_fill(true), rgb_hex(0x1B1F27));
  EXPECT_EQ(preferences_widget_fill(false), rgb_hex(0xC9CDD6));
  // Both themes give the selection fill the same alpha, 217, with a different accent.
  EXPECT_EQ(preferences_selection_fill(theme_palette(true)), (Rgba{217, 117, 65, 217}));
  EXPECT_EQ(preferences_selection_fill(theme_palette(false)), (Rgba{184, 83, 37, 217}));
}

TEST(SettingsLook, RecordOptionsHangsUnderItsButton) {
  // The same 44 by 28 button at left 400 puts the panel's corner at x 122, while at left 100 it is
  // held at x 8.
  EXPECT_EQ(record_options_origin(Rect{400, 10, 44, 28}), (Pt{122, 44}));
  EXPECT_EQ(record_options_origin(Rect{100, 10, 44, 28}), (Pt{8, 44}));  // never past the window's left edge
  EXPECT_EQ(record_options_border(true), rgb_hex(0x2E3441));
  EXPECT_EQ(record_options_fill(false), rgb_hex(0xFFFFFF));
}

}  // namespace
}  // namespace korvane

#include "platform/gtk_file_dialogs.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "doc/program_module.h"
#include "support/test_locale.h"

namespace korvane {
namespace {

// Making the dialogs starts nothing; the module behind them is in place and
// makes its own (GTK itself starts only with a dialog, which a test cannot
// answer).
TEST(GtkFileDialogs, ModuleIsInPlaceAndMakesTheDialogs) {
  EXPECT_TRUE(make_gtk_file_dialogs());
  ModuleSymbol entry = module_symbol(kFileDialogsModule, kFileDialogsEntry);
  ASSERT_NE(entry.address, nullptr) << entry.error;
  std::unique_ptr<FileDialogs> dialogs(reinterpret_cast<FileDialogsEntry>(entry.address)());
  EXPECT_TRUE(dialogs);
}

// GTK's start takes the whole locale from a German desktop, even where it
// finds no display; numbers stay in "C" after it, so that the toolkit's
// fields show and take "123.5" and the C library writes a point.
TEST(GtkFileDialogs, StartingGtkKeepsNumbersInTheCLocale) {
  ASSERT_TRUE(test::make_test_locales()) << "localedef (scripts/deps/build.txt: locales) is missing";
  // No display: no chooser that a test cannot answer.
  std::vector<std::pair<const char*, std::string>> kept;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_FALSE(make_gtk_file_dialogs()->open_file({}));
  unsetenv("LC_ALL");
  for (const auto& [name, value] : kept) setenv(name, value.c_str(), 1);
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8") << "GTK did not start";
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

  char text[64];
  std::snprintf(text, sizeof text, "%.3f", 123.5);
  EXPECT_STREQ(text, "123.500");
  float typed = 0;
  ASSERT_TRUE(ImGui::DataTypeApplyOpFromText("123.5", "0", ImGuiDataType_Float, &typed, "%.3f"));
  EXPECT_EQ(typed, 123.5f);
  float bpm = 97.25f;
  ImGui::DataTypeFormatString(text, sizeof text, ImGuiDataType_Float, &bpm, "%.3f");
  EXPECT_STREQ(text, "97.250");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace korvane

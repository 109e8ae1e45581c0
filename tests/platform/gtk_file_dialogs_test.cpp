#include "platform/gtk_file_dialogs.h"

#include <gtest/gtest.h>

#include "doc/program_module.h"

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

}  // namespace
}  // namespace korvane

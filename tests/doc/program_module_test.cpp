#include "doc/program_module.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace korvane {
namespace {

TEST(ProgramModule, MissingModuleOrSymbolSaysWhy) {
  ModuleSymbol none = module_symbol("libkorvane_no_such_module.so", "entry");
  EXPECT_EQ(none.address, nullptr);
  EXPECT_NE(none.error.find("libkorvane_no_such_module.so"), std::string::npos) << none.error;

  ModuleSymbol wrong = module_symbol("libkorvane_decoder.so", "korvane_no_such_entry");
  EXPECT_EQ(wrong.address, nullptr);
  EXPECT_FALSE(wrong.error.empty());
}

// Only a module built as this version is loaded; the refusal names the
// module and both versions.
TEST(ProgramModule, AModuleOfAnotherVersionIsRefusedByName) {
  const LoadedModule same = load_module_at(KORVANE_TEST_MODULE_SAME);
  EXPECT_NE(same.handle, nullptr) << same.error;

  const LoadedModule other = load_module_at(KORVANE_TEST_MODULE_OTHER);
  EXPECT_EQ(other.handle, nullptr);
  EXPECT_NE(other.error.find(KORVANE_TEST_MODULE_OTHER), std::string::npos) << other.error;
  EXPECT_NE(other.error.find("Korvane 0.9.0"), std::string::npos) << other.error;
  EXPECT_NE(other.error.find(std::string("Korvane ") + kProgramVersion), std::string::npos) << other.error;

  const LoadedModule none = load_module_at(KORVANE_TEST_MODULE_UNVERSIONED);
  EXPECT_EQ(none.handle, nullptr);
  EXPECT_NE(none.error.find("unknown version"), std::string::npos) << none.error;

  // The same module refused for a program of another version.
  EXPECT_EQ(load_module_at(KORVANE_TEST_MODULE_SAME, "2.0.0").handle, nullptr);

  // The modules the build made carry the program's version.
  EXPECT_NE(module_symbol("libkorvane_decoder.so", kModuleVersionEntry).address, nullptr);
}

TEST(ProgramModule, LoadedOnceForEveryThread) {
  std::vector<void*> found(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < found.size(); ++i)
    threads.emplace_back([&, i] { found[i] = module_symbol("libkorvane_decoder.so", "korvane_decode_audio_file").address; });
  for (auto& t : threads) t.join();
  ASSERT_NE(found[0], nullptr);
  for (void* f : found) EXPECT_EQ(f, found[0]);
}

}  // namespace
}  // namespace korvane

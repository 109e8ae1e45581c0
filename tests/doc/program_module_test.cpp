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

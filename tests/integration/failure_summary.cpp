// The failed checks of a test program, said once more as it ends. A real
// server's or window's test prints much on the way, and the log of a
// machine that ran it may keep only its beginning and end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class FailureSummary : public testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (!r.failed() || failures_.size() >= kKept) return;
    std::string line = std::string(r.file_name() ? r.file_name() : "?") + ":" + std::to_string(r.line_number()) +
                       ": " + r.message();
    if (line.size() > kLineChars) line = line.substr(0, kLineChars) + " [...]";
    failures_.push_back(std::move(line));
  }
  void OnTestProgramEnd(const testing::UnitTest&) override {
    if (failures_.empty()) return;
    std::printf("\nThe failed checks, once more:\n");
    for (const std::string& f : failures_) std::printf("- %s\n", f.c_str());
    std::fflush(stdout);
  }

 private:
  static constexpr size_t kKept = 12;
  static constexpr size_t kLineChars = 600;
  std::vector<std::string> failures_;
};

// Registered before main runs: gtest_main calls InitGoogleTest, which keeps
// the listeners appended already.
const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FailureSummary);
  return true;
}();

}  // namespace

#include "platform/jack_cycles.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(JackFramesSkipped, CountsOnlyTheCyclesThatNeverCame) {
  struct Case {
    const char* what;
    std::optional<jack_nframes_t> expected;
    jack_nframes_t start;
    uint32_t skipped;
  };
  const Case cases[] = {
      {"the first cycle", std::nullopt, 123456, 0},
      {"the next cycle, on time or late", 4096, 4096, 0},
      {"five seconds of cycles never came", 4096, 4096 + 240000, 240000},
      {"one cycle skipped", 8192, 12288, 4096},
      {"across the wrap of the frame clock", 0xFFFFF000u, 0x00001000u, 0x2000u},
      {"a clock that began again", 1000000, 2048, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(jack_frames_skipped(c.expected, c.start), c.skipped) << c.what;
}

}  // namespace
}  // namespace korvane

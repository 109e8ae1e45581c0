/*
 * Feeds ClickCounter presses stamped with the server's times and places, and checks the count each
 * press returns. A press of the same button soon and near enough after the last counts on, another
 * button in between starts over, and a press stamped earlier than the last starts over too.
 */
#include "platform/click_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvane {
namespace {

// Presses as the server stamped them, however late the window read them.
TEST(ClickCounter, CountsByTheServersTimesAndPlaces) {
  struct Press {
    int button;
    uint32_t time;
    int x, y;
  };
  // Counts line up with presses one for one. In the wrap case the gap is taken modulo 2^32: 100 -
  // 4294967200 is 196 ms, within the limit, so the count is 2.
  const struct {
    const char* name;
    std::vector<Press> presses;
    std::vector<int> counts;
  } cases[] = {
      {"a person's double-click: 180 ms apart", {{1, 1000, 10, 10}, {1, 1180, 11, 9}}, {1, 2}},
      {"a triple click", {{1, 1000, 10, 10}, {1, 1200, 10, 10}, {1, 1400, 10, 10}}, {1, 2, 3}},
      {"too slow", {{1, 1000, 10, 10}, {1, 1501, 10, 10}}, {1, 1}},
      {"at the longest gap", {{1, 1000, 10, 10}, {1, 1500, 10, 10}}, {1, 2}},
      {"moved too far", {{1, 1000, 10, 10}, {1, 1100, 43, 10}}, {1, 1}},
      {"another button between", {{1, 1000, 10, 10}, {3, 1050, 10, 10}, {1, 1100, 10, 10}}, {1, 1, 2}},
      {"the server's clock wraps", {{1, 4294967200u, 10, 10}, {1, 100, 10, 10}}, {1, 2}},
      {"a press stamped before the last", {{1, 5000, 10, 10}, {1, 4900, 10, 10}}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 500 is the longest gap that still counts, since 1500 counts on and 1501 does not; the
    // 33-pixel move in "moved too far" lies beyond 32.
    ClickCounter counter(500, 32);
    std::vector<int> counts;
    for (const Press& p : c.presses) counts.push_back(counter.press(p.button, p.time, p.x, p.y));
    EXPECT_EQ(counts, c.counts);
  }
}

}  // namespace
}  // namespace korvane

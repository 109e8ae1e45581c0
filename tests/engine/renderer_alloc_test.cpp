// The renderer runs on the audio thread: it must not allocate. A counting
// watch on operator new, armed only on the rendering thread, checks every
// stage at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "render_fixture.h"
#include "support/replaced_new.h"

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;

bool count_allocation(std::size_t) {
  if (counting) ++allocations;
  return true;
}
// The test program's only watch, from its start.
[[maybe_unused]] const bool watching = (korvane::test::watch_allocations(count_allocation), true);
}  // namespace

namespace korvane {
namespace {

using test::make_doc;
using test::ramp_channel;
using test::RenderFixture;

int allocations_while_rendering(RenderFixture& f, uint64_t buffers, uint64_t frames) {
  f.out.assign(frames * 2, 0.0f);
  counting = true;
  allocations = 0;
  for (uint64_t b = 0; b < buffers; ++b) render_output(*f.shared, f.out.data(), f.out.size(), 2, f.rate, f.state);
  counting = false;
  return allocations;
}

TEST(RendererAllocation, NoStageAllocates) {
  counting = true;
  allocations = 0;
  // Through a volatile pointer, so the optimiser cannot drop the pair now
  // that operator new lives in another file.
  std::vector<float>* volatile v = new std::vector<float>(8);
  delete v;
  counting = false;
  ASSERT_EQ(allocations, 2) << "the counter sees allocations";

  RenderFixture f(48000.0, 256);
  f.set_doc({ramp_channel(50000, 1e-5f), ramp_channel(40000, 1e-5f)});
  publish_play_along_list_to_engine(
      *f.shared, std::make_shared<const PlayAlongList>(PlayAlongList{make_doc({ramp_channel(90000, 1e-6f)})}));
  publish_tempo_map_to_engine(*f.shared, std::make_shared<const TempoMap>(build_tempo_map(
                                             120.0f, 44100, 0.0, 4, {{std::nullopt, 3u, 20000, false}})));
  std::vector<StereoFrame> input(4000, StereoFrame{0.1f, 0.2f});
  f.shared->monitor_frames.with([&](MonitorQueue& q) { q.push_back(input.data(), input.size()); });
  f.shared->monitoring = true;
  f.shared->metronome = true;
  f.shared->click_past_end = true;
  f.shared->tape_ramp = true;
  f.shared->varispeed = 1.37f;
  f.shared->loop_on = true;
  f.shared->loop_start = 1000;
  f.shared->play_end = 9000;
  f.shared->next_loop_start = 2000;
  f.shared->next_loop_end = 8000;
  f.shared->next_loop_pending = true;
  f.play_from(0.0);
  // Buffers longer than the position list's room go in pieces.
  EXPECT_EQ(allocations_while_rendering(f, 20, 1000), 0);
  EXPECT_TRUE(f.shared->next_loop_taken.load());

  f.shared->playing = false;
  f.shared->record_clock = true;
  f.shared->play_takes_along = true;
  f.shared->resync_click = true;
  EXPECT_EQ(allocations_while_rendering(f, 10, 256), 0);
  f.shared->record_clock = false;
  f.shared->click_preview = true;
  EXPECT_EQ(allocations_while_rendering(f, 10, 256), 0);
}

}  // namespace
}  // namespace korvane

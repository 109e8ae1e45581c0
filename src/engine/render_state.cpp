/*
 * Builds a render state's working memory and its precomputed clicks on the thread that constructs
 * it. The rate constructor derives the click length, sizes the per-frame position list and fills
 * one click table for each pitch. click_sample is the formula used to fill those tables.
 */
#include "engine/render_state.h"

#include <cmath>

#include "doc/numeric.h"
#include "engine/wall_clock.h"

namespace korvane {

RenderState::RenderState() : positions(kDefaultRenderFrames), wall_clock(wall_clock_unix_seconds) {}

// A max_frames of 0 still gets one position slot, so render_output's piece size never drops to
// zero.
RenderState::RenderState(double rate, uint64_t max_frames)
    : click_length(click_length_at(rate)),
      positions(max_frames > 0 ? max_frames : 1),
      clicks(make_click_tables(rate)),
      wall_clock(wall_clock_unix_seconds) {}

// At 48000 Hz, 0.03 * 48000 gives 1440 frames.
uint64_t click_length_at(double rate) { return trunc_to_u64(0.03 * rate); }

float click_sample(float hz, uint64_t frame, double rate) noexcept {
  const float t = static_cast<float>(frame) / static_cast<float>(rate);
  return 0.45f * std::sin(hz * 6.2831855f * t) * std::exp(-140.0f * t);
}

ClickTables make_click_tables(double rate) {
  ClickTables tables;
  const uint64_t n = click_length_at(rate);
  // If 30 ms is less than one frame at this rate, the tables stay empty and their rate stays 0.
  if (n == 0) return tables;
  tables.rate = rate;
  tables.accent.resize(n);
  tables.plain.resize(n);
  for (uint64_t i = 0; i < n; ++i) {
    tables.accent[i] = click_sample(kAccentClickHz, i, rate);
    tables.plain[i] = click_sample(kPlainClickHz, i, rate);
  }
  return tables;
}

}  // namespace korvane

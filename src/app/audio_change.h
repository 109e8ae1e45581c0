#pragma once
// What a recording tells the caches of the samples about its change, so
// that they follow the appended audio instead of being made again.
#include <cstdint>
#include <optional>

namespace korvane {

// The audio of generation `to` equals that of generation `from` below
// `first_changed`: a recording that only appended (or overwrote its ring)
// says so, and a cache of `from` is brought up to date from there.
struct AudioChangeHint {
  uint64_t from = 0;
  uint64_t to = 0;
  uint64_t first_changed = 0;
};

// Records that the audio went from generation `from` to `to` changing only
// samples at or past `first_changed`, joining a hint that ends at `from`.
inline void note_audio_change(std::optional<AudioChangeHint>& hint, uint64_t from, uint64_t to,
                              uint64_t first_changed) {
  if (hint && hint->to == from) {
    hint->to = to;
    if (first_changed < hint->first_changed) hint->first_changed = first_changed;
    return;
  }
  hint = AudioChangeHint{from, to, first_changed};
}

}  // namespace korvane

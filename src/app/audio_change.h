#pragma once
// What a recording or a punch-in tells the caches of the samples about its
// change, so that they follow the changed audio instead of being made again.
#include <cstdint>
#include <optional>

namespace korvane {

// The audio of generation `to` equals that of generation `from` outside
// [first_changed, end_changed), sample for sample at the same positions, up
// to the shorter of the two lengths; whatever lies past the old length is
// new. A recording that only appended (or overwrote its ring) changes up to
// the end; a punch-in only the stretch it spliced. A cache of `from` is
// brought up to date over that stretch.
struct AudioChangeHint {
  uint64_t from = 0;
  uint64_t to = 0;
  uint64_t first_changed = 0;
  uint64_t end_changed = UINT64_MAX;
};

// Records that the audio went from generation `from` to `to` changing only
// samples in [first_changed, end_changed), joining a hint that ends at
// `from` (the joined hint covers both stretches and what lies between).
inline void note_audio_change(std::optional<AudioChangeHint>& hint, uint64_t from, uint64_t to,
                              uint64_t first_changed, uint64_t end_changed = UINT64_MAX) {
  if (hint && hint->to == from) {
    hint->to = to;
    if (first_changed < hint->first_changed) hint->first_changed = first_changed;
    if (end_changed > hint->end_changed) hint->end_changed = end_changed;
    return;
  }
  hint = AudioChangeHint{from, to, first_changed, end_changed};
}

}  // namespace korvane

#pragma once
// The canvas's caches of the spectrogram: the picture it last computed with
// what it was computed from, and the document's mono mix. They live in the
// window state; the spectrogram code (spectrum/) fills and reads them.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/audio_change.h"
#include "app/settings_types.h"

namespace korvane {

// Everything the picture depends on. View start and length are the view's
// values truncated to whole samples; the pixel width is taken before the
// draft halving, so that turning draft on or off computes anew.
struct SpectrogramKey {
  uint64_t audio_generation = 0;  // of the document: marks never enter the picture
  uint32_t rate = 0;
  uint64_t view_start = 0;
  uint64_t view_len = 0;
  uint64_t width_px = 0;
  uint64_t height_px = 0;
  uint64_t bands = 0;
  SpecGradient gradient = SpecGradient::VioletHeat;
  bool natural_scale = false;
  bool natural_weight = false;
  bool enhanced = false;
  bool draft = false;
  bool operator==(const SpectrogramKey&) const = default;
};

struct SpectrogramCache {
  // The painter's id of the picture (0: none loaded yet) and its key.
  uint64_t texture = 0;
  std::optional<SpectrogramKey> key;
  // What a picture could not be made for (memory ran short): it is tried
  // again once something it depends on changes or the view is shown anew,
  // not on every frame, where it would cover any later message.
  std::optional<SpectrogramKey> failed;
};

// The document's channels mixed to one: sample i is the sum over channels
// of channel[i] / channel count, as long as channel 0. It is kept only
// while a view shows the spectrogram (as long as one channel, it is too
// big to keep for nothing).
struct MonoMixCache {
  uint64_t audio_generation = 0;
  std::shared_ptr<std::vector<float>> samples;  // null: none made yet
  // Set by the recorder: the mix follows the appended audio.
  std::optional<AudioChangeHint> change;
};

}  // namespace korvane

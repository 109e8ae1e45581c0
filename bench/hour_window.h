#pragma once
// A window holding one hour of stereo audio at 48 kHz (a fixed pattern of
// values in -0.5 .. 0.5), handed to its engine, undo for large samples on.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/app_state.h"

namespace korvane {

inline constexpr uint64_t kHourFrames = uint64_t{48'000} * 3600;

inline AppState* new_hour_window() {
  auto* a = new AppState();
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = 48'000;
  doc->channels.assign(2, std::vector<float>(kHourFrames));
  for (size_t c = 0; c < doc->channels.size(); ++c) {
    std::vector<float>& ch = doc->channels.write(c);
    for (uint64_t i = 0; i < kHourFrames; ++i) ch[i] = static_cast<float>((i * 7919) % 2001) / 2000.0f - 0.5f;
  }
  a->doc = doc;
  a->undo_large = true;
  publish_document_to_engine(a->shared(), doc);
  return a;
}

}  // namespace korvane

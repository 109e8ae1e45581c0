#include "tempo/tempo_map.h"

#include <algorithm>
#include <cmath>

namespace korvane {

float clamp_bpm(float bpm) {
  if (std::isnan(bpm)) return 120.0f;
  return std::clamp(bpm, kMinBpm, kMaxBpm);
}

}  // namespace korvane

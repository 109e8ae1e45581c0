#include "doc/sample_rate.h"

#include <unistd.h>

#include <cmath>

#include "doc/numeric.h"

namespace korvane {

bool sample_rate_in_range(uint64_t rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

std::string sample_rate_out_of_range_text(uint64_t rate) {
  // Grouped by thousands, as the limit beside it.
  std::string digits = std::to_string(rate);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return std::string(kSampleRateRefusal) + digits + " Hz is outside 1 Hz to 1,536,000 Hz";
}

bool fits_in_memory(uint64_t bytes) {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return true;  // unknown: the allocation decides
  return bytes / static_cast<uint64_t>(page) <= static_cast<uint64_t>(pages);
}

std::optional<uint64_t> resampled_length(uint64_t frames, double ratio, uint64_t channels) {
  if (!std::isfinite(ratio) || ratio <= 0) return 0;
  const double len = std::round(static_cast<double>(frames) * ratio);
  // Beyond 2^60 samples no machine holds a channel; the float test also
  // keeps the conversion below in range.
  if (!(len < 0x1p60)) return std::nullopt;
  const uint64_t out = round_to_u64(static_cast<double>(frames) * ratio);
  if (channels > 0 && out > UINT64_MAX / sizeof(float) / channels) return std::nullopt;
  if (!fits_in_memory(out * sizeof(float) * channels)) return std::nullopt;
  return out;
}

}  // namespace korvane

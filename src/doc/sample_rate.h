#pragma once
// The sample rates Korvane takes from files, and whether resampled audio
// can be held at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// From the slowest rate a file can name to eight times 192 kHz: anything
// outside is a damaged or crafted header, never audio.
inline constexpr uint64_t kMinSampleRate = 1;
inline constexpr uint64_t kMaxSampleRate = 1'536'000;

bool sample_rate_in_range(uint64_t rate);

// "The sample rate of 4,000,000,000 Hz is outside 1 Hz to 1,536,000 Hz"; every
// reader's refusal of a rate begins with kSampleRateRefusal.
inline constexpr std::string_view kSampleRateRefusal = "The sample rate of ";
std::string sample_rate_out_of_range_text(uint64_t rate);

// The length of `frames` samples resampled by `ratio`, or none when
// `channels` such channels would take more memory than the machine has.
std::optional<uint64_t> resampled_length(uint64_t frames, double ratio, uint64_t channels);

// Whether this many bytes could be held in memory at once.
bool fits_in_memory(uint64_t bytes);

}  // namespace korvane

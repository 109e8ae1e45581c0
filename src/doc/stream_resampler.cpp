#include "doc/stream_resampler.h"

#include <algorithm>
#include <cmath>

#include "doc/numeric.h"

namespace korvane {

namespace {

// The value between a and b at the fraction of p past k, as resample_linear
// computes it.
float between(float a, float b, double p, uint64_t k) {
  const float frac = static_cast<float>(p - static_cast<double>(k));
  return (b - a) * frac + a;
}

}  // namespace

StreamResampler::StreamResampler(double x, size_t channels) : x_(x), last_(channels, 0.0f) {}

uint64_t StreamResampler::settle(uint64_t total) {
  pos_.clear();
  if (total == 0) return out_;
  // Output i is settled while its read position stays below the last frame
  // (its right-hand neighbour is then in): i / x < total - 1.
  const double edge = static_cast<double>(total - 1);
  uint64_t end = std::max(out_, trunc_to_u64(std::ceil(edge * x_)));
  while (end > out_ && static_cast<double>(end - 1) / x_ >= edge) --end;
  while (static_cast<double>(end) / x_ < edge) ++end;
  pos_.resize(end - out_);
  for (uint64_t i = out_; i < end; ++i) pos_[i - out_] = static_cast<double>(i) / x_;
  return end;
}

template <class Sample>
void StreamResampler::write(uint64_t end, uint64_t base, ChannelBuffers& out, Sample sample) {
  if (out.size() < channels()) out.resize(channels());
  const uint64_t count = end - out_;
  for (size_t c = 0; c < channels(); ++c) {
    std::vector<float>& dst = out.write(c);
    const size_t at = dst.size();
    dst.resize(at + count);
    for (uint64_t j = 0; j < count; ++j) {
      const double p = pos_[j];
      const uint64_t k = trunc_to_u64(p);
      // k >= base - 1: every output reading further back was settled before.
      const float a = k < base ? last_[c] : sample(c, k - base);
      dst[at + j] = between(a, sample(c, k + 1 - base), p, k);
    }
  }
  out_ = end;
}

void StreamResampler::push(const ChannelBuffers& in, ChannelBuffers& out) {
  if (in.empty()) return;
  uint64_t n = in[0].size();
  for (const auto& ch : in) n = std::min<uint64_t>(n, ch.size());
  if (n == 0) return;
  const uint64_t base = in_;
  const uint64_t end = settle(base + n);
  write(end, base, out, [&](size_t c, uint64_t j) { return c < in.size() ? in[c][j] : 0.0f; });
  for (size_t c = 0; c < channels(); ++c) last_[c] = c < in.size() ? in[c][n - 1] : 0.0f;
  in_ = base + n;
}

void StreamResampler::push_silence(uint64_t n, ChannelBuffers& out) {
  if (n == 0) return;
  const uint64_t base = in_;
  const uint64_t end = settle(base + n);
  write(end, base, out, [](size_t, uint64_t) { return 0.0f; });
  std::fill(last_.begin(), last_.end(), 0.0f);
  in_ = base + n;
}

void StreamResampler::finish(ChannelBuffers& out) {
  if (out.size() < channels()) out.resize(channels());
  const uint64_t total = in_ == 0 ? 0 : round_to_u64(static_cast<double>(in_) * x_);
  // Past the last frame the read holds the last sample, as for the whole
  // input at once.
  for (; out_ < total; ++out_) {
    const double p = static_cast<double>(out_) / x_;
    const uint64_t k = trunc_to_u64(p);
    for (size_t c = 0; c < channels(); ++c) {
      const float a = k + 1 == in_ ? last_[c] : 0.0f;
      out.write(c).push_back(between(a, a, p, k));
    }
  }
}

}  // namespace korvane

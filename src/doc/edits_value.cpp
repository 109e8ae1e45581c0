#include "doc/edits_value.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvane {

namespace {

constexpr float kSilencePeak = 1e-9f;

struct ClampedSpan {
  uint64_t s = 0, e = 0;
  uint64_t size() const { return e - s; }
};

ClampedSpan clamp_span(const SampleDoc& doc, uint64_t start, uint64_t end) {
  const uint64_t len = doc.length();
  const uint64_t e = std::min(end, len);
  return {std::min(start, e), e};
}

// The part of the span that channel `ch` really holds.
ClampedSpan in_channel(ClampedSpan span, const std::vector<float>& ch) {
  const uint64_t n = ch.size();
  return {std::min(span.s, n), std::min(span.e, n)};
}

template <class F>
void for_each_channel_span(SampleDoc& doc, ClampedSpan span, F&& f) {
  for (auto& ch : doc.channels) {
    ClampedSpan c = in_channel(span, ch);
    if (c.s < c.e) f(ch.data() + c.s, c.size());
  }
}

// p[i] *= f(i / d) over n samples. The index is converted through a signed
// 32-bit integer where it fits (the same float either way), which lets the
// loop run on vector instructions.
template <class F>
void ramp(float* p, uint64_t n, float d, F f) {
  if (n < (uint64_t{1} << 31)) {
    const int32_t m = static_cast<int32_t>(n);
    for (int32_t i = 0; i < m; ++i) p[i] *= f(static_cast<float>(i) / d);
  } else {
    for (uint64_t i = 0; i < n; ++i) p[i] *= f(static_cast<float>(i) / d);
  }
}

void scale(SampleDoc& doc, ClampedSpan span, float gain) {
  for_each_channel_span(doc, span, [gain](float* p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) p[i] *= gain;
  });
}

// The declick length: a 2 ms ramp, at most half the span, at least one sample.
uint64_t declick_len(const SampleDoc& doc, ClampedSpan span) {
  const uint64_t n = std::min<uint64_t>(span.size() / 2, doc.rate / 500);
  return n == 0 ? 1 : n;
}

}  // namespace

float span_peak(const SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  float peak = 0.0f;
  for (const auto& ch : doc.channels) {
    const ClampedSpan c = in_channel(span, ch);
    const float* p = ch.data() + c.s;
    const uint64_t n = c.size();
    // Eight running maxima so the loop runs on vector instructions; the
    // comparison form skips NaN (a NaN never compares greater).
    float m[8] = {};
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) {
        const float a = std::fabs(p[i + k]);
        m[k] = a > m[k] ? a : m[k];
      }
    for (; i < n; ++i) {
      const float a = std::fabs(p[i]);
      m[0] = a > m[0] ? a : m[0];
    }
    for (float x : m) peak = x > peak ? x : peak;
  }
  return peak;
}

void apply_reverse_polarity(SampleDoc& doc, uint64_t start, uint64_t end) {
  for_each_channel_span(doc, clamp_span(doc, start, end), [](float* p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) p[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(p[i]) ^ 0x80000000u);
  });
  doc.revision = next_revision();
}

void apply_normalize(SampleDoc& doc, uint64_t start, uint64_t end) {
  const float peak = span_peak(doc, start, end);
  if (!(peak > kSilencePeak)) return;
  scale(doc, clamp_span(doc, start, end), 1.0f / peak);
  doc.revision = next_revision();
}

void apply_fade_in(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  const float d = span.size() == 0 ? 1.0f : static_cast<float>(span.size());
  for_each_channel_span(doc, span, [d](float* p, uint64_t n) { ramp(p, n, d, [](float g) { return g; }); });
  doc.revision = next_revision();
}

void apply_fade_out(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  const float d = span.size() == 0 ? 1.0f : static_cast<float>(span.size());
  for_each_channel_span(doc, span, [d](float* p, uint64_t n) { ramp(p, n, d, [](float g) { return 1.0f - g; }); });
  doc.revision = next_revision();
}

void apply_declick_in(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  if (span.size() > 0) {
    const uint64_t n = declick_len(doc, span);
    const float d = static_cast<float>(n);
    for_each_channel_span(doc, span,
                          [n, d](float* p, uint64_t len) { ramp(p, std::min(n, len), d, [](float g) { return g; }); });
  }
  doc.revision = next_revision();
}

void apply_declick_out(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  if (span.size() > 0) {
    const uint64_t n = declick_len(doc, span);
    const float d = static_cast<float>(n);
    for (auto& ch : doc.channels) {
      ClampedSpan c = in_channel(span, ch);
      // Counted back from the span's end; a short channel loses the ramp
      // samples it does not have.
      for (uint64_t j = 0; j < n; ++j) {
        const uint64_t at = span.e - 1 - j;
        if (at < c.s) break;
        if (at < c.e) ch[at] *= static_cast<float>(j) / d;
      }
    }
  }
  doc.revision = next_revision();
}

void apply_center(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  if (span.s >= span.e || doc.channels.empty()) return;
  for_each_channel_span(doc, span, [](float* p, uint64_t n) {
    double sum = 0.0;
    for (uint64_t i = 0; i < n; ++i) sum += p[i];
    const float mean = static_cast<float>(sum / static_cast<double>(n));
    for (uint64_t i = 0; i < n; ++i) p[i] -= mean;
  });
  doc.revision = next_revision();
}

void apply_reverse(SampleDoc& doc, uint64_t start, uint64_t end) {
  for_each_channel_span(doc, clamp_span(doc, start, end), [](float* p, uint64_t n) { std::reverse(p, p + n); });
  doc.revision = next_revision();
}

void apply_normalize_all_regions(SampleDoc& doc, const std::vector<std::pair<uint64_t, uint64_t>>& spans,
                                 const std::vector<float>& peaks, float target) {
  for (size_t i = 0; i < spans.size() && i < peaks.size(); ++i) {
    if (!(peaks[i] > kSilencePeak)) continue;
    scale(doc, clamp_span(doc, spans[i].first, spans[i].second), target / peaks[i]);
    doc.revision = next_revision();
  }
}

}  // namespace korvane

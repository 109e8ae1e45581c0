/*
 * Sample-value edits over a span: polarity, gain, normalize, fades, centering, declicking and
 * reversal. Several are built as a ValueEdit, which holds a span and a block taking channel,
 * source, destination, offset within the span and count. The same edit then runs in place through
 * apply_value_edit, or into another buffer in parallel parts through write_value_edit. Spans are
 * clamped first to the document length and then to each channel's size, so short channels change
 * only where they hold samples. Normalize and center stamp nothing when they produce no edit.
 */
#include "doc/edits_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "doc/fresh_audio.h"
#include "doc/thread_parts.h"

namespace korvane {

namespace {

// Peaks at or below this, and NaN, count as silence, so normalizing never divides by a zero or
// near-zero peak.
constexpr float kSilencePeak = 1e-9f;

struct ClampedSpan {
  uint64_t s = 0, e = 0;
  uint64_t size() const { return e - s; }
};

// Start is clamped to the clamped end, so an inverted range is empty: (500, 200) on 1000 samples
// gives [200, 200).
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

// Calls f with each channel's part of the span and its length. Channels holding none of the span
// are skipped without calling write on them.
template <class F>
void for_each_channel_span(SampleDoc& doc, ClampedSpan span, F&& f) {
  for (size_t i = 0; i < doc.channels.size(); ++i) {
    ClampedSpan c = in_channel(span, doc.channels[i]);
    if (c.s < c.e) f(doc.channels.write(i).data() + c.s, c.size());
  }
}

// dst[k] = src[k] * f((at + k) / d) over n samples. The index is converted
// through a signed 32-bit integer where it fits (the same float either way),
// which lets the loop run on vector instructions.
template <class F>
void ramp(const float* src, float* dst, uint64_t at, uint64_t n, float d, F f) {
  // Below 2^31, every a + k fits in int32.
  if (at + n < (uint64_t{1} << 31)) {
    const int32_t a = static_cast<int32_t>(at), m = static_cast<int32_t>(n);
    for (int32_t k = 0; k < m; ++k) dst[k] = src[k] * f(static_cast<float>(a + k) / d);
  } else {
    for (uint64_t k = 0; k < n; ++k) dst[k] = src[k] * f(static_cast<float>(at + k) / d);
  }
}

// The span's length as the ramps divide by it (1 when empty).
float ramp_length(ClampedSpan span) { return span.size() == 0 ? 1.0f : static_cast<float>(span.size()); }

// The block's offset argument is measured from span.s.
ValueEdit over(ClampedSpan span, decltype(ValueEdit::block) block) { return {span.s, span.e, std::move(block)}; }

// Largest absolute value of p[0, n), NaN skipped. Eight running maxima so
// the loop runs on vector instructions; the comparison form skips NaN (a NaN
// never compares greater).
float peak_of(const float* p, uint64_t n) {
  float m[8] = {};
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) {
      const float a = std::fabs(p[i + k]);
      m[k] = a > m[k] ? a : m[k];
    }
  // Samples left over after the last group of eight fold into the first maximum.
  for (; i < n; ++i) {
    const float a = std::fabs(p[i]);
    m[0] = a > m[0] ? a : m[0];
  }
  float peak = 0.0f;
  for (float x : m) peak = x > peak ? x : peak;
  return peak;
}

// The declick length: a 2 ms ramp, at most half the span, at least one sample.
uint64_t declick_len(const SampleDoc& doc, ClampedSpan span) {
  // At 48000, rate / 500 gives 96 samples. A 40-sample span caps this at 20, and a 1-sample span,
  // or a rate under 500, falls back to 1.
  const uint64_t n = std::min<uint64_t>(span.size() / 2, doc.rate / 500);
  return n == 0 ? 1 : n;
}

}  // namespace

// Each channel's part is split by run_in_parts, and part peaks merge under a mutex into one peak
// shared by all channels, so the result is the largest over every channel.
float span_peak(const SampleDoc& doc, uint64_t start, uint64_t end, ThreadPool* pool) {
  const ClampedSpan span = clamp_span(doc, start, end);
  float peak = 0.0f;
  for (const auto& ch : doc.channels) {
    const ClampedSpan c = in_channel(span, ch);
    const float* p = ch.data() + c.s;
    // The largest of a set is the same whichever way it is split.
    std::mutex lock;
    run_in_parts(pool, c.size(), [&](uint64_t lo, uint64_t hi) {
      const float part = peak_of(p + lo, hi - lo);
      std::lock_guard hold(lock);
      peak = part > peak ? part : peak;
    });
  }
  return peak;
}

ValueEdit reverse_polarity_edit(const SampleDoc& doc, uint64_t start, uint64_t end) {
  return over(clamp_span(doc, start, end), [](size_t, const float* src, float* dst, uint64_t, uint64_t n) {
    // Flipping the sign bit negates each sample exactly, turning 0.0 into -0.0 as well.
    for (uint64_t k = 0; k < n; ++k) dst[k] = std::bit_cast<float>(std::bit_cast<uint32_t>(src[k]) ^ 0x80000000u);
  });
}

ValueEdit gain_edit(const SampleDoc& doc, uint64_t start, uint64_t end, std::function<float(size_t c)> gain) {
  return over(clamp_span(doc, start, end),
              [gain = std::move(gain)](size_t c, const float* src, float* dst, uint64_t, uint64_t n) {
                // The gain is fetched once per call and channel, not once per sample.
                const float g = gain(c);
                for (uint64_t k = 0; k < n; ++k) dst[k] = src[k] * g;
              });
}

ValueEdit normalize_edit(const SampleDoc& doc, uint64_t start, uint64_t end, ThreadPool* pool) {
  const float peak = span_peak(doc, start, end, pool);
  // A silent or NaN peak yields an empty ValueEdit, whose null block callers test. For a peak of
  // 0.5 the gain is 2, which lifts the peak to 1.0.
  if (!(peak > kSilencePeak)) return {};
  return gain_edit(doc, start, end, [gain = 1.0f / peak](size_t) { return gain; });
}

ValueEdit fade_in_edit(const SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  // d is the whole span's length and at is the block's offset within it, so parts written
  // separately follow one ramp. In a span of 100, sample 25 gets 0.25.
  return over(span, [d = ramp_length(span)](size_t, const float* src, float* dst, uint64_t at, uint64_t n) {
    ramp(src, dst, at, n, d, [](float g) { return g; });
  });
}

ValueEdit fade_out_edit(const SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  return over(span, [d = ramp_length(span)](size_t, const float* src, float* dst, uint64_t at, uint64_t n) {
    // Gain runs from 1 at the span's first sample down to 1/d at its last, never reaching 0.
    ramp(src, dst, at, n, d, [](float g) { return 1.0f - g; });
  });
}

ValueEdit center_edit(const SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  // An empty span or no channels gives no edit, so apply_center stamps nothing.
  if (span.s >= span.e || doc.channels.empty()) return {};
  std::vector<float> means;
  for (const auto& ch : doc.channels) {
    const ClampedSpan c = in_channel(span, ch);
    double sum = 0.0;
    // Each channel sums its own part in double, and that mean is subtracted from the same channel,
    // removing its DC offset within the span.
    for (uint64_t i = c.s; i < c.e; ++i) sum += ch[i];
    means.push_back(c.size() == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(c.size())));
  }
  return over(span, [means = std::move(means)](size_t c, const float* src, float* dst, uint64_t, uint64_t n) {
    const float mean = means[c];
    for (uint64_t k = 0; k < n; ++k) dst[k] = src[k] - mean;
  });
}

void apply_value_edit(SampleDoc& doc, const ValueEdit& e) {
  if (!e.block) return;
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    const ClampedSpan s = in_channel({e.start, e.end}, doc.channels[c]);
    if (s.s >= s.e) continue;
    std::vector<float>& ch = doc.channels.write(c);
    // src and dst are the same pointer, so the block runs in place. For any channel reaching this
    // call, s.s equals e.start, so the offset passed is 0.
    e.block(c, ch.data() + s.s, ch.data() + s.s, s.s - e.start, s.size());
  }
}

void write_value_range(const ValueEdit& e, size_t c, const std::vector<float>& in, uint64_t lo, uint64_t hi,
                       float* into) {
  // Samples outside the span are copied unchanged, and the overlap [a, b) goes through the block.
  // A null block gives an empty span, so the part becomes a plain copy. For span [100, 200) and
  // part [150, 300), the block runs on 150..199 with offset 50, then 200..299 are copied.
  const ClampedSpan s = e.block ? in_channel({e.start, e.end}, in) : ClampedSpan{};
  const float* src = in.data();
  const uint64_t a = std::clamp(s.s, lo, hi), b = std::clamp(s.e, lo, hi);
  std::copy(src + lo, src + a, into);
  if (a < b) e.block(c, src + a, into + (a - lo), a - e.start, b - a);
  std::copy(src + b, src + hi, into + (b - lo));
}

void write_value_edit(const ValueEdit& e, size_t c, const std::vector<float>& in, std::vector<float>& out,
                      ThreadPool* pool) {
  // When writing into the input itself, only the span is touched, in parts, and the rest is left
  // as it is.
  if (&in == &out) {
    const ClampedSpan s = e.block ? in_channel({e.start, e.end}, in) : ClampedSpan{};
    if (s.s >= s.e) return;
    float* p = out.data();
    run_in_parts(pool, s.size(), [&](uint64_t lo, uint64_t hi) {
      e.block(c, p + s.s + lo, p + s.s + lo, s.s + lo - e.start, hi - lo);
    });
    return;
  }
  // Another buffer is written straight over in one pass, in parts, its
  // fresh memory sized on the pool as it is written.
  const FreshSize to{&out, in.size(), in.size()};
  fill_fresh(std::span<const FreshSize>(&to, 1), pool,
             [&](size_t, uint64_t lo, uint64_t hi, float* into) { write_value_range(e, c, in, lo, hi, into); });
}

void apply_reverse_polarity(SampleDoc& doc, uint64_t start, uint64_t end) {
  apply_value_edit(doc, reverse_polarity_edit(doc, start, end));
  stamp_audio_change(doc);
}

void apply_normalize(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ValueEdit e = normalize_edit(doc, start, end);
  if (!e.block) return;
  apply_value_edit(doc, e);
  stamp_audio_change(doc);
}

void apply_fade_in(SampleDoc& doc, uint64_t start, uint64_t end) {
  apply_value_edit(doc, fade_in_edit(doc, start, end));
  stamp_audio_change(doc);
}

void apply_fade_out(SampleDoc& doc, uint64_t start, uint64_t end) {
  apply_value_edit(doc, fade_out_edit(doc, start, end));
  stamp_audio_change(doc);
}

void apply_declick_in(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  if (span.size() > 0) {
    const uint64_t n = declick_len(doc, span);
    const float d = static_cast<float>(n);
    // Only the first n samples of each channel's part ramp up, with gain k/n from 0 toward
    // (n-1)/n. The rest of the span stays unchanged.
    for_each_channel_span(doc, span, [n, d](float* p, uint64_t len) {
      ramp(p, p, 0, std::min(n, len), d, [](float g) { return g; });
    });
  }
  stamp_audio_change(doc);
}

void apply_declick_out(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ClampedSpan span = clamp_span(doc, start, end);
  if (span.size() > 0) {
    const uint64_t n = declick_len(doc, span);
    const float d = static_cast<float>(n);
    for (size_t i = 0; i < doc.channels.size(); ++i) {
      std::vector<float>& ch = doc.channels.write(i);
      ClampedSpan c = in_channel(span, ch);
      // Counted back from the span's end; a short channel loses the ramp
      // samples it does not have.
      for (uint64_t j = 0; j < n; ++j) {
        const uint64_t at = span.e - 1 - j;
        if (at < c.s) break;
        // Gain j/n is 0 on the span's last sample and rises to (n-1)/n at n - 1 samples before it.
        if (at < c.e) ch[at] *= static_cast<float>(j) / d;
      }
    }
  }
  stamp_audio_change(doc);
}

void apply_center(SampleDoc& doc, uint64_t start, uint64_t end) {
  const ValueEdit e = center_edit(doc, start, end);
  if (!e.block) return;
  apply_value_edit(doc, e);
  stamp_audio_change(doc);
}

void apply_reverse(SampleDoc& doc, uint64_t start, uint64_t end) {
  // Each channel's part is reversed on its own, so a channel ending inside the span reverses only
  // the samples it holds.
  for_each_channel_span(doc, clamp_span(doc, start, end), [](float* p, uint64_t n) { std::reverse(p, p + n); });
  stamp_audio_change(doc);
}

void apply_normalize_all_regions(SampleDoc& doc, const std::vector<std::pair<uint64_t, uint64_t>>& spans,
                                 const std::vector<float>& peaks, float target) {
  // Spans and peaks pair by index, and extra entries in the longer list are ignored. Target 0.9
  // over a peak of 0.3 gives gain 3. Silent regions are skipped, and each applied region stamps
  // its own change.
  for (size_t i = 0; i < spans.size() && i < peaks.size(); ++i) {
    if (!(peaks[i] > kSilencePeak)) continue;
    const float gain = target / peaks[i];
    apply_value_edit(doc, gain_edit(doc, spans[i].first, spans[i].second, [gain](size_t) { return gain; }));
    stamp_audio_change(doc);
  }
}

}  // namespace korvane

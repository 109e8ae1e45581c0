/*
 * Estimates a tempo from at most the first 120 s of mono samples, needing at least 2 s. Spectral
 * flux over 1024-sample frames becomes an onset envelope, whose autocorrelation is scored at each
 * tempo's lag along with three harmonics. A scan over 80 to 180 BPM weights the scores towards
 * tempos near 115. The winner may then move to 1.5 or 2 times itself, and then to a close tempo at
 * which whole beats fill the input.
 */
#include "bpm/tempo_detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "bpm/fast_log.h"
#include "bpm/fft.h"

namespace korvane {

namespace {

constexpr size_t kFrame = 1024;
constexpr size_t kBins = kFrame / 2;  // bins 1 .. 511 take part
constexpr float kMinTempo = 80.0f;
constexpr float kMaxTempo = 180.0f;
constexpr float kStep = 0.05f;

std::array<float, kFrame> hann_window() {
  std::array<float, kFrame> w{};
  for (size_t i = 0; i < kFrame; ++i) w[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f * 0.0009765625f);
  return w;
}

// Log magnitudes of bins 1 .. 511 of one transformed frame, in v[1 ..].
void log_magnitudes(const std::complex<float>* out, std::array<float, kBins>& v) {
  std::array<float, kBins> y;
  y[0] = 1.0f;
  for (size_t j = 1; j < kBins; ++j) {
    const double re = out[j].real(), im = out[j].imag();
    const float m = static_cast<float>(std::sqrt(re * re + im * im));
    // One plus the scaled magnitude is at least 1, which keeps finite values inside the fast log's
    // positive normal range.
    y[j] = 1.0f + 100.0f * m / 1024.0f;
  }
  bool finite = true;
  // NaN and infinity both fail <= max, so either sends the whole frame to std::log.
  for (size_t j = 0; j < kBins; ++j) finite &= y[j] <= std::numeric_limits<float>::max();
  if (finite) {
    for (size_t j = 0; j < kBins; ++j) v[j] = log_normal_positive(y[j]);
  } else {
    // Audio with NaN or infinity: the library log keeps them what they are.
    for (size_t j = 0; j < kBins; ++j) v[j] = std::log(y[j]);
  }
}

// Positive change of the log spectrum from one frame to the next.
std::vector<float> spectral_flux(const float* x, uint64_t u, uint64_t hop) {
  if (u < kFrame) return {};
  // Counts whole frames only; for example, u = 96000 with hop 120 gives (96000 - 1024) / 120 + 1 =
  // 792.
  const uint64_t frames = (u - kFrame) / hop + 1;
  static const std::array<float, kFrame> window = hann_window();
  ForwardFft fft(kFrame);
  // prev starts at zeros, so the first frame's flux is the sum of its own positive log magnitudes.
  std::array<float, kBins> prev{}, v;
  std::vector<float> flux(frames);
  for (uint64_t k = 0; k < frames; ++k) {
    const float* frame = x + k * hop;
    std::complex<float>* in = fft.input();
    for (size_t i = 0; i < kFrame; ++i) in[i] = {frame[i] * window[i], 0.0f};
    fft.run();
    log_magnitudes(fft.output(), v);
    // Bin 0 holds log 1 = 0 in both frames and adds nothing.
    float part[8] = {};
    // kBins is 512, a multiple of 8, so no tail loop is needed.
    for (size_t j = 0; j < kBins; j += 8)
      for (size_t l = 0; l < 8; ++l) part[l] += std::max(0.0f, v[j + l] - prev[j + l]);
    float sum = 0.0f;
    for (float p : part) sum += p;
    flux[k] = sum;
    prev = v;
  }
  return flux;
}

// Flux above its local mean over 2G + 1 frames.
std::vector<float> onset_envelope(const std::vector<float>& flux) {
  const size_t m = flux.size();
  // The half-width is m / 50 held within 8 to 400; for example, 792 frames give 15.
  const size_t g = std::min<size_t>(std::max<size_t>(m / 50, 8), 400);
  std::vector<float> env(m);
  float sum = 0.0f;
  for (size_t i = 0; i < m; ++i) {
    const size_t lo = i >= g ? i - g : 0;
    const size_t hi = std::min(m, i + g + 1);
    // Near either end the window is clipped and the sum is recomputed; in between it slides one
    // frame in and one frame out.
    if (i <= g || i + g >= m) {
      sum = 0.0f;
      for (size_t j = lo; j < hi; ++j) sum += flux[j];
    } else {
      sum += flux[hi - 1];
      sum -= flux[lo - 1];
    }
    env[i] = std::max(0.0f, flux[i] - sum / static_cast<float>(hi - lo));
  }
  return env;
}

// Dot product of two runs; eight partial sums keep it vectorisable.
float dot(const float* a, const float* b, size_t n) {
  float part[8] = {};
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (size_t l = 0; l < 8; ++l) part[l] += a[i + l] * b[i + l];
  float sum = 0.0f;
  for (; i < n; ++i) sum += a[i] * b[i];
  for (float p : part) sum += p;
  return sum;
}

// Normalised autocorrelation of the envelope for lags 0 .. max_lag.
std::vector<float> autocorrelation(const std::vector<float>& env, size_t max_lag) {
  const size_t m = env.size();
  std::vector<float> a(max_lag + 1);
  // Each lag is averaged over its m - d products, which needs max_lag < m. Dividing by lag 0 makes
  // a[0] equal 1 unless it is below 1e-12.
  for (size_t d = 0; d <= max_lag; ++d) a[d] = dot(env.data(), env.data() + d, m - d) / static_cast<float>(m - d);
  const float norm = std::max(a[0], 1e-12f);
  for (float& v : a) v /= norm;
  return a;
}

float tempo_prior(float t) {
  // Equals 1 at 115 BPM; one octave away, at 230 or 57.5, it is exp(-0.5 / 0.49), about 0.36.
  const float x = std::log2(t / 115.0f) / 0.7f;
  return std::exp(-0.5f * x * x);
}

struct Candidate {
  float tempo;
  float score;
};

}  // namespace

// For example, 48000 Hz gives a hop of 120 samples.
uint64_t tempo_hop_length(uint32_t rate) { return std::max<uint64_t>(rate / 400, 32); }

float score_tempo_lag(const std::vector<float>& a, float lag, uint64_t frame_count) {
  const size_t n = a.size();
  if (n < 2) return 0.0f;
  const float last = static_cast<float>(n - 1);
  const float half = static_cast<float>(frame_count) * 0.5f;
  // Written so that NaN and negative lags score 0 as well.
  auto usable = [&](float y) { return y >= 0.0f && y < last && y <= half; };
  // A lag past the last index, or past half the frame count, is not scored.
  if (!usable(lag)) return 0.0f;
  auto at = [&](float y) {
    const float whole = std::floor(y);
    const float f = y - whole;
    const size_t i = static_cast<size_t>(whole);
    // Linear interpolation between neighbouring lags; y < last keeps i + 1 in range.
    return (1.0f - f) * a[i] + f * a[i + 1];
  };
  constexpr float kFactor[3] = {0.70710677f, 0.57735026f, 0.5f};
  float sum = at(lag);
  float weight = 1.0f;
  for (int h = 0; h < 3; ++h) {
    const float y = static_cast<float>(h + 2) * lag;
    // Harmonics stop at the first unusable one, and dividing by the weights actually used keeps
    // short autocorrelations comparable.
    if (!usable(y)) break;
    sum += at(y) * kFactor[h];
    weight += kFactor[h];
  }
  return sum / weight;
}

DetectedTempo detect_bpm(const std::vector<float>& samples, uint32_t rate) {
  const DetectedTempo none{};
  if (rate == 0) return none;
  const uint64_t n = samples.size();
  const uint64_t u = std::min<uint64_t>(120ull * rate, n);
  if (u < 2ull * rate) return none;
  const uint64_t hop = tempo_hop_length(rate);

  const std::vector<float> env = onset_envelope(spectral_flux(samples.data(), u, hop));
  const uint64_t m = env.size();
  if (m < 64 || std::none_of(env.begin(), env.end(), [](float v) { return v > 0.0f; })) return none;

  // Envelope frames per minute, so tempo t sits at lag per_minute / t; for example, 48000 / 120 *
  // 60 = 24000, putting 120 BPM at lag 200.
  const float per_minute = static_cast<float>(rate) / static_cast<float>(hop) * 60.0f;
  // Long enough for the fourth harmonic of 80 BPM plus 2; for example, 24000 / 80 * 4 + 2 = 1202,
  // capped at m - 1.
  const uint64_t max_lag = std::min<uint64_t>(m - 1, static_cast<uint64_t>(std::ceil(per_minute / 80.0f * 4.0f)) + 2);
  const std::vector<float> a = autocorrelation(env, max_lag);
  auto score = [&](float t) { return score_tempo_lag(a, per_minute / t, m); };

  // Scan the whole range, weighting by a preference for tempos near 115.
  float best_weighted = 0.0f, best = 0.0f, best_raw = 0.0f, total = 0.0f;
  uint64_t count = 0;
  for (float t = kMinTempo; t <= kMaxTempo; t += kStep) {
    const float raw = score(t);
    const float weighted = tempo_prior(t) * raw;
    // Strictly greater, so the slowest of equally weighted tempos wins.
    if (weighted > best_weighted) {
      best_weighted = weighted;
      best = t;
      best_raw = raw;
    }
    total += raw;
    ++count;
  }
  // Stays 0 when no weighted score was positive.
  if (!(best_raw > 0.0f)) return none;

  // Is 1.5 or 2 times the winner as plausible? Scans ±1 % around it.
  auto best_near = [&](float c) -> std::optional<Candidate> {
    // A candidate whose window leaves 80 to 180 is skipped; for example, a winner of 125 gives
    // 187.5 for 1.5 times.
    if (!(c <= kMaxTempo && 0.99f * c >= kMinTempo)) return std::nullopt;
    Candidate found{c, 0.0f};
    const float hi = std::min(1.01f * c, kMaxTempo);
    for (float t = 0.99f * c; t <= hi; t += kStep) {
      const float raw = score(t);
      if (raw > found.score) found = {t, raw};
    }
    return found;
  };
  float chosen = best, chosen_raw = best_raw;
  const float threshold = 0.65f * best_raw;
  // A faster candidate needs 65 % of the winner's raw score. The 2 times check runs afterwards and
  // can override 1.5 times.
  if (auto c = best_near(1.5f * best); c && best < c->tempo && c->score >= threshold) {
    chosen = c->tempo;
    chosen_raw = c->score;
  }
  if (auto c = best_near(2.0f * best); c && chosen < c->tempo && c->score >= threshold) {
    chosen = c->tempo;
    chosen_raw = c->score;
  }

  // Prefer a tempo at which whole beats fill the input, so a loop cut to
  // length reports the tempo that makes it loop.
  const float seconds = static_cast<float>(n) / static_cast<float>(rate);
  const float enough = 0.93f * std::max(best_raw, chosen_raw);
  std::optional<float> whole;
  float whole_diff = 0.0f;
  for (int beats = 1; beats <= 128; ++beats) {
    // For example, an 8 s input with 16 beats gives 120, which is tried only if it lies within 2 %
    // of the chosen tempo.
    const float t = static_cast<float>(beats) * 60.0f / seconds;
    if (t < kMinTempo || t > kMaxTempo) continue;
    const float diff = std::abs(t - chosen) / chosen;
    if (!(diff < 0.02f) || !(score(t) >= enough)) continue;
    // Strict <, so on equal distance the tempo with fewer beats stays.
    if (!whole || diff < whole_diff) {
      whole = t;
      whole_diff = diff;
    }
  }

  const float mean = total / static_cast<float>(count);
  // How far the weighted winner's raw score stands above the scan's mean, as a share of that
  // score; for example, 0.4 against a mean of 0.1 gives 0.75.
  const float confidence = std::min(1.0f, std::max(0.0f, (best_raw - mean) / best_raw));
  if (whole) return {*whole, confidence, TempoKind::WholeBeats};
  return {chosen, confidence, TempoKind::BestScore};
}

}  // namespace korvane

#include "engine/metronome.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "doc/numeric.h"
#include "engine/renderer.h"
#include "engine/sample_convert.h"

namespace korvane {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint64_t kNoClick = std::numeric_limits<uint64_t>::max();

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

struct Beat {
  bool falls = false;
  bool accent = false;
};

// Everything the per-frame counting needs, fixed for the buffer.
struct ClickPass {
  EngineShared& sh;
  RenderState& st;
  const ClickInputs& in;
  float* buffer;
  uint64_t len;
  uint64_t channels;
  double rate;
  const TempoMap* map;  // set in map mode only
  double spb;           // seconds per beat of the plain grid
  double fpb;           // output frames per beat of the plain grid
  uint32_t bpb;
  double grid_origin;
  bool past_end;
  bool mix_takes;

  // The moment the recording clock's origin (or the preview's first click)
  // is heard, j frames into this buffer.
  void stamp_origin(uint64_t j) const {
    const double heard = st.piece_wall + sh.output_latency.load(kRelaxed) + static_cast<double>(j) / rate;
    sh.click_origin_at.store(heard, kRelaxed);
  }

  // Output-frame countdown of the preview and of the plain recording clock.
  Beat count_down() const {
    Beat beat;
    if (st.frames_to_beat <= 0.0) {
      beat = {true, plain_accent(st.next_beat, bpb)};
      st.next_beat = saturating_add(st.next_beat, 1);
      st.frames_to_beat += fpb;
    }
    st.frames_to_beat -= 1.0;
    return beat;
  }

  Beat by_position(uint64_t j) const {
    double p;
    bool carry;
    if (j < in.position_count) {
      p = in.positions[j];
      carry = past_end;
    } else if (past_end && st.past_end_position) {
      p = *st.past_end_position;
      carry = true;
    } else {
      return {};
    }
    // After the document stops the carried position moves at the document
    // rate, without play speed or varispeed.
    st.past_end_position.reset();
    if (carry) st.past_end_position = p + in.doc_rate / rate;

    const double b = map ? sample_to_beat(*map, p) : (p / in.doc_rate - grid_origin) / spb;
    const int64_t n = whole_beat(b);
    if (!st.beat_known) {
      // Starting right on a beat sounds it at once.
      st.beat_index = b - static_cast<double>(n) < 0.002 ? saturating_add(n, -1) : n;
      st.beat_known = true;
    }
    if (n == st.beat_index) return {};
    st.beat_index = n;
    return {true, map ? map_accent(*map, n) : plain_accent(n, bpb)};
  }

  Beat by_preview(uint64_t j) const {
    if (!st.beat_known) {
      st.frames_to_beat = 0.0;
      st.next_beat = 0;
      st.beat_known = true;
      stamp_origin(j);
    }
    return count_down();
  }

  void resync_record_clock(uint64_t j) const {
    const double s0 = sh.record_clock_start.load(kRelaxed);
    if (map) {
      st.clock_frames = s0 * map->rate;
      const double b = sample_to_beat(*map, st.clock_frames);
      const int64_t n = whole_beat(b);
      st.beat_index = b - static_cast<double>(n) < 1e-6 ? saturating_add(n, -1) : n;
    } else {
      const double x = (s0 - grid_origin) / spb;
      const double whole = std::floor(x);
      const double frac = x - whole;
      if (frac < 1e-6) {
        st.frames_to_beat = 0.0;
        st.next_beat = trunc_to_i64(whole);
      } else {
        st.frames_to_beat = (1.0 - frac) * fpb;
        st.next_beat = saturating_add(trunc_to_i64(whole), 1);
      }
    }
    st.beat_known = true;
    st.takes_clock = s0;
    stamp_origin(j);
  }

  Beat by_record_clock(uint64_t j) const {
    // The window asks for a fresh phase when a recording starts; the flag is
    // only taken while the count is running.
    if (!st.beat_known || (sh.resync_click.load(kRelaxed) && sh.resync_click.exchange(false, kRelaxed))) {
      resync_record_clock(j);
    }
    Beat beat;
    if (map) {
      const int64_t n = whole_beat(sample_to_beat(*map, st.clock_frames));
      if (n != st.beat_index) {
        st.beat_index = n;
        beat = {true, map_accent(*map, n)};
      }
      st.clock_frames += map->rate / rate;
    } else {
      beat = count_down();
    }
    if (mix_takes) {
      mix_play_along_takes(buffer, len, channels, j, *in.takes, st.takes_clock, 1.0f);
      st.takes_clock += 1.0 / rate;
    }
    return beat;
  }

  float click_value() const {
    const ClickTables& t = st.clicks;
    if (t.rate == rate && st.click_frame < t.plain.size()) {
      return (st.click_hz == kAccentClickHz ? t.accent : t.plain)[st.click_frame];
    }
    return click_sample(st.click_hz, st.click_frame, rate);
  }
};

}  // namespace

int64_t whole_beat(double beat) noexcept { return trunc_to_i64(std::floor(beat)); }

bool plain_accent(int64_t beat, uint32_t beats_per_bar) noexcept {
  const int64_t bpb = std::max<uint32_t>(beats_per_bar, 1);
  int64_t r = beat % bpb;
  if (r < 0) r += bpb;
  return r == 0;
}

bool map_accent(const TempoMap& map, int64_t beat) noexcept {
  const double n = static_cast<double>(beat);
  const TempoSegment& seg = segment_of_beat(map.segments, n);
  const double bpb = std::max<uint32_t>(seg.beats_per_bar, 1);
  double r = std::fmod(n - seg.start_beat, bpb);
  if (r < 0.0) r += bpb;
  return r < 1e-9;
}

void render_clicks(EngineShared& sh, float* buffer, uint64_t len, uint64_t channels, double rate, RenderState& st,
                   const ClickInputs& in) noexcept {
  const bool past_end = sh.click_past_end.load(kRelaxed);
  if (!past_end) st.past_end_position.reset();
  const bool record_clock = sh.record_clock.load(kRelaxed);
  const bool preview = sh.click_preview.load(kRelaxed);
  const bool mix_takes =
      record_clock && in.takes && !in.takes->empty() && sh.play_takes_along.load(kRelaxed);

  const bool runs = record_clock ? in.clicks_active || mix_takes
                                 : in.clicks_active && (in.playing_at_start || preview ||
                                                        (past_end && st.past_end_position.has_value()));
  if (!runs) {
    st.beat_known = false;
    st.click_frame = kNoClick;  // a sounding click is cut off
    return;
  }

  const double spb = 60.0 / static_cast<double>(clamp_bpm(sh.bpm.load(kRelaxed)));
  float varispeed = sh.varispeed.load(kRelaxed);
  if (!(varispeed > 0.0f) || !std::isfinite(varispeed)) varispeed = 1.0f;
  const double fpb = rate * spb / static_cast<double>(varispeed);

  // Refresh our own reference when the window handed over a new map. The
  // replaced one stays in the retire list, so dropping it here frees nothing.
  if (TempoMapPtr slot = try_take_tempo_map(sh); slot && slot != st.tempo_map) st.tempo_map = std::move(slot);
  const TempoMap* map = st.tempo_map && st.tempo_map->segments.size() != 1 ? st.tempo_map.get() : nullptr;

  const ClickPass pass{sh,          st,  in,  buffer,
                       len,         channels, rate, map,
                       spb,         fpb, std::max<uint32_t>(sh.beats_per_bar.load(kRelaxed), 1),
                       sh.grid_origin.load(kRelaxed), past_end, mix_takes};

  const uint64_t frames = len / std::max<uint64_t>(channels, 1);
  for (uint64_t j = 0; j < frames; ++j) {
    const Beat beat = record_clock ? pass.by_record_clock(j) : preview ? pass.by_preview(j) : pass.by_position(j);
    if (in.clicks_active && beat.falls) {
      st.click_frame = 0;
      st.click_hz = beat.accent ? kAccentClickHz : kPlainClickHz;
    }
    if (st.click_frame < st.click_length) {
      const float v = pass.click_value();
      float* out = buffer + j * channels;
      for (uint64_t c = 0; c < channels; ++c) out[c] = unit_sample(out[c] + v);
      ++st.click_frame;
    }
  }
}

}  // namespace korvane

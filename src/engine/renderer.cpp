/*
 * Fills one interleaved output buffer from the shared engine state. render_output splits a buffer
 * that is longer than the state's position list into pieces. For each piece, render_piece takes
 * its own references to the document and the takes. It then plays the document through
 * render_document, which also records per-frame play positions while clicks are active. After that
 * it adds the monitored input and passes the positions to render_clicks. Shared values are read
 * relaxed, except the loop handoff and the stop return, which use acquire/release flags.
 * RenderState carries the gain, the monitor phase and the click state from one piece to the next.
 */
#include "engine/renderer.h"

#include <algorithm>

#include "doc/numeric.h"
#include "engine/metronome.h"
#include "engine/sample_convert.h"

namespace korvane {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Stands in for a busy or empty play-along slot.
const PlayAlongList kNoTakes;

// Each channel is read within its own length; a shorter one reads silence.
inline float sample_or_silence(const std::vector<float>& x, uint64_t i) { return i < x.size() ? x[i] : 0.0f; }

// Linear interpolation: a frac of 0.25 between 0.2 and 0.6 gives (0.6 - 0.2) * 0.25 + 0.2 = 0.3.
inline float interpolate(const std::vector<float>& x, uint64_t i0, uint64_t i1, float frac) {
  const float a = sample_or_silence(x, i0);
  return (sample_or_silence(x, i1) - a) * frac + a;
}

// One step of the tape ramp. A sum of n steps of 1/n falls short of 1 by a
// rounding error; snapping the last hair keeps a full ramp at n frames.
constexpr double kRampSnap = 1e-9;
inline double ramp_up(double gain, double step) {
  const double g = gain + step;
  return g >= 1.0 - kRampSnap ? 1.0 : g;
}
inline double ramp_down(double gain, double step) {
  const double g = gain - step;
  return g <= kRampSnap ? 0.0 : g;
}

// Everything one render_document call needs. `len` counts samples and `frames` is len / channels.
// When positions is set, it must have room for `frames` entries.
struct DocumentPass {
  const SampleDoc& doc;
  const PlayAlongList& takes;
  float* buffer;
  uint64_t len;
  uint64_t channels;
  uint64_t frames;
  double rate;
  bool count_in;
  double* positions;  // null unless clicks are active
};

// Plays the document from the shared position; returns how many frames got
// a position entry. Stops early at the end without looping and when the
// stop ramp runs out.
uint64_t render_document(EngineShared& sh, RenderState& st, const DocumentPass& p, double pos) noexcept {
  // render_piece only passes a document whose first channel is non-empty, so doc_len is at least 1
  // and doc_len - 1 below cannot wrap.
  const std::vector<float>& first = p.doc.channels[0];
  const uint64_t doc_len = first.size();
  const uint64_t doc_channels = p.doc.channels.size();
  const double doc_rate = p.doc.rate;
  // Source frames advanced per output frame. With speed 1 and varispeed 1, a 48000 Hz document
  // played at 44100 Hz advances 48000 / 44100, about 1.088 frames.
  const double ratio = static_cast<double>(sh.play_speed.load(kRelaxed)) * (doc_rate / p.rate) *
                       static_cast<double>(sh.varispeed.load(kRelaxed));
  uint64_t end = effective_play_end(sh.play_end.load(kRelaxed), doc_len);
  uint64_t loop_start = sh.loop_start.load(kRelaxed);
  const uint64_t silent_from = sh.silenced_range[0].load(kRelaxed);
  const uint64_t silent_to = sh.silenced_range[1].load(kRelaxed);
  // The tape ramp lasts 0.25 s. At 48000 Hz the step is 1/12000, so the gain goes from 0 to 1 in
  // 12000 frames.
  const double tape_step = 1.0 / (0.25 * p.rate);
  // Take time is the document position divided by the document rate. The floor of 1 keeps a zero
  // rate from dividing by zero.
  const double takes_rate = std::max(doc_rate, 1.0);

  float peak_left = 0.0f;
  float peak_right = 0.0f;
  uint64_t count = 0;
  for (uint64_t i = 0; i < p.frames; ++i) {
    // At the end, playback stops unless looping is on and the loop end lies after its start. In
    // that case the position wraps and keeps its overshoot.
    if (pos >= static_cast<double>(end)) {
      if (!sh.loop_on.load(kRelaxed) || end <= loop_start) {
        sh.playing.store(false, kRelaxed);
        break;
      }
      const double passed = static_cast<double>(end);
      // A queued next loop is taken only at a wrap. The acquire makes the next-loop values
      // visible, and next_loop_taken reports back that they were used.
      if (sh.next_loop_pending.exchange(false, std::memory_order_acquire)) {
        loop_start = sh.next_loop_start.load(kRelaxed);
        end = std::min(sh.next_loop_end.load(kRelaxed), doc_len);
        sh.loop_start.store(loop_start, kRelaxed);
        sh.play_end.store(end, kRelaxed);
        sh.next_loop_taken.store(true, std::memory_order_release);
      }
      // For example, a loop of 1000..2000 reached at 2000.6 continues at 1000.6.
      pos = static_cast<double>(loop_start) + (pos - passed);
    }

    const bool tape = sh.tape_ramp.load(kRelaxed);
    // While stopping, the gain falls one step per frame. At zero, playback ends, and a requested
    // return moves pos, which is stored at the end of the function.
    if (sh.stopping.load(kRelaxed)) {
      st.tape_gain = tape ? ramp_down(st.tape_gain, tape_step) : 0.0;
      if (st.tape_gain <= 0.0) {
        sh.playing.store(false, kRelaxed);
        sh.stopping.store(false, kRelaxed);
        if (sh.return_after_stop.exchange(false, std::memory_order_acquire)) {
          pos = sh.stop_return_position.load(kRelaxed);
        }
        break;
      }
    } else {
      st.tape_gain = tape ? ramp_up(st.tape_gain, tape_step) : 1.0;
    }
    const float gain = static_cast<float>(st.tape_gain);

    // During a count-in the position is negative. Nothing is written and no takes are mixed, but
    // positions are still recorded so the clicks can be placed.
    if (p.count_in && pos < 0.0) {  // counting in: clicks only
      if (p.positions) p.positions[count++] = pos;
      pos += st.tape_gain * ratio;
      continue;
    }

    // Without a count-in, a negative position reads as frame 0.
    const double u = pos > 0.0 ? pos : 0.0;
    const uint64_t k = trunc_to_u64(u);
    // Frames in the silenced range [from, to) are written at level 0 but still advance and still
    // record positions.
    const float level = silent_from <= k && k < silent_to ? 0.0f : gain;
    // Both indices are clamped to the last frame. interpolate also reads silence past the end of a
    // shorter channel.
    const uint64_t i0 = std::min(k, doc_len - 1);
    const uint64_t i1 = std::min(k + 1, doc_len - 1);
    const float frac = static_cast<float>(u - static_cast<double>(k));
    float* out = p.buffer + i * p.channels;
    for (uint64_t c = 0; c < p.channels; ++c) {
      // A document with fewer channels than the output repeats its last one, so a mono document
      // fills both sides of a stereo output.
      const std::vector<float>& x = p.doc.channels[std::min(c, doc_channels - 1)];
      const float v = interpolate(x, i0, i1, frac) * level;
      if (c == 0) peak_left = std::max(peak_left, std::abs(v));
      if (c == 1) peak_right = std::max(peak_right, std::abs(v));
      out[c] = unit_sample(v);
    }
    // Takes get the tape gain but ignore the silenced range.
    if (!p.takes.empty()) mix_play_along_takes(p.buffer, p.len, p.channels, i, p.takes, u / takes_rate, gain);
    if (p.positions) p.positions[count++] = u;
    // The advance scales with the tape gain, so the ramp slows playback down and speeds it back
    // up, not only its volume.
    pos = u + st.tape_gain * ratio;
  }

  if (p.channels == 1) peak_right = peak_left;
  raise_peak(sh.output_peaks[0], peak_left);
  raise_peak(sh.output_peaks[1], peak_right);
  sh.position.store(pos, kRelaxed);
  return count;
}

// Input frames queued by the input callback, resampled to the output rate.
// Waits for the prefill before it starts and cuts an overlong backlog back.
void mix_monitor(EngineShared& sh, RenderState& st, float* buffer, uint64_t frames, uint64_t channels,
                 double rate) noexcept {
  const uint64_t in_rate = std::max<uint32_t>(sh.input_rate.load(kRelaxed), 1);
  const uint64_t prefill = std::max<uint32_t>(sh.monitor_prefill.load(kRelaxed), 2);
  // The backlog cap is 8 ms of input or four prefills, whichever is larger. At 48000 Hz with a
  // prefill of 64, that is max(384, 256) = 384 frames.
  const uint64_t cap = std::max(trunc_to_u64(0.008 * static_cast<double>(in_rate)), 4 * prefill);
  const double step = static_cast<double>(in_rate) / rate;

  // The queue is only tried, never waited for, in keeping with the renderer's rule of never
  // waiting for a lock.
  sh.monitor_frames.try_with([&](MonitorQueue& q) {
    uint64_t n = q.size();
    // A backlog over the cap is cut to the newest prefill frames and the phase restarts.
    if (n > cap) {
      q.keep_newest(prefill);
      st.monitor_phase = 0.0;
      n = q.size();
    }
    // After an underrun, monitoring resumes only once the queue has refilled to the prefill.
    if (!st.monitor_running) {
      if (n < prefill) return;
      st.monitor_running = true;
    }
    for (uint64_t j = 0; j < frames; ++j) {
      // With fewer than two frames queued, the remaining output frames get no monitor signal and
      // the prefill wait starts again.
      if (n < 2) {
        st.monitor_running = false;
        return;
      }
      const StereoFrame& a = q.at(0);
      const StereoFrame& b = q.at(1);
      const float p = static_cast<float>(st.monitor_phase);
      const float left = (b.left - a.left) * p + a.left;
      const float right = (b.right - a.right) * p + a.right;
      float* out = buffer + j * channels;
      if (channels == 1) {
        out[0] = unit_sample(out[0] + (left + right) * 0.5f);
      } else if (channels >= 2) {
        out[0] = unit_sample(out[0] + left);
        out[1] = unit_sample(out[1] + right);
      }
      // The phase advances by in_rate / rate. For 44100 into 48000 the step is 0.919, so most
      // output frames pop one input frame and some pop none.
      st.monitor_phase += step;
      // At least one frame always stays queued, so the next frame's check sees the underrun.
      while (st.monitor_phase >= 1.0 && n > 1) {
        StereoFrame dropped;
        q.pop_front(&dropped, 1);
        --n;
        st.monitor_phase -= 1.0;
      }
    }
  });
}

void render_piece(EngineShared& sh, float* buffer, uint64_t len, uint64_t channels, double rate,
                  RenderState& st) noexcept {
  const uint64_t frames = len / std::max<uint64_t>(channels, 1);
  st.piece_wall = st.wall_clock();
  // Our own references for this buffer; the window's retire list makes sure
  // that dropping them here never frees anything. The pass outlives them.
  const AudioPass pass_guard(sh);
  const PlayAlongListPtr takes_ref = try_take_play_along(sh);
  const PlayAlongList& takes = takes_ref ? *takes_ref : kNoTakes;
  const DocPtr doc = try_take_document(sh);

  const bool playing = sh.playing.load(kRelaxed);
  const bool count_in = sh.count_in.load(kRelaxed);
  const double position = sh.position.load(kRelaxed);
  // Clicks also sound during a count-in, even with the metronome off.
  const bool clicks_active = sh.metronome.load(kRelaxed) || (count_in && position < 0.0);

  // While stopped, the gain is reset so the next start ramps up from 0, or starts at 1 without the
  // tape ramp. Any leftover stop request is cleared.
  if (!playing) {
    st.tape_gain = sh.tape_ramp.load(kRelaxed) ? 0.0 : 1.0;
    sh.stopping.store(false, kRelaxed);
  }
  const bool plays_document = playing && doc && !doc->channels.empty() && !doc->channels[0].empty();

  ClickInputs clicks;
  clicks.clicks_active = clicks_active;
  clicks.playing_at_start = playing;
  // Without a document, the click side assumes 44100 Hz.
  clicks.doc_rate = doc ? static_cast<double>(doc->rate) : 44100.0;
  clicks.takes = &takes;
  if (plays_document) {
    double* positions = clicks_active ? st.positions.data() : nullptr;
    const DocumentPass pass{*doc, takes, buffer, len, channels, frames, rate, count_in, positions};
    clicks.position_count = render_document(sh, st, pass, position);
    clicks.positions = positions;
  }

  if (sh.monitoring.load(kRelaxed)) {
    mix_monitor(sh, st, buffer, frames, channels, rate);
  } else {
    // With monitoring off, the next time it is turned on waits for a fresh prefill.
    st.monitor_running = false;
    st.monitor_phase = 0.0;
  }

  // Clicks are added last, on top of the document and the monitored input.
  render_clicks(sh, buffer, len, channels, rate, st, clicks);
}

}  // namespace

void render_output(EngineShared& shared, float* buffer, uint64_t len, uint64_t channels, double rate,
                   RenderState& state) noexcept {
  // The position list has a fixed room; a longer buffer goes in pieces.
  const uint64_t width = std::max<uint64_t>(channels, 1);
  const uint64_t frames = len / width;
  // For example, 10000 frames with room for 4096 are rendered as 4096, 4096 and 1808.
  const uint64_t piece = std::max<uint64_t>(state.positions.size(), 1);
  if (frames <= piece) {
    render_piece(shared, buffer, len, channels, rate, state);
    return;
  }
  for (uint64_t done = 0; done < frames; done += piece) {
    const uint64_t n = std::min(piece, frames - done);
    render_piece(shared, buffer + done * width, n * width, channels, rate, state);
  }
}

void mix_play_along_takes(float* buffer, uint64_t len, uint64_t channels, uint64_t frame, const PlayAlongList& takes,
                          double time, float gain) noexcept {
  // The negated comparison also rejects a NaN time.
  if (!(time >= 0.0) || takes.empty()) return;
  if (frame >= len / std::max<uint64_t>(channels, 1)) return;
  float* out = buffer + frame * channels;
  for (const DocPtr& take : takes) {
    if (!take || take->channels.empty()) continue;
    const uint64_t take_len = take->channels[0].size();
    // Each take is read at its own rate: 1.5 s into a 48000 Hz take is frame 72000.
    const double pos = static_cast<double>(take->rate) * time;
    const uint64_t k = trunc_to_u64(pos);
    // A take that has already ended adds nothing. Takes do not loop.
    if (k >= take_len) continue;
    const float frac = static_cast<float>(pos - static_cast<double>(k));
    const uint64_t i1 = std::min(k + 1, take_len - 1);
    const uint64_t take_channels = take->channels.size();
    for (uint64_t c = 0; c < channels; ++c) {
      // A take with fewer channels than the output repeats its last channel.
      const std::vector<float>& x = take->channels[std::min(c, take_channels - 1)];
      out[c] = unit_sample(interpolate(x, k, i1, frac) * gain + out[c]);
    }
  }
}

}  // namespace korvane

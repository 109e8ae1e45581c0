#include "engine/output_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/sample_convert.h"
#include "engine/wall_clock.h"
#include "doc/numeric.h"

namespace korvane {

ChannelRun fit_output_route(uint64_t code, uint64_t channels) {
  ChannelRun r{code / 2, code % 2 + 1};
  if (r.first + r.width > channels) r = ChannelRun{0, channels == 0 ? 1 : std::min<uint64_t>(channels, 2)};
  return r;
}

OutputCallbackState make_output_callback_state(std::shared_ptr<EngineShared> shared, OutputRoute route,
                                               uint64_t channels, double rate, uint64_t buffer_hint) {
  OutputCallbackState st;
  // Big buffers are rendered in pieces of this size, so the callback never
  // has to grow it. The render state precomputes its click waveform here,
  // off the audio thread.
  const uint64_t frames = std::max<uint64_t>(buffer_hint, 1024);
  st.scratch.resize(frames * std::max<uint64_t>(channels, 2));
  st.render = RenderState(rate, 2 * frames);
  st.shared = std::move(shared);
  st.route = std::move(route);
  st.channels = channels;
  st.rate = rate;
  return st;
}

namespace {

void stamp_clocks(OutputCallbackState& st, const OutputTiming& timing) noexcept {
  EngineShared& sh = *st.shared;
  const uint64_t play_ns = std::max(timing.playback_ns, st.last_playback_ns);
  st.last_playback_ns = play_ns;
  const uint64_t ahead = play_ns > timing.callback_ns ? play_ns - timing.callback_ns : 0;
  const double latency = static_cast<double>(ahead / 1000000000u) + static_cast<double>(ahead % 1000000000u) / 1e9;
  sh.output_latency.store(latency, std::memory_order_relaxed);

  const bool active = sh.playing.load(std::memory_order_relaxed) && !sh.stopping.load(std::memory_order_relaxed);
  if (active && !st.was_playing) {
    // The instant the buffer's first frame is heard, from the host's clock:
    // a callback that runs later than its buffer's latency (a busy machine)
    // has it heard already, or a linked take would be cut too late; and one
    // preempted since its instant was taken moves nothing.
    sh.play_heard_at.store(wall_clock_at(play_ns > 0 ? play_ns : timing.callback_ns), std::memory_order_relaxed);
    sh.play_start_count.fetch_add(1, std::memory_order_release);
  }
  st.was_playing = active;
}

// Frames the host played without us while the document played: rendered
// and let go, so that playback keeps time (as a recording keeps lost input
// as silence) and a take recorded from it in a linked window stays lined
// up. A stall past this many seconds is not caught up, but during a
// punch-in: its input keeps every frame the stall cost as silence, and what
// the performer plays after it must land where it was heard, so playback
// catches all of them up, as far as its end.
constexpr double kCatchUpSeconds = 1.0;

bool punching(const EngineShared& sh) noexcept {
  return sh.silenced_range[0].load(std::memory_order_relaxed) < sh.silenced_range[1].load(std::memory_order_relaxed);
}

void catch_up_skipped(OutputCallbackState& st, uint64_t skipped) noexcept {
  EngineShared& sh = *st.shared;
  if (skipped == 0 || !sh.playing.load(std::memory_order_relaxed)) return;
  const uint64_t frames = punching(sh) ? skipped : std::min<uint64_t>(skipped, trunc_to_u64(st.rate * kCatchUpSeconds));
  const uint64_t width = std::max<uint64_t>(st.channels, 2);
  const uint64_t piece = st.scratch.size() / width;
  float* scratch = st.scratch.data();
  for (uint64_t done = 0; done < frames && sh.playing.load(std::memory_order_relaxed);) {
    const uint64_t n = std::min(piece, frames - done);
    std::fill(scratch, scratch + n * width, 0.0f);
    render_output(*st.shared, scratch, n * width, width, st.rate, st.render);
    done += n;
  }
}

template <class S>
void output_callback(OutputCallbackState& st, S* out, size_t len, const OutputTiming& timing) noexcept {
  using Conv = DeviceSample<S>;
  const GatePass pass(*st.gate);
  if (!pass.entered()) {
    std::fill(out, out + len, Conv::silence);
    return;
  }
  stamp_clocks(st, timing);
  catch_up_skipped(st, timing.skipped_frames);
  const ChannelRun run = fit_output_route(st.route->load(std::memory_order_relaxed), st.channels);
  const uint64_t dev_ch = std::max<uint64_t>(st.channels, 1);
  float* scratch = st.scratch.data();

  if (dev_ch == run.width && run.width <= 2 && run.first == 0) {
    const size_t piece = st.scratch.size() / dev_ch * dev_ch;
    for (size_t done = 0; done < len;) {
      const size_t n = std::min(piece, len - done);
      std::fill(scratch, scratch + n, 0.0f);
      render_output(*st.shared, scratch, n, dev_ch, st.rate, st.render);
      for (size_t i = 0; i < n; ++i) out[done + i] = Conv::from_float(scratch[i]);
      done += n;
    }
    return;
  }

  std::fill(out, out + len, Conv::silence);
  const size_t frames = len / dev_ch;
  const size_t piece = st.scratch.size() / 2;
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(piece, frames - done);
    std::fill(scratch, scratch + 2 * n, 0.0f);
    render_output(*st.shared, scratch, 2 * n, 2, st.rate, st.render);
    for (size_t k = 0; k < n; ++k) {
      S* frame = out + (done + k) * dev_ch + run.first;
      const float l = scratch[2 * k], r = scratch[2 * k + 1];
      if (run.width == 2) {
        frame[0] = Conv::from_float(l);
        frame[1] = Conv::from_float(r);
      } else {
        frame[0] = Conv::from_float(std::clamp((l + r) * 0.5f, -1.0f, 1.0f));
      }
    }
    done += n;
  }
}

template <class S>
OutputCallback bind_output(std::shared_ptr<OutputCallbackState> st) {
  return [st = std::move(st)](void* data, size_t len, const OutputTiming& timing) {
    output_callback(*st, static_cast<S*>(data), len, timing);
  };
}

}  // namespace

void output_callback_f64(OutputCallbackState& st, double* d, size_t n, const OutputTiming& t) noexcept { output_callback(st, d, n, t); }
void output_callback_f32(OutputCallbackState& st, float* d, size_t n, const OutputTiming& t) noexcept { output_callback(st, d, n, t); }
void output_callback_i32(OutputCallbackState& st, int32_t* d, size_t n, const OutputTiming& t) noexcept { output_callback(st, d, n, t); }
void output_callback_i16(OutputCallbackState& st, int16_t* d, size_t n, const OutputTiming& t) noexcept { output_callback(st, d, n, t); }
void output_callback_u16(OutputCallbackState& st, uint16_t* d, size_t n, const OutputTiming& t) noexcept { output_callback(st, d, n, t); }

std::variant<AudioStreamPtr, std::string> build_output_stream(AudioDevice& device, const StreamConfig& config,
                                                              SampleFormat format, std::shared_ptr<EngineShared> shared,
                                                              OutputRoute route, StreamGatePtr gate,
                                                              StreamErrorCallback on_error) {
  auto st = std::make_shared<OutputCallbackState>(make_output_callback_state(
      std::move(shared), std::move(route), config.channels, config.rate, config.fixed_buffer.value_or(0)));
  st->gate = std::move(gate);
  OutputCallback cb;
  switch (format) {
    case SampleFormat::F64: cb = bind_output<double>(std::move(st)); break;
    case SampleFormat::F32: cb = bind_output<float>(std::move(st)); break;
    case SampleFormat::I32: cb = bind_output<int32_t>(std::move(st)); break;
    case SampleFormat::I16: cb = bind_output<int16_t>(std::move(st)); break;
    case SampleFormat::U16: cb = bind_output<uint16_t>(std::move(st)); break;
    default: return std::string("Unsupported output format ") + sample_format_name(format);
  }
  auto r = device.build_output_stream(config, format, std::move(cb), std::move(on_error));
  if (!r) return r.error().text();
  return std::move(r.value());
}

}  // namespace korvane

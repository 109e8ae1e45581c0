#include "engine/input_stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/sample_convert.h"
#include "engine/wall_clock.h"

namespace korvane {

namespace {

constexpr size_t kMonitorRoom = 8192;

// The take's first frame: the buffer's own instant (the callback may have
// run a while since), less the silence counted before it.
void stamp_capture(EngineShared& sh, const InputTiming& timing, uint64_t silence_before) noexcept {
  if (!sh.stamp_next_capture.exchange(false, std::memory_order_acq_rel)) return;
  uint64_t at = timing.capture_ns > 0 && timing.capture_ns < timing.callback_ns ? timing.capture_ns
                                                                                 : timing.callback_ns;
  const uint32_t rate = std::max<uint32_t>(sh.input_rate.load(std::memory_order_relaxed), 1);
  at -= std::min(at, silence_before / rate * 1000000000u + silence_before % rate * 1000000000u / rate);
  sh.capture_at.store(wall_clock_at(at), std::memory_order_relaxed);
}

// Hosts with a cycle clock of their own (JACK): input the host lost, and
// the time since a lost stream's last buffer (or since Record, for a stream
// opened for the take) when this one comes, go before this buffer's block,
// which carries them. The time between is measured where the buffers
// reached us: the cycle instants are the server's. Returns the frames (a
// channel's) counted before this block.
uint64_t note_capture_gap(EngineShared& sh, RecordedBlockChannel& blocks, size_t frames, size_t count,
                          const InputTiming& timing) noexcept {
  const uint32_t rate = sh.input_rate.load(std::memory_order_relaxed);
  uint64_t before = 0;
  if (sh.capture_resumes.load(std::memory_order_relaxed) && sh.capture_resumes.exchange(false)) {
    const uint64_t away = frames_between(sh.capture_called_ns.load(std::memory_order_relaxed), timing.callback_ns, rate);
    // A buffer the host could not pass on at all stands for its lost frames.
    const uint64_t length = frames > 0 ? frames : timing.lost_frames;
    if (away > length) before = away - length;
  }
  before += timing.lost_frames;
  blocks.note_lost(before * count);
  sh.capture_called_ns.store(timing.callback_ns, std::memory_order_relaxed);
  return before;
}

// What the host buffers (its capture instant's age past the buffer), two
// buffers and a busy machine's delay: lags within it are no loss.
uint64_t lag_allowance(const InputTiming& timing, size_t frames, uint32_t rate) noexcept {
  const uint64_t buffer_ns = frames * 1'000'000'000ull / std::max<uint32_t>(rate, 1);
  uint64_t host = 0;
  if (timing.capture_ns > 0 && timing.capture_ns < timing.callback_ns)
    host = timing.callback_ns - timing.capture_ns - std::min(buffer_ns, timing.callback_ns - timing.capture_ns);
  return host + 2 * buffer_ns + 50'000'000ull;
}

struct CaptureStep {
  uint64_t before = 0;  // frames (a channel's) lost before the block
  size_t skip = 0;      // frames of the buffer from before the take
  size_t keep = SIZE_MAX;  // frames of the buffer up to the take's end (Stop's key)
  bool hold = false;    // the block waits: its frames may follow a loss not judged yet
};

// The frames of a buffer whose first frame lies at `start_ns` that were
// captured before `until_ns`.
size_t frames_before(const CaptureClock& clock, int64_t start_ns, uint64_t until_ns, size_t frames) {
  const auto until = static_cast<int64_t>(until_ns);
  if (until <= start_ns) return 0;
  return static_cast<size_t>(std::min<uint64_t>(frames, clock.ns_frames(static_cast<uint64_t>(until - start_ns))));
}

// Where the take begins among the frames held while its start waited for a
// lag run's verdict (the last ones counted before `after` frames), as the
// line places them now: those captured before the instant wanted are left
// out of the held blocks; when the first came later, the time between is
// silence where it was lost (`lost` frames before them) or where the
// stream is new. What the host lost between them is taken to lie after
// them: it may cost the take some of its first frames, never add frames
// from before it.
struct HeldBegin {
  bool within = false;  // the take's first frame is among them
  int64_t first_ns = 0;  // its instant
  uint64_t silence = 0;  // frames before it
};
HeldBegin begin_held(const InputCallbackState& st, RecordedBlockChannel& blocks, size_t after, uint64_t lost,
                     size_t count) noexcept {
  const CaptureClock& clock = st.clock;
  const int64_t first = clock.time_of(clock.frames() - after - st.start_held - st.start_held_lost);
  const auto from = static_cast<int64_t>(st.start_from_ns);
  HeldBegin b;
  uint64_t skip = 0;
  if (first >= from) {
    const uint64_t gap = clock.ns_frames(static_cast<uint64_t>(first - from));
    b.silence = st.start_pads ? gap : std::min(gap, lost);
  } else {
    skip = clock.ns_frames(static_cast<uint64_t>(from - first));
  }
  blocks.begin_held_at(std::min(skip, st.start_held) * count, b.silence * count);
  b.within = skip < st.start_held;
  b.first_ns = first + clock.frames_ns(skip);
  return b;
}

// Hosts without a cycle clock (the system host): the stream's own frame
// count places its input in time, so a host that hands on its input in
// bursts loses nothing by the pauses between them. The take begins with the
// first frame captured after Record; a stream opened for it, or one that
// replaces a lost one, keeps the time from Record (from the lost one's last
// frame) to its first frame as silence. Loss is where the frames fall
// behind the time for good. A buffer that lags past the stream's latency is
// placed by its arrival until its run is judged, up to a burst too late:
// a take whose first buffer lags so waits for the verdict to begin.
CaptureStep follow_frame_count(InputCallbackState& st, RecordedBlockChannel& blocks, size_t frames, size_t count,
                               const InputTiming& timing, bool capturing) noexcept {
  EngineShared& sh = *st.shared;
  const uint64_t now = timing.callback_ns;
  CaptureClock::Verdict verdict;
  if (now != 0) {
    st.clock.add_lost(timing.lost_frames);
    const uint32_t rate = sh.input_rate.load(std::memory_order_relaxed);
    verdict = st.clock.on_buffer(now, frames, lag_allowance(timing, frames, rate));
    sh.input_latency_ns.store(st.clock.latency_ns(), std::memory_order_relaxed);
    sh.input_period_ns.store(st.clock.period_ns(), std::memory_order_relaxed);
    if (frames > 0) sh.input_data_ns.store(now, std::memory_order_relaxed);
  }
  if (!capturing) {
    st.start_waits = false;
    st.start_held = st.start_held_lost = 0;
    return {};
  }
  const auto placed = [&] {
    st.start_waits = false;
    st.placed_at_ns = now;
    st.placed_anchor_ns = st.clock.anchor_ns();
    st.owed_skip = 0;
  };
  // Held blocks sent meanwhile (capture ended and came back): nothing waits.
  if (blocks.held_blocks() == 0) st.start_held = st.start_held_lost = 0;
  const bool judged = !verdict.in_run || verdict.run_begins;
  if (st.start_held > 0 && judged) {
    // The take's start waited for this verdict: it is placed among the
    // blocks held by the judged line, the loss before them its own only
    // from the instant wanted on.
    const HeldBegin b = begin_held(st, blocks, frames + timing.lost_frames, verdict.lost, count);
    st.start_held = st.start_held_lost = 0;
    if (b.within) {
      stamp_capture(sh, InputTiming{now, static_cast<uint64_t>(std::max<int64_t>(b.first_ns, 0))}, b.silence);
      placed();
    }
  } else if (verdict.lost > 0 && blocks.held_blocks() > 0) {
    // A run judged: its loss goes before its first block held, and the
    // blocks go on. With none held the run began before the take did.
    blocks.note_lost_before_held(verdict.lost * count);
  }
  if (judged) blocks.release_all_held();
  if (!st.start_waits && (sh.capture_resumes.load(std::memory_order_relaxed) ||
                          sh.capture_from_ns.load(std::memory_order_relaxed) != 0)) {
    const uint64_t recorded = sh.capture_from_ns.exchange(0);
    st.start_from_ns = sh.capture_resumes.exchange(false) ? sh.capture_called_ns.load(std::memory_order_relaxed) : 0;
    // Only a new stream's wait is silence: an open one's first frame after
    // Record is the take's first.
    st.start_pads = st.start_from_ns != 0;
    // A stream opened for the take: from the key, not from its opening.
    if (recorded != 0 && (st.start_from_ns == 0 || recorded < st.start_from_ns)) st.start_from_ns = recorded;
    st.start_waits = true;
  }
  CaptureStep step;
  step.hold = verdict.in_run;
  if (now == 0) {
    // No instant (a scripted host): only what the host says it lost.
    st.start_waits = false;
    step.before = timing.lost_frames;
  } else if (frames == 0) {
    // Nothing captured: the take is neither begun nor placed by it.
  } else if (st.start_waits) {
    const int64_t start = st.clock.last_start_ns();
    const auto from = static_cast<int64_t>(st.start_from_ns);
    if (st.start_from_ns == 0 || now <= st.start_from_ns) {
      // Nothing wanted, or a buffer that reached us before the instant
      // wanted (clocks apart): the take begins with it as it is.
      st.start_waits = false;
    } else if (verdict.in_run) {
      // Held until the run is judged; should capture end first, the line
      // places them as it stands. A loss told between them is the take's
      // where they are.
      if (st.start_held > 0) step.before = timing.lost_frames;
      st.start_held_lost += step.before;
      st.start_held += frames;
      begin_held(st, blocks, 0, 0, count);
    } else if (start >= from) {
      if (st.start_pads) step.before = st.clock.ns_frames(static_cast<uint64_t>(start - from));
      placed();
    } else {
      step.skip = static_cast<size_t>(std::min<uint64_t>(frames, st.clock.ns_frames(static_cast<uint64_t>(from - start))));
      if (step.skip < frames) placed();
    }
  } else {
    step.before = timing.lost_frames;
    if (st.placed_at_ns != 0 && now - st.placed_at_ns > CaptureClock::kSettleNs) st.placed_at_ns = 0;
    if (st.placed_at_ns != 0 && st.clock.anchor_ns() < st.placed_anchor_ns) {
      st.owed_skip += st.clock.ns_frames(static_cast<uint64_t>(st.placed_anchor_ns - st.clock.anchor_ns()));
      st.placed_anchor_ns = st.clock.anchor_ns();
    }
    step.skip = static_cast<size_t>(std::min<uint64_t>(frames, st.owed_skip));
    st.owed_skip -= step.skip;
  }
  // Stop's key: the frames captured after it are not the take's; once
  // they come, the window knows that every frame before it is in.
  const uint64_t until = sh.capture_until_ns.load(std::memory_order_relaxed);
  if (until != 0 && now != 0 && frames > 0) {
    step.keep = frames_before(st.clock, st.clock.last_start_ns(), until, frames);
    if (step.keep < frames) sh.capture_until_reached.store(true, std::memory_order_relaxed);
  }
  blocks.note_lost(step.before * count);
  if (now != 0 && !st.start_waits)
    sh.capture_called_ns.store(static_cast<uint64_t>(std::max<int64_t>(st.clock.end_ns(), 1)),
                               std::memory_order_relaxed);
  return step;
}

// What the host knows yet of the loss before each block held, the last
// held_buffers buffers' (this one last): a take that ends before it is told
// keeps it. Not the loss before the capture's first block: the take begins
// with that block.
void note_lost_so_far(const InputCallbackState& st, RecordedBlockChannel& blocks, const InputTiming& timing) noexcept {
  if (!timing.lost_before_each_held) return;
  const size_t held = std::min<size_t>(blocks.held_blocks(), timing.held_buffers);
  for (size_t i = st.released_in_capture > 0 ? 0 : 1; i < held; ++i)
    blocks.note_lost_so_far(i, timing.lost_before_each_held[timing.held_buffers - held + i] * st.channel_count);
}

inline void raise(float& peak, float v) noexcept {
  if (v > peak) peak = v;  // false for NaN
}

template <class S>
void input_callback(InputCallbackState& st, const S* in, size_t len, const InputTiming& timing) noexcept {
  using Conv = DeviceSample<S>;
  const GatePass pass(*st.gate);
  if (!pass.entered()) return;
  EngineShared& sh = *st.shared;
  // The window asks for the stamp before it turns capturing on, so the
  // buffer that brings the first block is the one stamped.
  const bool capturing = sh.capturing.load(std::memory_order_seq_cst);
  const bool monitoring = sh.monitoring.load(std::memory_order_relaxed);
  const float gain = sh.input_gain.load(std::memory_order_relaxed);
  const bool mono = sh.mono_input.load(std::memory_order_relaxed);

  const size_t frames = len / st.device_channels;
  const size_t count = st.channel_count;
  RecordedBlockChannel& blocks = *st.blocks.channel;
  if (capturing) {
    // The oldest block held back goes once the host tells the loss before
    // it. Fewer held: the loss told is of a buffer before capture began; so
    // is the loss before the capture's first block, between the last buffer
    // before Record and it: the take begins with that block.
    if (timing.held_buffers > 0 && blocks.held_blocks() >= timing.held_buffers) {
      if (st.released_in_capture++ > 0) blocks.note_lost_before_held(timing.lost_before_held * count);
      blocks.release_held();
    }
  } else {
    st.released_in_capture = 0;
  }
  size_t skip = 0, end = frames;
  bool hold = false;
  if (timing.held_buffers > 0) {
    if (capturing) stamp_capture(sh, timing, note_capture_gap(sh, blocks, frames, count, timing));
  } else {
    const CaptureStep step = follow_frame_count(st, blocks, frames, count, timing, capturing);
    skip = step.skip;
    end = std::min(frames, step.keep);
    hold = step.hold;
    // The take's first frame is the first one kept: a buffer that brings
    // none (one before any data) stamps nothing.
    if (capturing && skip < end && st.start_held == 0) {
      InputTiming kept = timing;
      if (kept.capture_ns > 0) kept.capture_ns += static_cast<uint64_t>(st.clock.frames_ns(skip));
      stamp_capture(sh, kept, step.before);
    }
  }
  // A whole buffer is sent (an empty one too); a part only when it holds frames.
  const bool sending = capturing && ((skip == 0 && end == frames) || skip < end) &&
                       blocks.begin_block((end - std::min(skip, end)) * count);
  st.monitor_scratch.clear();
  // Buffers past the scratch's room monitor their first 8,192 frames only,
  // so the callback never grows it.
  const size_t monitor_frames = std::min(frames, st.monitor_scratch.capacity());

  float peak_l = 0.0f, peak_r = 0.0f, peak_mono = 0.0f;
  for (size_t f = 0; f < frames; ++f) {
    const S* frame = in + f * st.device_channels + st.first_channel;
    float sum = 0.0f;
    StereoFrame mon{};
    for (size_t k = 0; k < count; ++k) {
      const float x = Conv::to_float(frame[k]) * gain;
      raise(k == 0 ? peak_l : peak_r, std::fabs(x));
      if (sending && f >= skip && f < end) blocks.push(x);
      sum += x;
      if (k == 0) mon = {x, x};
      else if (k == 1) mon.right = x;
    }
    const float mean = sum / static_cast<float>(count);
    raise(peak_mono, std::fabs(mean));
    if (monitoring && f < monitor_frames) st.monitor_scratch.push_back(mono ? StereoFrame{mean, mean} : mon);
  }

  float new_l = peak_l, new_r = count == 1 ? peak_l : peak_r;
  if (mono) new_l = new_r = peak_mono;
  raise_peak(sh.input_peaks[0], new_l);
  raise_peak(sh.input_peaks[1], new_r);

  if (monitoring && !st.monitor_scratch.empty())
    sh.monitor_frames.try_with(
        [&](MonitorQueue& q) { q.push_back(st.monitor_scratch.data(), st.monitor_scratch.size()); });
  if (sending) {
    if (timing.held_buffers > 0) {
      blocks.end_block_held();
      note_lost_so_far(st, blocks, timing);
    } else if (hold) {
      blocks.end_block_held();
    } else {
      blocks.end_block();
    }
  }
}

template <class S>
InputCallback bind_input(std::shared_ptr<InputCallbackState> st) {
  return [st = std::move(st)](const void* data, size_t len, const InputTiming& timing) {
    input_callback(*st, static_cast<const S*>(data), len, timing);
  };
}

}  // namespace

uint64_t frames_between(uint64_t from_ns, uint64_t to_ns, uint32_t rate) {
  if (to_ns <= from_ns) return 0;
  const uint64_t d = to_ns - from_ns;
  // Whole seconds and the rest apart, so that long gaps cannot overflow.
  return d / 1000000000u * rate + (d % 1000000000u * rate + 500000000u) / 1000000000u;
}

InputCallbackState make_input_callback_state(RecordedBlockSender blocks, std::shared_ptr<EngineShared> shared,
                                             uint64_t device_channels, InputSelection selection) {
  InputCallbackState st;
  st.blocks = std::move(blocks);
  st.monitor_scratch.reserve(kMonitorRoom);
  st.shared = std::move(shared);
  st.clock = CaptureClock(st.shared ? st.shared->input_rate.load() : 48000);
  st.device_channels = std::max<uint64_t>(device_channels, 1);
  st.first_channel = selection.first;
  st.channel_count = std::max<uint64_t>(selection.count, 1);
  return st;
}

void input_callback_f64(InputCallbackState& st, const double* d, size_t n, const InputTiming& t) noexcept { input_callback(st, d, n, t); }
void input_callback_f32(InputCallbackState& st, const float* d, size_t n, const InputTiming& t) noexcept { input_callback(st, d, n, t); }
void input_callback_i32(InputCallbackState& st, const int32_t* d, size_t n, const InputTiming& t) noexcept { input_callback(st, d, n, t); }
void input_callback_i16(InputCallbackState& st, const int16_t* d, size_t n, const InputTiming& t) noexcept { input_callback(st, d, n, t); }
void input_callback_u16(InputCallbackState& st, const uint16_t* d, size_t n, const InputTiming& t) noexcept { input_callback(st, d, n, t); }

std::variant<AudioStreamPtr, std::string> build_input_stream(AudioDevice& device, const StreamConfig& config,
                                                             SampleFormat format, std::shared_ptr<EngineShared> shared,
                                                             RecordedBlockSender blocks, InputSelection selection,
                                                             StreamGatePtr gate, StreamErrorCallback on_error) {
  auto st = std::make_shared<InputCallbackState>(
      make_input_callback_state(std::move(blocks), std::move(shared), config.channels, selection));
  st->gate = std::move(gate);
  InputCallback cb;
  switch (format) {
    case SampleFormat::F64: cb = bind_input<double>(std::move(st)); break;
    case SampleFormat::F32: cb = bind_input<float>(std::move(st)); break;
    case SampleFormat::I32: cb = bind_input<int32_t>(std::move(st)); break;
    case SampleFormat::I16: cb = bind_input<int16_t>(std::move(st)); break;
    case SampleFormat::U16: cb = bind_input<uint16_t>(std::move(st)); break;
    default: return std::string("Unsupported input format ") + sample_format_name(format);
  }
  auto r = device.build_input_stream(config, format, std::move(cb), std::move(on_error));
  if (!r) return r.error().text();
  return std::move(r.value());
}

}  // namespace korvane

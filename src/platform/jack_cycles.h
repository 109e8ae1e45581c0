#pragma once
// Cycles of a JACK server that never reached a client. The server's frame
// clock moves on by a period every cycle it runs; when the client's process
// was stopped (a debugger, a suspended machine, a swap storm) or the server
// skipped it, the next cycle that reaches the client starts further on than
// where the last one ended.
//
// A cycle that only comes late is no lost one, but it may read the frame
// time of the cycle the server has already begun after it (or, late for a
// while, of a later one): the clock then steps ahead and back again. A
// cycle's start is therefore known only once the cycles after it have been
// seen: it starts no later than any later cycle's start less the frames
// between. The receiver holds each cycle's input for kJackCyclesHeld cycles,
// until what was lost before it is known.
//
// When the server skipped the cycles right after a late one, nothing bounds
// it: it is taken to start where it read, as it nearly always does. A client
// that ran before it in the same cycle, before the server moved on, read an
// earlier time, and its audio belongs there: the gap then lands a cycle or
// so before that client's own. The frame time is the server's current one
// whenever it is read, so no client can tell the two apart.
//
// The frame clock stands still while the server itself is stopped: a pause
// between cycles on the monotonic clock, far longer than the frames between
// them, is time lost as well.
#include <jack/types.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace korvane {

// Frames between the end of the last cycle the client saw (`expected`, the
// start of the cycle it should see next; none before its first) and the
// start of this one, on the server's 32-bit frame clock, which wraps. A
// start before the expected one (a clock that began again) counts nothing.
inline uint32_t jack_frames_skipped(std::optional<jack_nframes_t> expected, jack_nframes_t start) {
  if (!expected) return 0;
  const uint32_t ahead = static_cast<uint32_t>(start - *expected);
  return ahead < 0x80000000u ? ahead : 0;
}

// Frames at `rate` as nanoseconds, and back (rounded).
inline uint64_t jack_ns_of(uint64_t frames, uint32_t rate) {
  const uint64_t r = rate ? rate : 1;
  return frames / r * 1'000'000'000ull + frames % r * 1'000'000'000ull / r;
}
inline uint64_t jack_frames_in(uint64_t ns, uint32_t rate) {
  return ns / 1'000'000'000u * rate + (ns % 1'000'000'000u * rate + 500'000'000u) / 1'000'000'000u;
}

// What a client sees of one cycle: the server's frame time read in it, its
// length, and when it reached the client (monotonic ns).
struct JackCycleReading {
  jack_nframes_t start = 0;
  jack_nframes_t frames = 0;
  uint64_t called_ns = 0;
};

// A pause between two cycles on the monotonic clock counts as lost time only
// past this much more than their frames: a late cycle is no lost one.
inline constexpr uint64_t kJackStallNs = 250'000'000;

// How many cycles a cycle's gap is decided after it: a client late for
// this many cycles in a row still reads no gap.
inline constexpr uint32_t kJackCyclesHeld = 8;

// The two clocks of each step from one cycle to the next: the frames the
// server's clock moved past the cycle before, and the monotonic time
// between their calls. Each may see an interval the other does not (a
// stopped server's clock stands still), but a cycle reads the two one after
// the other: when its process is stopped between the reads (or preempted
// long), one clock shows the stall at this step and the other at the next.
// What one clock counted past the other is remembered for a few cycles and
// the other's matching excess is not counted again: each interval is lost
// once. The frame clock cannot run ahead of time by itself, so an excess of
// it is always such a split reading. Only a step whose own excess is of a
// stall's size is the other half: late cycles bunch up after a stall, and a
// real skip among them shows a few periods more frames than time.
inline constexpr uint64_t kJackSplitHalfNs = kJackStallNs / 2;

class JackClockCheck {
 public:
  // The frames lost before a cycle: `skipped` by the frame clock, the cycle
  // before `frames_before` long and called `between_ns` earlier (none: not
  // known).
  uint64_t lost(uint64_t skipped, uint64_t frames_before, std::optional<uint64_t> between_ns, uint32_t rate) {
    if (age_ > 0 && --age_ == 0) frame_ahead_ns_ = time_ahead_ns_ = 0;
    if (!between_ns) return skipped;
    uint64_t counted = jack_ns_of(frames_before + skipped, rate);
    uint64_t between = *between_ns;
    if (between > counted + kJackSplitHalfNs && frame_ahead_ns_ > 0) {
      const uint64_t matched = std::min(frame_ahead_ns_, between - counted);
      frame_ahead_ns_ -= matched;
      between -= matched;
    } else if (counted > between + kJackSplitHalfNs && time_ahead_ns_ > 0) {
      const uint64_t matched = std::min({time_ahead_ns_, counted - between, jack_ns_of(skipped, rate)});
      time_ahead_ns_ -= matched;
      skipped -= std::min(skipped, jack_frames_in(matched, rate));
      counted = jack_ns_of(frames_before + skipped, rate);
    }
    // Only a pause far past what the frame clock counted is believed over
    // it: the times cycles reach us wander, the frame clock does not.
    if (between > counted + kJackStallNs) {
      time_ahead_ns_ = between - counted;
      age_ = kJackCyclesHeld;
      return jack_frames_in(between - jack_ns_of(frames_before, rate), rate);
    }
    if (counted > between + kJackStallNs) {
      frame_ahead_ns_ = counted - between;
      age_ = kJackCyclesHeld;
    }
    return skipped;
  }

 private:
  uint64_t frame_ahead_ns_ = 0;  // the frame clock's excess, not yet matched
  uint64_t time_ahead_ns_ = 0;   // the monotonic clock's excess, counted already
  uint32_t age_ = 0;             // cycles the excesses are kept yet
};

// The gaps before each cycle, kJackCyclesHeld cycles late (process thread
// only; allocates nothing).
class JackCycleGaps {
 public:
  // The frames lost just before the cycle kJackCyclesHeld cycles before
  // this one, now that this one has been seen (0 while there is none).
  uint64_t next(const JackCycleReading& now, uint32_t rate) {
    // Every cycle held starts no later than this one, less the frames between.
    jack_nframes_t after = 0;
    for (size_t k = count_; k-- > 0;) {
      Held& h = held_[(first_ + k) % kRing];
      after += h.reading.frames;
      const jack_nframes_t latest = now.start - after;
      if (static_cast<int32_t>(latest - h.start) < 0) h.start = latest;
    }
    held_[(first_ + count_) % kRing] = Held{now, now.start};
    if (++count_ <= kJackCyclesHeld) return 0;
    const Held oldest = held_[first_];
    first_ = (first_ + 1) % kRing;
    --count_;
    return decide(oldest, rate);
  }

  // The frames lost before each cycle held, oldest first, the latest one
  // last, as they stand now (later cycles may yet move them): what a take
  // that ends here keeps. `out` has room for kJackCyclesHeld; places of
  // cycles not seen hold 0.
  void held_so_far(uint32_t rate, uint64_t* out) const {
    Measure m = measure_;
    const size_t missing = kJackCyclesHeld - std::min<size_t>(count_, kJackCyclesHeld);
    for (size_t k = 0; k < kJackCyclesHeld; ++k)
      out[k] = k < missing ? 0 : m.lost_before(held_[(first_ + k - missing) % kRing], rate);
  }

  // The cycle could not be read: nothing before it or the next is measured.
  void forget() {
    count_ = 0;
    measure_ = Measure{};
  }

 private:
  struct Held {
    JackCycleReading reading;
    jack_nframes_t start = 0;  // the latest it can have started
  };
  static constexpr size_t kRing = kJackCyclesHeld + 1;

  // The gap before each cycle in turn, from where the one before ended.
  struct Measure {
    std::optional<jack_nframes_t> expected;  // where the next cycle should start
    std::optional<uint64_t> called_before;   // when the cycle before it came
    jack_nframes_t frames_before = 0;
    JackClockCheck clocks;

    uint64_t lost_before(const Held& h, uint32_t rate) {
      // A stopped server's clock did not move: the time between the cycles
      // tells, less the frames the one before ran.
      std::optional<uint64_t> between;
      if (called_before && h.reading.called_ns > *called_before) between = h.reading.called_ns - *called_before;
      const uint64_t lost = clocks.lost(jack_frames_skipped(expected, h.start), frames_before, between, rate);
      expected = h.start + h.reading.frames;
      called_before = h.reading.called_ns;
      frames_before = h.reading.frames;
      return lost;
    }
  };

  uint64_t decide(const Held& h, uint32_t rate) { return measure_.lost_before(h, rate); }

  Held held_[kRing];
  size_t first_ = 0, count_ = 0;
  Measure measure_;  // up to the oldest cycle held
};

// Playback catches up the cycles it missed. Waiting until a gap is decided
// would play the first cycles after a stall from before it; a step past
// what late cycles can read (kJackCyclesHeld periods), or a pause far past
// the frames between, is a gap beyond doubt and is caught up at once. What
// the decision later tells beyond that is caught up then; what was caught
// up too much is taken from the next gaps.
class JackCatchUp {
 public:
  uint64_t next(const JackCycleReading& now, uint32_t rate) {
    const uint64_t decided = gaps_.next(now, rate);
    uint64_t skip = 0;
    if (last_) {
      const uint64_t stepped = jack_frames_skipped(last_->start + last_->frames, now.start);
      std::optional<uint64_t> between;
      if (now.called_ns > last_->called_ns) between = now.called_ns - last_->called_ns;
      uint64_t ahead = clocks_.lost(stepped, last_->frames, between, rate);
      if (ahead == stepped && ahead <= uint64_t{kJackCyclesHeld} * now.frames) ahead = 0;
      skip = ahead;
      credit_ += ahead;
    }
    last_ = now;
    if (decided >= credit_) {
      skip += decided - credit_;
      credit_ = 0;
    } else {
      credit_ -= decided;
    }
    return skip;
  }
  void forget() {
    gaps_.forget();
    last_.reset();
    clocks_ = JackClockCheck{};
    credit_ = 0;
  }

 private:
  JackCycleGaps gaps_;
  std::optional<JackCycleReading> last_;
  JackClockCheck clocks_;
  uint64_t credit_ = 0;  // caught up before its gap was decided
};

}  // namespace korvane

#pragma once
// Errors of running streams. Each becomes one "audio stream error: {}" line
// on standard error and is kept in EngineShared for the window. The pro
// host's driver errors come in bursts: they are coalesced on an event
// thread first, so a burst prints once, for its newest error.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/engine_shared.h"
#include "platform/audio_host.h"

namespace korvane {

// Lines on standard error: one a kind of error every few seconds, so that
// a stream that runs late for an hour does not fill a log. The errors
// passed over meanwhile are counted on the kind's next line. Safe on the
// audio thread: no lock, no allocation.
class ErrorLineLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kGap{5};
  // Whether an error arriving at `now` gets a line: always when its kind's
  // last line told another text; if so, `passed_over` is how many of its
  // kind had none since that line. The error stands for `count` errors of
  // a burst: the others count as passed over.
  bool take(const AudioError& error, Clock::time_point now, uint64_t& passed_over, uint64_t count = 1);

 private:
  static constexpr size_t kKinds = static_cast<size_t>(AudioErrorKind::Other) + 1;
  static constexpr int64_t kNever = 0;  // a steady clock has long left its zero
  std::array<std::atomic<int64_t>, kKinds> last_line_{};
  std::array<std::atomic<uint64_t>, kKinds> last_text_{};  // a hash of the text of that line
  std::array<std::atomic<uint64_t>, kKinds> passed_over_{};
};

// Writes "audio stream error: <text>\n" to standard error as one write,
// with " (N more since the last)" when `limit` passed errors of its kind
// over; nothing when `limit` passes this one over.
// `count` as for ErrorLineLimit::take.
void write_stream_error_line(const AudioError& error, ErrorLineLimit& limit, uint64_t count = 1);

// write_stream_error_line with the program's one limit.
void audio_stream_error_callback(AudioError error, uint64_t count = 1);

// The coalescing rule with the clock left to the caller: an error waits
// 500 ms; a newer one arriving meanwhile replaces it and waits afresh.
class ErrorDebounce {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuiet{500};

  void arrive(AudioError error, Clock::time_point now);
  // The pending error once its quiet time is over, else none.
  std::optional<AudioError> due(Clock::time_point now);
  // How many errors arrived for the one `due` returned last (a burst's).
  uint64_t due_count() const { return due_count_; }
  std::optional<Clock::time_point> deadline() const;
  // The source closed: a pending error is dropped unreported.
  void close() {
    pending_.reset();
    count_ = 0;
  }

 private:
  std::optional<AudioError> pending_;
  uint64_t count_ = 0;
  uint64_t due_count_ = 0;
  Clock::time_point deadline_{};
};

// The error callback every stream is built with: reports to standard error
// and into shared.stream_error; through an event thread that coalesces
// bursts when `coalesce` is set. Dropping the callback ends that thread.
StreamErrorCallback make_stream_error_callback(std::shared_ptr<EngineShared> shared, bool coalesce);

}  // namespace korvane

#pragma once
// Errors of running streams. Each becomes one "audio stream error: {}" line
// on standard error and is kept in EngineShared for the window. The pro
// host's driver errors come in bursts: they are coalesced on an event
// thread first, so a burst prints once, for its newest error.
#include <chrono>
#include <memory>
#include <optional>

#include "engine/engine_shared.h"
#include "platform/audio_host.h"

namespace korvane {

// Writes "audio stream error: <text>\n" to standard error as one write.
void audio_stream_error_callback(AudioError error);

// The coalescing rule with the clock left to the caller: an error waits
// 500 ms; a newer one arriving meanwhile replaces it and waits afresh.
class ErrorDebounce {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuiet{500};

  void arrive(AudioError error, Clock::time_point now);
  // The pending error once its quiet time is over, else none.
  std::optional<AudioError> due(Clock::time_point now);
  std::optional<Clock::time_point> deadline() const;
  // The source closed: a pending error is dropped unreported.
  void close() { pending_.reset(); }

 private:
  std::optional<AudioError> pending_;
  Clock::time_point deadline_{};
};

// The error callback every stream is built with: reports to standard error
// and into shared.stream_error; through an event thread that coalesces
// bursts when `coalesce` is set. Dropping the callback ends that thread.
StreamErrorCallback make_stream_error_callback(std::shared_ptr<EngineShared> shared, bool coalesce);

}  // namespace korvane

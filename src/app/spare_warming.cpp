#include "app/spare_warming.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "doc/fresh_audio.h"

namespace korvane {

namespace {

// The memory the system says it can give without swapping, bytes (none
// when it does not say).
uint64_t memory_available() {
  std::ifstream in("/proc/meminfo");
  constexpr std::string_view kKey = "MemAvailable:";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kKey, 0) != 0) continue;
    const char* at = line.data() + kKey.size();
    const char* end = line.data() + line.size();
    while (at < end && *at == ' ') ++at;
    uint64_t kib = 0;
    std::from_chars(at, end, kib);
    return kib * 1024;
  }
  return 0;
}

}  // namespace

void SpareWarming::start(std::vector<uint64_t> sizes) {
  cancel();
  auto state = std::make_shared<State>();
  state->sizes = std::move(sizes);
  state->buffers.resize(state->sizes.size());
  try {
    std::thread([state] {
      // Lowest priority: the window's thread and the open's work come first,
      // and what waits for this thread waits for one stretch only.
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
      uint64_t bytes = 0;
      for (uint64_t n : state->sizes) bytes += n * sizeof(float);
      // Memory mapped ahead must not be what pushes the machine into swap.
      if (memory_available() < 2 * bytes) {
        state->done.store(true, std::memory_order_release);
        return;
      }
      try {
        for (size_t i = 0; i < state->sizes.size(); ++i) {
          for (bool more = true; more;) {
            std::lock_guard hold(state->mutex);
            if (state->stop.load(std::memory_order_relaxed)) break;
            more = size_fresh_step(state->buffers[i], state->sizes[i]);
          }
        }
      } catch (const std::bad_alloc&) {
        // No room for them: the edit makes its own memory as it would have.
        std::lock_guard hold(state->mutex);
        state->buffers.clear();
      }
      state->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: nothing is made ahead
  }
  state_ = std::move(state);
}

uint64_t SpareWarming::bytes() const {
  uint64_t total = 0;
  if (state_)
    for (uint64_t n : state_->sizes) total += n * sizeof(float);
  return total;
}

std::vector<std::vector<float>> SpareWarming::take() {
  std::vector<std::vector<float>> out;
  if (!state_) return out;
  state_->stop.store(true, std::memory_order_relaxed);
  {
    std::lock_guard hold(state_->mutex);
    for (auto& b : state_->buffers)
      if (b.capacity() > 0) out.push_back(std::move(b));
    state_->buffers.clear();
  }
  // The thread, let go, sees `stop` at its next stretch and ends alone.
  state_.reset();
  return out;
}

}  // namespace korvane

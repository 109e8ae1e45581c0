#include "app/spare_warming.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "doc/fresh_audio.h"
#include "doc/huge_pages.h"
#include "doc/thread_pool.h"
#include "platform/memory_room.h"

namespace korvane {

namespace {

// Lowest priority: the window's thread and the open's work come first, and
// what waits for these threads waits for a stretch each.
void lowest_priority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19); }

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How often, in bytes made, the threads ask again what is left.
constexpr uint64_t kAskEvery = uint64_t{64} << 20;

}  // namespace

void SpareWarming::start(std::vector<uint64_t> sizes, Room room) {
  if (state_ && state_->let_go.load(std::memory_order_acquire) &&
      steady_ns() < state_->let_go_ns.load(std::memory_order_acquire) + retry_ns_)
    return;
  cancel();
  auto state = std::make_shared<State>();
  state->sizes = std::move(sizes);
  state->buffers.resize(state->sizes.size());
  const unsigned threads = threads_;
  try {
    std::thread([state, room = std::move(room), threads] {
      lowest_priority();
      make(*state, room, threads);
      state->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: nothing is made ahead
  }
  state_ = std::move(state);
}

void SpareWarming::make(State& state, const Room& room, unsigned threads) {
  uint64_t bytes = 0;
  for (uint64_t n : state.sizes) bytes += n * sizeof(float);
  auto let_go = [&] {
    std::vector<std::vector<float>>().swap(state.buffers);  // given back, not only stopped
    state.let_go_ns.store(steady_ns(), std::memory_order_release);
    state.let_go.store(true, std::memory_order_release);
  };
  // Asked before the lock: a take meanwhile need not wait for the reading.
  const std::optional<uint64_t> left = room ? room() : std::nullopt;
  std::lock_guard hold(state.mutex);
  if (state.stop.load(std::memory_order_relaxed)) return;
  // Memory made ahead is never what gets the window killed or the machine
  // into swap: it fits twice over, or is not made.
  if (!left || *left < 2 * bytes) return let_go();
  std::atomic<bool> too_big{false};
  try {
    std::vector<std::vector<float>*> buffers;
    for (size_t i = 0; i < state.sizes.size(); ++i) {
      reserve_samples(state.buffers[i], state.sizes[i]);
      buffers.push_back(&state.buffers[i]);
    }
    // Made by as many threads as there are idle cores, every one at the
    // lowest priority: they take only time nothing else wants.
    const unsigned n = threads > 0 ? threads : std::min(idle_cores(), ThreadPool::kMaxThreads);
    ThreadPool pool(n, [](std::function<void()> body) {
      return std::thread([body = std::move(body)] {
        lowest_priority();
        body();
      });
    });
    std::vector<uint64_t> last(state.sizes.size(), 0);  // each written by its buffer's grower alone
    std::atomic<uint64_t> made{0}, asked{0};
    grow_mapped(
        buffers, state.sizes, &pool,
        [&](size_t i, uint64_t size) {
          const uint64_t now = made.fetch_add((size - last[i]) * sizeof(float), std::memory_order_relaxed) +
                               (size - last[i]) * sizeof(float);
          last[i] = size;
          uint64_t was = asked.load(std::memory_order_relaxed);
          if (now < was + kAskEvery || !asked.compare_exchange_strong(was, now, std::memory_order_relaxed)) return;
          // Something else took memory meanwhile: what is still to be made
          // no longer fits with a margin.
          const std::optional<uint64_t> still = room();
          if (!still || *still < bytes - std::min(now, bytes) + bytes / 4) {
            too_big.store(true, std::memory_order_relaxed);
            state.stop.store(true, std::memory_order_relaxed);
          }
        },
        {}, &state.stop);
  } catch (const std::bad_alloc&) {
    too_big.store(true, std::memory_order_relaxed);
  }
  if (too_big.load(std::memory_order_relaxed)) let_go();
}

uint64_t SpareWarming::bytes() const {
  uint64_t total = 0;
  if (count() > 0)
    for (uint64_t n : state_->sizes) total += n * sizeof(float);
  return total;
}

size_t SpareWarming::count() const {
  return state_ && !state_->let_go.load(std::memory_order_acquire) ? state_->sizes.size() : 0;
}

std::vector<std::vector<float>> SpareWarming::take() {
  std::vector<std::vector<float>> out;
  if (!state_) return out;
  state_->stop.store(true, std::memory_order_relaxed);
  {
    // The threads end the stretches they map, then let go of the lock.
    std::lock_guard hold(state_->mutex);
    for (auto& b : state_->buffers)
      if (b.capacity() > 0) out.push_back(std::move(b));
    state_->buffers.clear();
  }
  state_.reset();
  return out;
}

}  // namespace korvane

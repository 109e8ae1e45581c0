#pragma once
// Whether a stream's callbacks may still act. A stream is let go off the
// window's thread (its server may take long to close it), so its callbacks
// can run for a while after the window moved on: the window shuts the gate
// first and waits, bounded, until no callback is inside it. The same wait,
// after the capture flag went off, is how the window knows that no block of
// the recording is still on its way.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace korvane {

struct StreamGate {
  std::atomic<bool> open{true};
  std::atomic<uint32_t> inside{0};
};

using StreamGatePtr = std::shared_ptr<StreamGate>;

// Audio side: one callback's stay. Flags the callback reads to decide what
// it does (capturing) are read after entering, sequentially consistent, so
// that a window that turned one off and then finds nobody inside knows that
// no callback acts on the old value any more.
class GatePass {
 public:
  explicit GatePass(StreamGate& gate) noexcept : gate_(gate) {
    gate_.inside.fetch_add(1, std::memory_order_seq_cst);
    entered_ = gate_.open.load(std::memory_order_seq_cst);
  }
  ~GatePass() { gate_.inside.fetch_sub(1, std::memory_order_release); }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;
  bool entered() const { return entered_; }

 private:
  StreamGate& gate_;
  bool entered_ = false;
};

// A callback lasts one buffer; this is far past any buffer a host runs.
inline constexpr std::chrono::milliseconds kGateWait{250};

// Window side: waits until no callback is inside, at most `bound`; false
// when one still was (its thread stalled).
bool wait_until_gate_empty(const StreamGate& gate, std::chrono::milliseconds bound = kGateWait);
// Shuts the gate and waits as above.
bool shut_gate(StreamGate& gate, std::chrono::milliseconds bound = kGateWait);

}  // namespace korvane

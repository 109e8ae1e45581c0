#pragma once
// The window's audio engine record. For now it only carries the window's
// reference to the state it shares with the audio callbacks; streams,
// device choices and the block receiver join it with the device code.
#include <memory>

#include "engine/engine_shared.h"

namespace korvane {

struct AudioEngine {
  std::shared_ptr<EngineShared> shared = make_engine_shared();
};

}  // namespace korvane

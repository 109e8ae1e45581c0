#pragma once
// Enumerations and small records of the window's settings, mirrored by the
// project and preference files. In memory each enumeration is a byte.
#include <cstdint>

namespace korvane {

enum class TimeFormat : uint8_t { Seconds = 0, Samples = 1, Bars = 2 };
enum class DisplayMode : uint8_t { Waveform = 0, Spectrum = 1, Dual = 2 };
enum class WaveLayout : uint8_t { Stacked = 0, Mono = 1, Superimposed = 2, Left = 3, Right = 4, Overlay = 5 };
enum class RecStartMode : uint8_t { Now = 0, OnInput = 1, Input = 2 };
enum class SpecGradient : uint8_t {
  VioletHeat = 0,
  Steps12dB = 1,
  Charcoal = 2,
  Furnace = 3,
  DeeperFurnace = 4,
  Glacier = 5,
  Temperature = 6,
  Matrix = 7,
};
enum class RollUnit : uint8_t { Bars = 0, Beats = 1, Seconds = 2, Samples = 3 };

struct RecDurationLimit {
  enum class Kind : uint32_t { Indefinite = 0, Minutes = 1, Megabytes = 2 };
  Kind kind = Kind::Indefinite;
  float value = 0.0f;  // minutes or megabytes; unused for Indefinite
  bool operator==(const RecDurationLimit&) const = default;
};

// Snap targets of the pointer.
struct Snap {
  bool grid = false;
  bool regions = false;
  bool samples = false;
  bool zero = false;
  bool pitch = false;
  bool operator==(const Snap&) const = default;
};

}  // namespace korvane

#pragma once
// The colour tables of the spectrogram: 1024 opaque colours per gradient,
// entry i for the level i / 1023.
#include <array>

#include "app/settings_types.h"
#include "ui/colour.h"

namespace korvane {

inline constexpr size_t kSpectrumPaletteSize = 1024;
using SpectrumPalette = std::array<Rgba, kSpectrumPaletteSize>;

SpectrumPalette spectrum_palette(SpecGradient gradient);

}  // namespace korvane

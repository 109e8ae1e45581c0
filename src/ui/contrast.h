#pragma once
// How well text reads on its ground, as the web's accessibility rules
// measure it, and the text colour that reads well enough.
#include "ui/colour.h"

namespace korvane {

// The contrast of two opaque colours, from 1 (the same) to 21 (black on white).
double contrast_ratio(Rgba a, Rgba b);

// `colour`, blended toward `toward` in tenths until it has `least` contrast
// on `ground` (`toward` itself when no blend has).
Rgba readable_on(Rgba colour, Rgba toward, Rgba ground, double least);

}  // namespace korvane

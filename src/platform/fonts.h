#pragma once
// The window's fonts: the three embedded Inter faces, registered as
// "inter", "inter-semibold" and "inter-italic", and the toolkit's own font
// as monospace. Dear ImGui 1.86 cannot size fonts on demand, so each face is
// baked at every size the window draws, already multiplied by the zoom.
#include <cstdint>
#include <memory>
#include <span>

struct ImFont;
struct ImFontAtlas;

namespace korvane {

enum class FontFace : uint8_t { Inter = 0, InterSemibold = 1, InterItalic = 2, Monospace = 3 };

// "inter", "inter-semibold", "inter-italic", "monospace".
const char* font_face_name(FontFace face);

// The sizes in GUI points baked for a face.
std::span<const float> baked_font_sizes(FontFace face);

// Replaces the current ImGui context's fonts with the set, Inter first.
void install_font_set(float zoom);

// The zoom whose atlas is baked when the program is built: preparing the set
// at it restores that atlas instead of rasterising the glyphs.
inline constexpr float kBuiltInFontZoom = 1.0f;

// The set made ahead into an atlas of its own (restored at the built-in
// zoom, baked at any other), so that it is ready while the window system
// starts.
struct PreparedFontSet;

// Bakes the set for `zoom`, texture data included. It touches no GUI
// context, so it may run on another thread while no context exists yet.
std::shared_ptr<PreparedFontSet> prepare_font_set(float zoom);

// The atlas to create the GUI context with; it must outlive the context.
ImFontAtlas* prepared_atlas(PreparedFontSet& set);

// Takes the prepared fonts as the current set when the context uses the
// set's atlas and the zoom is the one it was baked for; false (and nothing
// changed) otherwise.
bool use_prepared_font_set(const PreparedFontSet& set, float zoom);

// The baked font of `face` nearest to `points`; null before install.
ImFont* font_at(FontFace face, float points);

// The font of `face` to draw text `pixels` tall: the largest baked at or
// below that size, the smallest when all are larger (null when none is
// baked). Drawn shrunk from a larger font, a stroke one pixel tall (a hyphen)
// could fall between two pixel rows and vanish.
ImFont* font_for_pixels(FontFace face, float pixels);

}  // namespace korvane

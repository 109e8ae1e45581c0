#pragma once
// The window's fonts: the three embedded Inter faces, registered as
// "inter", "inter-semibold" and "inter-italic", and the toolkit's own font
// as monospace. Dear ImGui 1.86 cannot size fonts on demand, so each face is
// baked at every size the window draws, already multiplied by the zoom.
#include <cstdint>
#include <span>

struct ImFont;

namespace korvane {

enum class FontFace : uint8_t { Inter = 0, InterSemibold = 1, InterItalic = 2, Monospace = 3 };

// "inter", "inter-semibold", "inter-italic", "monospace".
const char* font_face_name(FontFace face);

// The sizes in GUI points baked for a face.
std::span<const float> baked_font_sizes(FontFace face);

// Replaces the current ImGui context's fonts with the set, Inter first.
void install_font_set(float zoom);

// The baked font of `face` nearest to `points`; null before install.
ImFont* font_at(FontFace face, float points);

}  // namespace korvane

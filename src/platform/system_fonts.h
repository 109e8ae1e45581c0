#pragma once
// The desktop's own fonts, found through fontconfig, for the characters the
// window's Inter faces do not have.
#include <optional>
#include <string>

namespace korvane {

struct SystemFontFace {
  std::string path;
  int index = 0;  // the face within a font collection
  bool operator==(const SystemFontFace&) const = default;
};

// An installed font file the toolkit can read (TrueType or OpenType) that
// has `c`, the desktop's sans-serif choice first; none when no font has it.
// Reads fontconfig's caches: never call it on the window's thread.
std::optional<SystemFontFace> system_font_for(char32_t c);

}  // namespace korvane

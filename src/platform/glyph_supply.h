#pragma once
// Characters beyond the set baked at start (Latin-1 and a few signs), added
// to the font atlas as the texts that need them are drawn: from Inter where
// it has them, else from the desktop's fonts found through fontconfig,
// merged behind Inter in every face and size. The atlas never grows with
// the whole of Unicode, and a window that shows only Latin-1 never looks.
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/system_fonts.h"

struct ImDrawData;
struct ImFontAtlas;

namespace korvane {

class GlyphSupply {
 public:
  GlyphSupply();
  ~GlyphSupply();
  GlyphSupply(const GlyphSupply&) = delete;
  GlyphSupply& operator=(const GlyphSupply&) = delete;

  // Notes the characters of a UTF-8 text about to be drawn. Cheap for text
  // whose characters are all baked already (plain ASCII returns at once).
  void note_text(std::string_view utf8);

  // On the window's thread, between frames (the atlas unlocked): starts a
  // search for the characters noted since the last one, calling `wake` when
  // it ends, and puts the glyphs of an ended search into `atlas`. True when
  // the atlas was rebuilt and its texture must be sent again.
  bool update(ImFontAtlas& atlas, const std::function<void()>& wake);

  // Waits for a running search (tests).
  void wait();

 private:
  struct Face {
    SystemFontFace name;
    std::vector<unsigned char> bytes;
    std::vector<char32_t> chars;
  };
  struct Found {
    std::vector<char32_t> inter;  // Inter has them
    std::vector<Face> faces;      // new faces, and more characters of known ones (bytes empty)
  };
  static Found search(std::vector<char32_t> chars, std::vector<SystemFontFace> known);
  void apply(Found found);
  void rebuild(ImFontAtlas& atlas);

  std::unordered_set<char32_t> noted_all_;
  std::vector<char32_t> noted_;  // not searched yet
  std::future<Found> search_;
  bool changed_ = false;  // found glyphs not yet in the atlas
  std::vector<char32_t> inter_chars_;
  std::vector<std::unique_ptr<Face>> faces_;  // stable: the atlas reads their bytes
  std::vector<std::vector<unsigned short>> ranges_;  // kept while the atlas points at them
};

// The window's supply, shared by the shell and the painter.
GlyphSupply& glyph_supply();

// How many glyphs of the fonts in `atlas` a frame drew as "?" and as the
// replacement box, read from the texture places of its text quads.
struct FallbackGlyphCount {
  int question_marks = 0;
  int boxes = 0;
  bool operator==(const FallbackGlyphCount&) const = default;
};
FallbackGlyphCount count_fallback_glyphs(const ImDrawData& frame, const ImFontAtlas& atlas);

}  // namespace korvane

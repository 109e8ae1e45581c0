/*
 * Saves a built Dear ImGui font atlas as bytes, and restores them into an unbuilt atlas with the
 * same setup, skipping the rasterizing bake. The bytes hold a mark and format number, then a
 * description of every bake input, the texture size and each custom rectangle's position. Then
 * come each font's metrics and bake glyphs, and last the alpha texture. Writer appends values in
 * host byte order. Reader turns any overrun into a lasting failure with zero values, so
 * read_saved_atlas checks everything before restore_built_atlas changes the atlas.
 */
#include "platform/font_set/atlas_image.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace korvane {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'A', 'T', 'L', 'A', 'S', '\0'};
constexpr uint32_t kFormat = 1;
// 32768: the largest texture side a saved atlas may claim.
constexpr int kMaxTextureSide = 1 << 15;
constexpr size_t kGlyphFloats = 9;  // x0, y0, x1, y1, u0, v0, u1, v1, advance
// 4 + 9 × 4 = 40 bytes per glyph.
constexpr size_t kGlyphBytes = sizeof(uint32_t) + kGlyphFloats * sizeof(float);
// Far beyond any glyph's position in pixels, small enough for any sum.
constexpr float kMaxGlyphCoordinate = 1e6f;

// Appends the object bytes of each value, with no padding or byte-order change.
class Writer {
 public:
  explicit Writer(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  template <class T>
  void put(T value) {
    bytes(&value, sizeof value);
  }
  template <class T>
  void all(std::initializer_list<T> values) {
    // T is fixed by the caller, so fields of mixed integer types each take the same width, here
    // int64_t.
    for (T v : values) put(v);
  }

 private:
  std::vector<unsigned char>& bytes_;
};

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> bytes) : rest_(bytes) {}
  // The next `size` bytes; empty (and the reader failed) past the end.
  std::span<const unsigned char> take(size_t size) {
    // After a failure rest_ is empty, so every later nonzero take fails too.
    if (size > rest_.size()) {
      ok_ = false;
      rest_ = {};
      return {};
    }
    auto part = rest_.first(size);
    rest_ = rest_.subspan(size);
    return part;
  }
  template <class T>
  T get() {
    T value{};
    auto part = take(sizeof value);
    // On failure the value stays zero-initialised.
    if (!part.empty()) std::memcpy(&value, part.data(), sizeof value);
    return value;
  }
  bool ok() const { return ok_; }
  size_t left() const { return rest_.size(); }

 private:
  std::span<const unsigned char> rest_;
  bool ok_ = true;
};

// -1 for a null font or one not in the atlas, so such a rectangle or config still describes the
// same each time.
int font_index(const ImFontAtlas& atlas, const ImFont* font) {
  for (int i = 0; i < atlas.Fonts.Size; ++i)
    if (atlas.Fonts[i] == font) return i;
  return -1;
}

// Everything a bake depends on besides the font files' contents: a saved
// atlas fits an atlas whose description is the same.
std::vector<unsigned char> describe_inputs(const ImFontAtlas& atlas) {
  std::vector<unsigned char> out;
  Writer w(out);
  // The toolkit's version text, length first, so bytes from another toolkit build do not fit.
  constexpr std::string_view version = IMGUI_VERSION;
  w.put<uint32_t>(static_cast<uint32_t>(version.size()));
  w.bytes(version.data(), version.size());
  w.all<int64_t>({IMGUI_VERSION_NUM, sizeof(ImWchar), sizeof(ImFontGlyph), atlas.Flags, atlas.TexDesiredWidth,
                  atlas.TexGlyphPadding, atlas.FontBuilderFlags, atlas.Fonts.Size, atlas.CustomRects.Size});
  for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
    w.all<int64_t>({r.Width, r.Height, r.GlyphID, font_index(atlas, r.Font)});
    w.all<float>({r.GlyphAdvanceX, r.GlyphOffset.x, r.GlyphOffset.y});
  }
  w.put<int64_t>(atlas.ConfigData.Size);
  for (const ImFontConfig& c : atlas.ConfigData) {
    w.all<int64_t>({c.FontDataSize, c.FontNo, c.OversampleH, c.OversampleV, c.PixelSnapH, c.MergeMode,
                    c.FontBuilderFlags, c.EllipsisChar, font_index(atlas, c.DstFont)});
    w.all<float>({c.SizePixels, c.GlyphExtraSpacing.x, c.GlyphExtraSpacing.y, c.GlyphOffset.x, c.GlyphOffset.y,
                  c.GlyphMinAdvanceX, c.GlyphMaxAdvanceX, c.RasterizerMultiply});
    // The toolkit's default ranges are a constant table behind a non-const call.
    const ImWchar* ranges = c.GlyphRanges ? c.GlyphRanges : const_cast<ImFontAtlas&>(atlas).GetGlyphRangesDefault();
    // Ranges are pairs ending at a 0. The 0 written after them keeps one config's ranges from
    // running into the next's: {32, 126, 0} writes 32, 126, 0.
    for (; ranges[0]; ranges += 2) w.all<int64_t>({ranges[0], ranges[1]});
    w.put<int64_t>(0);
  }
  return out;
}

// Each font made of one source of its own, the only kind saved.
bool one_source_per_font(const ImFontAtlas& atlas) {
  // Merged fonts share one ImFont across several configs, which breaks the pairing of font i with
  // config i that saving and restoring rely on.
  if (atlas.ConfigData.Size != atlas.Fonts.Size) return false;
  for (int i = 0; i < atlas.Fonts.Size; ++i)
    if (atlas.ConfigData[i].MergeMode || atlas.ConfigData[i].DstFont != atlas.Fonts[i]) return false;
  return true;
}

// Glyphs the toolkit adds when it finishes an atlas, after those of the
// bake: one for each custom rectangle of the font, then a tab made from the
// space.
int finishing_glyphs(const ImFontAtlas& atlas, const ImFont& font) {
  int added = static_cast<int>(std::count_if(atlas.CustomRects.begin(), atlas.CustomRects.end(), [&](const ImFontAtlasCustomRect& r) {
    return r.Font == &font && r.GlyphID != 0;
  }));
  const bool has_space = std::any_of(font.Glyphs.begin(), font.Glyphs.end(),
                                     [](const ImFontGlyph& g) { return g.Codepoint == ' '; });
  // The tab counts only when it is the last glyph and a space exists to make it from.
  if (has_space && font.Glyphs.Size > added && font.Glyphs.back().Codepoint == '\t') ++added;
  return added;
}

struct SavedFont {
  bool set_up = false;
  float ascent = 0, descent = 0;
  uint32_t glyph_count = 0;
  // Points into the bytes being restored, which must outlive its use.
  std::span<const unsigned char> glyphs;
};

struct SavedAtlas {
  int width = 0, height = 0;
  std::vector<std::pair<uint32_t, uint32_t>> rect_positions;
  std::vector<SavedFont> fonts;
  std::span<const unsigned char> alpha;
};

struct SavedGlyph {
  uint32_t codepoint;
  float f[kGlyphFloats];  // x0, y0, x1, y1, u0, v0, u1, v1, advance
};

SavedGlyph glyph_at(std::span<const unsigned char> glyphs, size_t i) {
  SavedGlyph g;
  // memcpy, since the glyph's place in the bytes need not be aligned.
  const unsigned char* p = glyphs.data() + i * kGlyphBytes;
  std::memcpy(&g.codepoint, p, sizeof g.codepoint);
  std::memcpy(g.f, p + sizeof g.codepoint, sizeof g.f);
  return g;
}

bool glyph_is_sound(const SavedGlyph& g) {
  if (g.codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
  for (size_t k = 0; k < kGlyphFloats; ++k) {
    if (!std::isfinite(g.f[k])) return false;
    // Texture coordinates lie in 0..1; positions and advance lie within ±kMaxGlyphCoordinate.
    const bool uv = k >= 4 && k < 8;
    if (uv ? (g.f[k] < 0.0f || g.f[k] > 1.0f) : std::fabs(g.f[k]) > kMaxGlyphCoordinate) return false;
  }
  return true;
}

// Reads and checks every part of `bytes` against `atlas` before anything is
// changed.
bool read_saved_atlas(const ImFontAtlas& atlas, std::span<const unsigned char> bytes, SavedAtlas& saved) {
  Reader r(bytes);
  auto magic = r.take(sizeof kMagic);
  // A short input leaves magic empty; ok() is checked before memcmp reads it.
  if (!r.ok() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return false;
  if (r.get<uint32_t>() != kFormat) return false;
  // The length is read before take; a length past the end fails the reader.
  const auto described = r.take(r.get<uint32_t>());
  const auto inputs = describe_inputs(atlas);
  // The four-iterator std::equal also requires equal lengths.
  if (!r.ok() || !std::equal(described.begin(), described.end(), inputs.begin(), inputs.end())) return false;

  saved.width = r.get<int32_t>();
  saved.height = r.get<int32_t>();
  if (saved.width < 1 || saved.width > kMaxTextureSide || saved.height < 1 || saved.height > kMaxTextureSide)
    return false;
  if (r.get<uint32_t>() != static_cast<uint32_t>(atlas.CustomRects.Size)) return false;
  for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
    const auto x = r.get<uint32_t>(), y = r.get<uint32_t>();
    // 64-bit sums cannot wrap: x = 4294967290 with width 10 fails instead of passing as 4.
    if (uint64_t{x} + rect.Width > static_cast<uint64_t>(saved.width) ||
        uint64_t{y} + rect.Height > static_cast<uint64_t>(saved.height))
      return false;
    saved.rect_positions.emplace_back(x, y);
  }
  if (r.get<uint32_t>() != static_cast<uint32_t>(atlas.Fonts.Size)) return false;
  // r.ok() stops the loop once a read overruns.
  for (int i = 0; i < atlas.Fonts.Size && r.ok(); ++i) {
    SavedFont font;
    font.set_up = r.get<uint32_t>() != 0;
    font.ascent = r.get<float>();
    font.descent = r.get<float>();
    font.glyph_count = r.get<uint32_t>();
    if (!std::isfinite(font.ascent) || !std::isfinite(font.descent)) return false;
    // Dividing left() by 40 avoids overflowing glyph_count × 40. A font not set up may have no
    // glyphs.
    if (font.glyph_count > r.left() / kGlyphBytes || (font.glyph_count > 0 && !font.set_up)) return false;
    font.glyphs = r.take(font.glyph_count * kGlyphBytes);
    for (size_t g = 0; g < font.glyph_count; ++g)
      if (!glyph_is_sound(glyph_at(font.glyphs, g))) return false;
    saved.fonts.push_back(font);
  }
  // At most 32768 × 32768 bytes, which fits a size_t.
  saved.alpha = r.take(static_cast<size_t>(saved.width) * static_cast<size_t>(saved.height));
  // Bytes left over after the texture also reject the input.
  return r.ok() && r.left() == 0;
}

}  // namespace

std::vector<unsigned char> save_built_atlas(const ImFontAtlas& atlas) {
  // An empty result means nothing was saved.
  if (!atlas.IsBuilt() || !atlas.TexPixelsAlpha8 || !one_source_per_font(atlas)) return {};
  std::vector<unsigned char> out;
  Writer w(out);
  w.bytes(kMagic, sizeof kMagic);
  w.put<uint32_t>(kFormat);
  const auto inputs = describe_inputs(atlas);
  w.put<uint32_t>(static_cast<uint32_t>(inputs.size()));
  w.bytes(inputs.data(), inputs.size());
  w.put<int32_t>(atlas.TexWidth);
  w.put<int32_t>(atlas.TexHeight);
  w.put<uint32_t>(static_cast<uint32_t>(atlas.CustomRects.Size));
  for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
    w.put<uint32_t>(rect.X);
    w.put<uint32_t>(rect.Y);
  }
  w.put<uint32_t>(static_cast<uint32_t>(atlas.Fonts.Size));
  for (const ImFont* font : atlas.Fonts) {
    const int glyphs = font->Glyphs.Size - finishing_glyphs(atlas, *font);
    // A font with no sources was never set up by the bake; restoring skips it.
    w.put<uint32_t>(font->ConfigDataCount > 0);
    w.put<float>(font->Ascent);
    w.put<float>(font->Descent);
    w.put<uint32_t>(static_cast<uint32_t>(glyphs));
    for (int i = 0; i < glyphs; ++i) {
      const ImFontGlyph& g = font->Glyphs[i];
      w.put<uint32_t>(g.Codepoint);
      w.all<float>({g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1, g.AdvanceX});
    }
  }
  w.bytes(atlas.TexPixelsAlpha8, static_cast<size_t>(atlas.TexWidth) * static_cast<size_t>(atlas.TexHeight));
  return out;
}

bool restore_built_atlas(ImFontAtlas& atlas, std::span<const unsigned char> bytes) {
  // A locked atlas is in use by a frame and may not change.
  if (atlas.Locked || atlas.Fonts.Size == 0 || !one_source_per_font(atlas)) return false;
  // The custom rectangles the toolkit's bake would register first.
  ImFontAtlasBuildInit(&atlas);
  SavedAtlas saved;
  if (!read_saved_atlas(atlas, bytes, saved)) return false;

  // The old texture handle no longer fits these pixels; ClearTexData frees the old pixel buffers.
  atlas.TexID = nullptr;
  atlas.ClearTexData();
  atlas.TexWidth = saved.width;
  atlas.TexHeight = saved.height;
  atlas.TexUvScale = ImVec2(1.0f / atlas.TexWidth, 1.0f / atlas.TexHeight);
  // Settled again when the finish draws the white pixel.
  atlas.TexUvWhitePixel = ImVec2(0.0f, 0.0f);
  // Allocated with the toolkit's allocator, so ClearTexData can free it later.
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(saved.alpha.size()));
  std::memcpy(atlas.TexPixelsAlpha8, saved.alpha.data(), saved.alpha.size());
  for (int i = 0; i < atlas.CustomRects.Size; ++i) {
    // Fits in unsigned short: x + width is at most 32768.
    atlas.CustomRects[i].X = static_cast<unsigned short>(saved.rect_positions[i].first);
    atlas.CustomRects[i].Y = static_cast<unsigned short>(saved.rect_positions[i].second);
  }
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    const SavedFont& font = saved.fonts[i];
    ImFontConfig& config = atlas.ConfigData[i];
    // A font the bake never set up stays empty.
    if (!font.set_up) continue;
    // Sets the font's ascent and descent and links it to its config, as the bake would before
    // adding glyphs.
    ImFontAtlasBuildSetupFont(&atlas, config.DstFont, &config, font.ascent, font.descent);
    for (size_t k = 0; k < font.glyph_count; ++k) {
      const SavedGlyph g = glyph_at(font.glyphs, k);
      // Kept as saved: the font's own spacing and snapping are already in.
      config.DstFont->AddGlyph(nullptr, static_cast<ImWchar>(g.codepoint), g.f[0], g.f[1], g.f[2], g.f[3], g.f[4],
                               g.f[5], g.f[6], g.f[7], g.f[8]);
    }
  }
  // Draws the pointer shapes, white pixel and lines into their rectangles
  // (already there, drawn alike), then builds each font's lookup tables.
  ImFontAtlasBuildFinish(&atlas);
  // The atlas is now built, with the saved pixels and glyphs.
  return true;
}

}  // namespace korvane

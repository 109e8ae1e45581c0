#include "platform/glyph_raster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "platform/embedded.h"
#include "platform/system_fonts.h"

// The toolkit's own rasteriser, so that added glyphs look like the ones
// baked at start.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imgui/imstb_truetype.h>
#pragma GCC diagnostic pop

namespace korvane {

namespace {

// Font files beyond this are not read (the largest collections of the
// desktop's CJK fonts are a few tens of megabytes).
constexpr off_t kMaxFontFileBytes = off_t{128} << 20;
// As the start set is baked: twice as wide, then filtered back.
constexpr int kOversampleH = 2;

bool read_font_file(const std::string& path, std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFontFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  return ok;
}

}  // namespace

struct GlyphRasteriser::Face {
  SystemFontFace name;
  std::vector<unsigned char> owned;  // empty for the embedded faces
  stbtt_fontinfo info{};
  int units_per_em = 0;

  bool open(const unsigned char* data, size_t size, int index) {
    const int offset = stbtt_GetFontOffsetForIndex(data, index);
    if (offset < 0 || static_cast<size_t>(offset) >= size || stbtt_InitFont(&info, data, offset) == 0) return false;
    // The em, in font units, from the 'head' table.
    const float per_pixel = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
    units_per_em = per_pixel > 0 ? static_cast<int>(std::lround(1.0f / per_pixel)) : 0;
    return units_per_em > 0;
  }
};

GlyphRasteriser::GlyphRasteriser() {
  const std::span<const unsigned char> bytes[] = {embedded_inter_regular(), embedded_inter_semibold(),
                                                  embedded_inter_italic()};
  for (const auto& b : bytes) {
    auto face = std::make_unique<Face>();
    if (!face->open(b.data(), b.size(), 0)) face.reset();
    inter_.push_back(std::move(face));
  }
}

GlyphRasteriser::~GlyphRasteriser() = default;

GlyphRasteriser::Face* GlyphRasteriser::face_for(char32_t c, const GlyphStyle& style, int& glyph) {
  const size_t own = style.face == FontFace::Monospace ? 0 : static_cast<size_t>(style.face);
  if (Face* inter = inter_[own].get(); inter && (glyph = stbtt_FindGlyphIndex(&inter->info, static_cast<int>(c))) != 0)
    return inter;
  // A face already read that has it is asked before fontconfig, whose
  // search costs far more than the glyph.
  for (const auto& f : system_)
    if ((glyph = stbtt_FindGlyphIndex(&f->info, static_cast<int>(c))) != 0) return f.get();
  const auto name = system_font_for(c);
  if (!name) return nullptr;
  auto face = std::make_unique<Face>();
  face->name = *name;
  if (!read_font_file(name->path, face->owned) || !face->open(face->owned.data(), face->owned.size(), name->index))
    return nullptr;
  glyph = stbtt_FindGlyphIndex(&face->info, static_cast<int>(c));
  if (glyph == 0) return nullptr;
  system_.push_back(std::move(face));
  return system_.back().get();
}

std::optional<RasterGlyph> GlyphRasteriser::draw(char32_t c, const GlyphStyle& style) {
  int glyph = 0;
  Face* face = face_for(c, style, glyph);
  if (!face) return std::nullopt;
  // Inter is scaled as the toolkit scales it (its height from ascent to
  // descent); any other face to Inter's em at that size.
  const Face* inter = inter_[style.face == FontFace::Monospace ? 0 : static_cast<size_t>(style.face)].get();
  float scale = 0;
  if (face == inter || !inter) {
    scale = stbtt_ScaleForPixelHeight(&face->info, style.pixels);
  } else {
    const float em_pixels = stbtt_ScaleForPixelHeight(&inter->info, style.pixels) * static_cast<float>(inter->units_per_em);
    scale = stbtt_ScaleForMappingEmToPixels(&face->info, em_pixels);
  }
  int advance = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&face->info, glyph, &advance, &lsb);
  int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  stbtt_GetGlyphBitmapBox(&face->info, glyph, scale * kOversampleH, scale, &bx0, &by0, &bx1, &by1);
  RasterGlyph out;
  out.advance = scale * static_cast<float>(advance);
  if (bx1 <= bx0 || by1 <= by0) return out;  // nothing to draw (a space)
  out.width = bx1 - bx0 + kOversampleH - 1;
  out.height = by1 - by0;
  out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  float sub_x = 0, sub_y = 0;
  stbtt_MakeGlyphBitmapSubpixelPrefilter(&face->info, out.coverage.data(), out.width, out.height, out.width,
                                         scale * kOversampleH, scale, 0, 0, kOversampleH, 1, &sub_x, &sub_y, glyph);
  constexpr float kRecip = 1.0f / kOversampleH;
  out.x0 = static_cast<float>(bx0) * kRecip + sub_x;
  out.x1 = static_cast<float>(bx0 + out.width) * kRecip + sub_x;
  out.y0 = static_cast<float>(by0) + sub_y;
  out.y1 = static_cast<float>(by0 + out.height) + sub_y;
  return out;
}

}  // namespace korvane

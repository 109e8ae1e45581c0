// Bakes the window's font set at the start-up zoom and writes the atlas in
// the form the program restores at start, so that starting the window
// rasterises no glyph. Run at build time with the three Inter faces the
// program embeds:
//   korvane_bake_start_fonts <regular> <semibold> <italic> <output>
#include <imgui.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/font_set/atlas_image.h"
#include "platform/font_set/font_set.h"

namespace {

bool read_file(const char* path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <regular> <semibold> <italic> <output>\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> faces[3];
  for (int i = 0; i < 3; ++i) {
    if (!read_file(argv[1 + i], faces[i]) || faces[i].empty()) {
      std::fprintf(stderr, "cannot read %s\n", argv[1 + i]);
      return 1;
    }
  }
  ImFontAtlas atlas;
  korvane::BakedFonts baked;
  korvane::add_font_set(atlas, korvane::kBuiltInFontZoom, {faces[0], faces[1], faces[2]}, baked);
  if (!atlas.Build()) {
    std::fprintf(stderr, "the fonts could not be baked\n");
    return 1;
  }
  korvane::paint_replacement_boxes(atlas);
  const std::vector<unsigned char> image = korvane::save_built_atlas(atlas);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (image.empty() || !out) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    std::remove(argv[4]);
    return 1;
  }
  return 0;
}

// Draws Korvane's window icon (256 × 256 unless a size is given) and writes
// it as a PNG: a dark rounded tile holding a stylised waveform of rounded
// bars and a record dot. Run at build time; the 256-pixel PNG is embedded
// into the program, the others are installed for the desktop.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kSub = 4;  // supersamples per axis

struct Rgba {
  float r, g, b, a;
};

// Signed distance to a rounded box centred at (cx, cy) with half sizes hx, hy.
float rounded_box(float x, float y, float cx, float cy, float hx, float hy, float radius) {
  float qx = std::fabs(x - cx) - (hx - radius);
  float qy = std::fabs(y - cy) - (hy - radius);
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Paints `top` over `under` (straight alpha).
Rgba over(Rgba under, Rgba top) {
  float a = top.a + under.a * (1.0f - top.a);
  if (a <= 0.0f) return {0, 0, 0, 0};
  auto ch = [&](float t, float u) { return (t * top.a + u * under.a * (1.0f - top.a)) / a; };
  return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), a};
}

Rgba shade(float x, float y) {
  Rgba px{0, 0, 0, 0};
  // Tile with a soft vertical gradient.
  if (rounded_box(x, y, 128, 128, 120, 120, 52) <= 0.0f) {
    float t = y / kSize;
    px = over(px, mix(Rgba{0.20f, 0.23f, 0.30f, 1}, Rgba{0.09f, 0.10f, 0.14f, 1}, t));
  }
  // Waveform: eleven bars under a two-humped envelope, teal to amber.
  constexpr int kBars = 11;
  constexpr std::array<float, kBars> kHeights = {0.18f, 0.42f, 0.70f, 0.95f, 0.62f, 0.34f,
                                                 0.58f, 0.86f, 0.66f, 0.38f, 0.16f};
  for (int i = 0; i < kBars; ++i) {
    float cx = 48.0f + i * 16.0f;
    float hy = 8.0f + kHeights[i] * 70.0f;
    if (rounded_box(x, y, cx, 136, 5.0f, hy, 5.0f) <= 0.0f) {
      float t = static_cast<float>(i) / (kBars - 1);
      px = over(px, mix(Rgba{0.18f, 0.80f, 0.78f, 1}, Rgba{1.00f, 0.66f, 0.22f, 1}, t));
    }
  }
  // Record dot.
  if (std::hypot(x - 200.0f, y - 56.0f) <= 14.0f) px = over(px, Rgba{0.93f, 0.27f, 0.30f, 1});
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  // The window embeds the 256-pixel drawing; installing adds smaller ones
  // for the desktop's icon theme, drawn from the same shapes.
  const int size = argc == 3 ? std::atoi(argv[2]) : kSize;
  if ((argc != 2 && argc != 3) || size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make_window_icon OUT.png [SIZE]\n");
    return 2;
  }
  const float scale = static_cast<float>(kSize) / static_cast<float>(size);
  std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Average premultiplied samples, then straighten.
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          Rgba s = shade((x + (sx + 0.5f) / kSub) * scale, (y + (sy + 0.5f) / kSub) * scale);
          r += s.r * s.a, g += s.g * s.a, b += s.b * s.a, a += s.a;
        }
      auto* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
      p[0] = byte(a > 0 ? r / a : 0);
      p[1] = byte(a > 0 ? g / a : 0);
      p[2] = byte(a > 0 ? b / a : 0);
      p[3] = byte(a / (kSub * kSub));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[1], 0, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_window_icon: %s\n", image.message);
    return 1;
  }
  return 0;
}

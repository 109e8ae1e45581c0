/*
 * Decodes PNG bytes into 8-bit RGBA using libpng's simplified API, refusing empty images or ones
 * wider or taller than 4096. The window icon is the embedded PNG decoded this way, or an empty
 * image on failure.
 */
#include "platform/window_icon.h"

#include <png.h>

#include "platform/embedded.h"

namespace korvane {

std::optional<RgbaImage> decode_png_rgba(std::span<const unsigned char> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // The format is set after the header is read, so PNG_IMAGE_SIZE counts 4 bytes per pixel; for
  // example, 32×32 gives 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  // Refuse absurd sizes before allocating.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng derive rows packed one after another from width and format.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

RgbaImage window_icon() {
  auto img = decode_png_rgba(embedded_window_icon_png());
  return img ? std::move(*img) : RgbaImage{};
}

}  // namespace korvane

#include "io/png_export.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

#include "io/atomic_file.h"

namespace korvane {

namespace {

using Rgb = std::array<uint8_t, 3>;

struct Theme {
  Rgb background, centre_line, bar;
};

constexpr Theme kLight{{246, 247, 249}, {210, 214, 222}, {93, 102, 122}};
constexpr Theme kDark{{27, 31, 39}, {60, 66, 80}, {152, 161, 181}};

constexpr uint64_t kW = kDisplayPngWidth;
constexpr uint64_t kH = kDisplayPngHeight;

void put(std::vector<uint8_t>& image, uint64_t row, uint64_t col, const Rgb& c) {
  std::memcpy(&image[3 * (kW * row + col)], c.data(), 3);
}

// Smallest and largest sample of [s0, s1), NaN skipped: a comparison with NaN
// is false, so it never replaces the running value. Eight lanes let the
// compiler use vector min and max.
void column_range(const float* x, uint64_t s0, uint64_t s1, float& lo, float& hi) {
  uint64_t i = s0;
  if (s1 - s0 >= 8) {
    float l[8], h[8];
    for (int k = 0; k < 8; ++k) l[k] = lo, h[k] = hi;
    for (; i + 8 <= s1; i += 8)
      for (int k = 0; k < 8; ++k) {
        float v = x[i + k];
        l[k] = v < l[k] ? v : l[k];
        h[k] = v > h[k] ? v : h[k];
      }
    for (int k = 0; k < 8; ++k) lo = l[k] < lo ? l[k] : lo, hi = h[k] > hi ? h[k] : hi;
  }
  for (; i < s1; ++i) {
    float v = x[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
}

// Row of value v in a lane centred on row y with amplitude a, truncated
// toward zero; negative and NaN give 0.
uint64_t value_row(uint64_t y, float v, float a) {
  float row = static_cast<float>(y) - std::clamp(v, -1.0f, 1.0f) * a;
  return row > 0.0f ? static_cast<uint64_t>(row) : 0;
}

uint64_t first_sample(uint64_t start, uint64_t span, uint64_t c) {
  // 128 bits: span x column must not wrap for a huge range.
  return start + static_cast<uint64_t>(static_cast<unsigned __int128>(span) * c / kW);
}

}  // namespace

std::vector<uint8_t> render_display_image(const ChannelBuffers& channels, uint64_t start, uint64_t end, bool dark) {
  const Theme& theme = dark ? kDark : kLight;
  std::vector<uint8_t> image(3 * kW * kH);
  for (uint64_t p = 0; p < kW * kH; ++p) std::memcpy(&image[3 * p], theme.background.data(), 3);
  if (channels.empty()) {
    for (uint64_t c = 0; c < kW; ++c) put(image, kH / 2, c, theme.centre_line);
    return image;
  }
  const uint64_t lanes = channels.size();
  const uint64_t d = lanes > kH ? 0 : kH / lanes;
  const float amplitude = 0.5f * static_cast<float>(d) - 2.0f;
  const uint64_t span = end > start ? end - start : 1;
  const uint64_t length = channels[0].size();
  for (uint64_t lane = 0; lane < lanes; ++lane) {
    const std::vector<float>& ch = channels[lane];
    // Readers never index past a channel's own length.
    const uint64_t limit = std::min<uint64_t>(length, ch.size());
    const uint64_t y = lane * d + d / 2;
    for (uint64_t c = 0; c < kW; ++c) {
      put(image, y, c, theme.centre_line);
      const uint64_t s0 = first_sample(start, span, c);
      const uint64_t next = first_sample(start, span, c + 1);
      const uint64_t s1 = std::min(std::max(next, s0 == UINT64_MAX ? s0 : s0 + 1), limit);
      if (s0 >= s1) continue;
      float lo = 1.0f, hi = -1.0f;
      column_range(ch.data(), s0, s1, lo, hi);
      const uint64_t top = std::min<uint64_t>(value_row(y, hi, amplitude), kH - 1);
      const uint64_t bottom = value_row(y, lo, amplitude);
      if (bottom < top) continue;
      for (uint64_t r = top; r <= std::min<uint64_t>(bottom, kH - 1); ++r) put(image, r, c, theme.bar);
    }
  }
  return image;
}

namespace {

// The encoder's output goes through an 8 KiB buffer into the file.
struct PngSink {
  AtomicFile file;
  std::vector<uint8_t> buffer;
  std::optional<std::string> error;

  bool flush() {
    if (buffer.empty()) return true;
    error = file.write(buffer.data(), buffer.size());
    buffer.clear();
    return !error;
  }
};

constexpr size_t kSinkBuffer = 8192;

void sink_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  while (size > 0) {
    size_t n = std::min(size, kSinkBuffer - sink->buffer.size());
    sink->buffer.insert(sink->buffer.end(), data, data + n);
    data += n;
    size -= n;
    if (sink->buffer.size() == kSinkBuffer && !sink->flush()) png_error(png, sink->error->c_str());
  }
}

void sink_flush(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->flush()) png_error(png, sink->error->c_str());
}

void encoder_error(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text->empty()) *text = message;
  png_longjmp(png, 1);
}

// libpng's warnings (an ancillary chunk it would rather not write, say) do
// not stop the image; only its errors reach the caller, through the text above.
void encoder_warning(png_structp, png_const_charp) {}

// Runs the encoder. Nothing with a destructor lives in this frame, so the
// encoder's long jump on an error skips no cleanup.
bool encode_png(PngSink* sink, const uint8_t* pixels, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, encoder_error, encoder_warning);
  if (!png) {
    *error = "The PNG encoder could not be created";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error->empty()) *error = "The PNG encoder could not be created";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, sink_write, sink_flush);
  png_set_IHDR(png, info, kDisplayPngWidth, kDisplayPngHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t r = 0; r < kDisplayPngHeight; ++r) png_write_row(png, pixels + 3 * kW * r);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> export_display_png(const ChannelBuffers& channels, uint64_t start, uint64_t end,
                                              const std::string& path, bool dark) {
  std::vector<uint8_t> image = render_display_image(channels, start, end, dark);
  PngSink sink;
  if (auto err = sink.file.open(path)) return err;
  sink.buffer.reserve(kSinkBuffer);
  std::string error;
  if (!encode_png(&sink, image.data(), &error)) return sink.error ? *sink.error : error;
  if (!sink.flush()) return sink.error;
  return sink.file.commit();
}

}  // namespace korvane

/*
 * Tests PNG export of the waveform display. Each picture is written with export_display_png, read
 * back through libpng's simplified API and checked pixel by pixel against the light or dark
 * palette. The fixture keeps one TempDir per test, and its helpers decode the file, list its chunk
 * types and find the rows painted in a bar colour within one column. The cases cover the file
 * layout, lane centres and limits for several channel counts, how columns map to samples, empty,
 * reversed, NaN and huge ranges, and a failed write that must leave the earlier file unchanged.
 */
#include "io/png_export.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "io/atomic_file.h"
#include "io/io_test_support.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using test::read_bytes;
using test::TempDir;
using Rgb = std::array<uint8_t, 3>;

constexpr Rgb kBackground{246, 247, 249}, kLine{210, 214, 222}, kBar{93, 102, 122};
constexpr Rgb kDarkBackground{27, 31, 39}, kDarkBar{152, 161, 181};

// The file decoded by libpng into RGB bytes.
struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(uint32_t row, uint32_t col) const {
    // Rows are packed with 3 bytes a pixel and no padding, which is what decode's stride of 0 in
    // PNG_FORMAT_RGB gives; size_t{width} widens before the multiply.
    const uint8_t* p = &rgb[3 * (size_t{width} * row + col)];
    return {p[0], p[1], p[2]};
  }
};

Decoded decode(const std::string& path) {
  png_image image;
  // The simplified API requires a zeroed png_image with its version set before begin_read.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Decoded out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << image.message;
    return out;
  }
  // Setting the format after begin_read makes libpng convert whatever the file holds into 8-bit
  // RGB.
  image.format = PNG_FORMAT_RGB;
  out.width = image.width;
  out.height = image.height;
  // PNG_IMAGE_SIZE uses the format just set, so the buffer holds 3 bytes for each pixel.
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) ADD_FAILURE() << image.message;
  return out;
}

// Names of the file's chunks, in order, after the signature.
std::vector<std::string> chunk_types(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> types;
  // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so each step
  // is 12 + len; e.g. IHDR with length 13 moves from 8 to 33. The loop stops once a chunk's fixed
  // 12 bytes no longer fit.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    // Widening the first byte to uint32_t keeps the 24-bit shift out of signed int.
    uint32_t len = uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    types.emplace_back(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8);
    at += 12 + size_t{len};
  }
  return types;
}

class PngExport : public ::testing::Test {
 protected:
  Decoded export_and_decode(const ChannelBuffers& ch, uint64_t start, uint64_t end, bool dark = false) {
    std::string path = dir_.file("waveform.png");
    auto err = export_display_png(ch, start, end, path, dark);
    // gtest evaluates the streamed message only when the check fails, so *err is read only when
    // err holds text.
    EXPECT_FALSE(err) << *err;
    return decode(path);
  }
  // The rows painted in the bar colour in column c.
  static std::vector<uint32_t> bar_rows(const Decoded& d, uint32_t c, Rgb bar = kBar) {
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < d.height; ++r)
      if (d.at(r, c) == bar) rows.push_back(r);
    return rows;
  }
  TempDir dir_;
};

TEST_F(PngExport, FileHoldsOnlyHeaderDataAndEnd) {
  std::string path = dir_.file("waveform.png");
  ASSERT_FALSE(export_display_png({{0.5f, -0.5f}}, 0, 2, path, false));
  std::vector<uint8_t> bytes = read_bytes(path);
  // 33 bytes is the 8-byte signature plus the 25-byte IHDR chunk.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(png_sig_cmp(bytes.data(), 0, 8), 0);
  std::vector<std::string> types = chunk_types(bytes);
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
  // IHDR: 1600 x 600, depth 8, colour type 2, methods 0.
  const std::vector<uint8_t> ihdr(bytes.begin() + 16, bytes.begin() + 29);
  // Bytes 16 to 28 are IHDR's data, found after the signature (8), length (4) and type (4); 0x0640
  // is 1600 and 0x0258 is 600.
  EXPECT_EQ(ihdr, (std::vector<uint8_t>{0, 0, 6, 0x40, 0, 0, 2, 0x58, 8, 2, 0, 0, 0}));
  EXPECT_EQ(dir_.list(), std::vector<std::string>{"waveform.png"});  // no temporary file left behind
}

TEST_F(PngExport, MonoLaneRows) {
  // Samples 1.0, -1.0, 0.5 and 0 over a range of 4: 400 columns each.
  Decoded d = export_and_decode({{1.0f, -1.0f, 0.5f, 0.0f}}, 0, 4);
  // By these expectations one lane centres on row 300 with limits 298 rows away: 1.0 lands on row
  // 2, -1.0 on row 598, and 0.5 on 300 - 149 = 151.
  ASSERT_EQ(d.width, 1600u);
  ASSERT_EQ(d.height, 600u);
  // A column holding one sample paints the single row at its value, not a bar from the centre, so
  // row 300 of column 0 keeps the line colour.
  EXPECT_EQ(bar_rows(d, 0), (std::vector<uint32_t>{2}));
  EXPECT_EQ(bar_rows(d, 400), (std::vector<uint32_t>{598}));
  EXPECT_EQ(bar_rows(d, 800), (std::vector<uint32_t>{151}));
  EXPECT_EQ(bar_rows(d, 1200), (std::vector<uint32_t>{300}));
  EXPECT_EQ(d.at(300, 0), kLine);
  EXPECT_EQ(d.at(0, 0), kBackground);
}

TEST_F(PngExport, LaneCentresAndLimits) {
  struct Case {
    size_t channels;
    std::vector<uint32_t> centres;
    uint32_t top_offset;  // centre row minus the top limit row
  } cases[] = {{2, {150, 450}, 148}, {3, {100, 300, 500}, 98}, {7, {42, 127, 212, 297, 382, 467, 552}, 41}};
  for (const Case& c : cases) {
    // Every channel holds 0 then 4.0 then -4.0; beyond ±1 a bar stops at its
    // lane's limit rows (seven lanes: A = 40.5, so the top truncates to 41 up).
    ChannelVectors ch(c.channels, std::vector<float>{0.0f, 4.0f, -4.0f});
    Decoded d = export_and_decode(ch, 0, 3);
    for (size_t i = 0; i < c.channels; ++i) {
      uint32_t y = c.centres[i];
      SCOPED_TRACE(testing::Message() << c.channels << " channels, lane " << i);
      EXPECT_EQ(d.at(y, 0), kBar);  // a zero column covers its centre
      // With 3 samples over 1600 columns, column 800 shows 4.0 and column 1200 shows -4.0; both
      // are clamped to one limit row, so the centre keeps the line colour.
      EXPECT_EQ(d.at(y, 800), kLine);
      EXPECT_EQ(d.at(y - c.top_offset, 800), kBar);
      EXPECT_EQ(d.at(y - c.top_offset - 1, 800), kBackground);
      EXPECT_EQ(d.at(y - c.top_offset + 1, 800), kBackground);
      EXPECT_EQ(bar_rows(d, 1200).size(), c.channels);  // one pixel a lane at the bottom limit
    }
    if (c.channels == 7) {
      // Seven lanes of 85 rows end at row 594, so rows 595 to 599 stay background.
      for (uint32_t r = 595; r < 600; ++r) EXPECT_EQ(d.at(r, 10), kBackground);
    }
  }
}

TEST_F(PngExport, ColumnsCoverTheirSamples) {
  std::vector<float> ramp(16000);
  // Each column covers 16000 / 1600 = 10 samples, nine zeros and a -1, so it spans from the centre
  // row down to the bottom limit.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (i % 10 == 9) ? -1.0f : 0.0f;
  Decoded d = export_and_decode({ramp}, 0, 16000);  // 10 samples a column, the last one -1
  for (uint32_t c : {0u, 777u, 1599u}) EXPECT_EQ(bar_rows(d, c).size(), 299u);  // rows 300 to 598

  std::vector<float> steps(800);
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = i % 2 ? 0.5f : 0.0f;
  // 800 samples over 1600 columns: columns 2 and 3 show sample 1 (0.5, row 151), and columns 4 and
  // 5 show sample 2 (0, row 300).
  Decoded two = export_and_decode({steps}, 0, 800);  // each sample fills two columns
  EXPECT_EQ(bar_rows(two, 2), (std::vector<uint32_t>{151}));
  EXPECT_EQ(bar_rows(two, 3), (std::vector<uint32_t>{151}));
  EXPECT_EQ(bar_rows(two, 4), (std::vector<uint32_t>{300}));
  EXPECT_EQ(bar_rows(two, 5), (std::vector<uint32_t>{300}));
}

TEST_F(PngExport, EmptyRangesShowOnlyCentreLines) {
  // The three empty cases are no channels, a start past the end of two samples, and two empty
  // channels; with two lanes the first centre is row 150.
  for (auto [ch, start, end] : {std::tuple{ChannelBuffers{}, uint64_t{0}, uint64_t{10}},
                                std::tuple{ChannelBuffers{{0.5f, 0.5f}}, uint64_t{5}, uint64_t{100}},
                                std::tuple{ChannelBuffers{{}, {}}, uint64_t{0}, uint64_t{100}}}) {
    Decoded d = export_and_decode(ch, start, end);
    uint32_t y = ch.size() == 2 ? 150 : 300;
    for (uint32_t c : {0u, 1599u}) {
      EXPECT_EQ(d.at(y, c), kLine);
      EXPECT_TRUE(bar_rows(d, c).empty());
    }
  }
}

TEST_F(PngExport, EndBeforeStartShowsTheSampleAtStart) {
  // With start 2 and end 1, every column shows sample 2 (0.5 at row 151).
  Decoded d = export_and_decode({{0.0f, 0.0f, 0.5f}}, 2, 1);
  for (uint32_t c : {0u, 800u, 1599u}) EXPECT_EQ(bar_rows(d, c), (std::vector<uint32_t>{151}));
}

TEST_F(PngExport, NanSamplesAreSkipped) {
  const float nan = std::nanf("");
  Decoded d = export_and_decode({{nan, nan, 0.5f, nan}}, 0, 2);  // columns 0-799 all NaN
  EXPECT_TRUE(bar_rows(d, 0).empty());
  EXPECT_EQ(d.at(300, 0), kLine);
  // Over a range of 4, column 400 falls in sample 1 (0.5), which paints row 151.
  Decoded mixed = export_and_decode({{nan, 0.5f, nan, -0.5f}}, 0, 4);
  EXPECT_EQ(bar_rows(mixed, 400), (std::vector<uint32_t>{151}));
}

TEST_F(PngExport, ManyChannelsFollowTheSameFormulas) {
  ChannelVectors ch(601, std::vector<float>{0.0f});
  Decoded d = export_and_decode(ch, 0, 1);  // lane height 0: every centre row is 0
  // All 601 zero samples land on row 0, so only row 0 is bar and row 1 stays background.
  EXPECT_EQ(d.at(0, 0), kBar);
  EXPECT_EQ(d.at(1, 0), kBackground);
}

TEST_F(PngExport, DarkSilence) {
  Decoded d = export_and_decode({std::vector<float>(100, 0.0f)}, 0, 100, true);
  EXPECT_EQ(d.at(0, 0), kDarkBackground);
  // The dark palette paints silence on the centre row in its own bar colour.
  for (uint32_t c : {0u, 1599u}) EXPECT_EQ(bar_rows(d, c, kDarkBar), (std::vector<uint32_t>{300}));
}

TEST_F(PngExport, HugeRangeDoesNotWrap) {
  // span x column passes 2^64 here; the first sample stays in column 0.
  std::vector<uint8_t> img = render_display_image({{1.0f}}, 0, UINT64_MAX, false);
  // render_display_image returns packed RGB rows of 1600 pixels, so 3 * (1600 * 2 + c) is the red
  // byte of row 2, column c; row 2 is where 1.0 lands.
  EXPECT_EQ(img[3 * (1600 * 2 + 0)], kBar[0]);
  EXPECT_EQ(img[3 * (1600 * 2 + 1)], kBackground[0]);
}

TEST_F(PngExport, FailedExportKeepsTheOldFile) {
  std::string path = dir_.file("waveform.png");
  // Old content is written first so the checks below can prove that failed exports left it alone.
  test::write_bytes(path, {'o', 'l', 'd'});
  auto err = export_display_png({{0.0f}}, 0, 1, dir_.file("missing/waveform.png"), false);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, system_error_text(ENOENT));
  // A path that goes inside a regular file fails with ENOTDIR before anything is written.
  err = export_display_png({{0.0f}}, 0, 1, path + "/inside.png", false);
  EXPECT_EQ(err, system_error_text(ENOTDIR));

  // Over the old file itself, failing halfway: files may grow to 64 bytes
  // only, so the picture's writes fail (root too is held to the limit).
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  // By default SIGXFSZ kills the process when a write passes RLIMIT_FSIZE; ignoring it makes the
  // write fail with EFBIG instead.
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit is lowered, so the old limit can be set back.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  err = export_display_png({std::vector<float>(1000, 0.5f)}, 0, 1000, path, false);
  // The limit and signal action are restored before the checks, so later writes in the test binary
  // are not capped.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(err, system_error_text(EFBIG));
  EXPECT_EQ(read_bytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir_.list(), std::vector<std::string>{"waveform.png"}) << "a temporary file was left";
}

}  // namespace
}  // namespace korvane

// A WAV file opened and saved in its own format without an edit keeps every
// sample: the window reads integer samples with one scale and writes them
// with the same one, the highest value saturating.
#include <gtest/gtest.h>

#include <cstring>

#include "command_fixture.h"
#include "io/wav_format.h"
#include "io/io_test_support.h"

namespace korvane {
namespace {

using K = CommandKind;
using WavRoundTrip = CommandTest;

// A mono integer WAV of `values` (little-endian, bits / 8 bytes each) and
// its data chunk.
struct IntWav {
  std::vector<uint8_t> data;
  std::vector<uint8_t> file;
};

IntWav int_wav(const std::vector<int32_t>& values, uint16_t bits) {
  IntWav w;
  const size_t bytes = bits / 8u;
  for (int32_t v : values)
    for (size_t b = 0; b < bytes; ++b) w.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  const WavFormat format{1, 44'100, bits, false};
  w.file = wav_header(format, static_cast<uint32_t>(w.data.size()));
  w.file.insert(w.file.end(), w.data.begin(), w.data.end());
  return w;
}

// The data chunk of a WAV file written by the window.
std::vector<uint8_t> data_chunk(const std::vector<uint8_t>& file) {
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t size = 0;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (std::memcmp(file.data() + at, "data", 4) == 0)
      return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(at + 8),
                                  file.begin() + static_cast<ptrdiff_t>(std::min<size_t>(at + 8 + size, file.size())));
    at += 8 + size + (size & 1);
  }
  return {};
}

std::vector<int32_t> every_16_bit_value() {
  std::vector<int32_t> v;
  for (int32_t x = -32768; x <= 32767; ++x) v.push_back(x);
  return v;
}

TEST_F(WavRoundTrip, OpenAndSaveKeepEverySample) {
  std::vector<int32_t> dense_24;
  for (int32_t x : every_16_bit_value()) dense_24.push_back(x * 256);  // the 16-bit values at 24 bits
  for (int32_t x = -8388608; x <= 8388607; x += 97) dense_24.push_back(x);
  for (int32_t x : {-8388608, -8388607, -8388606, -1, 0, 1, 8388605, 8388606, 8388607}) dense_24.push_back(x);
  const struct {
    const char* name;
    uint16_t bits;
    std::vector<int32_t> values;
    K save;
  } cases[] = {
      {"every16.wav", 16, every_16_bit_value(), K::SaveSampleAs},
      {"dense24.wav", 24, dense_24, K::SaveSampleAs24Bit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IntWav original = int_wav(c.values, c.bits);
    const std::string path = dir.file(c.name);
    test::write_bytes(path, original.file);
    run(Command::open_file(path));
    ASSERT_EQ(app.doc->length(), c.values.size()) << app.status_text;

    const std::string saved = dir.file(std::string("saved-") + c.name);
    gui.dialogs.answers.push_back(saved);
    run(c.save);
    const std::vector<uint8_t> written = data_chunk(test::read_bytes(saved));
    ASSERT_EQ(written.size(), original.data.size());
    size_t differing = 0;
    for (size_t i = 0; i < written.size(); ++i) differing += written[i] != original.data[i];
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
}  // namespace korvane

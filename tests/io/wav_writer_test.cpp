/*
 * Checks the WAV writer against exact header bytes and against the reader in io/wav_reader.h. Each
 * case writes float channel buffers to a file in a fresh temporary folder, reads the bytes back
 * and decodes little-endian header fields at their fixed offsets. The plain 44-byte header is used
 * for mono or stereo 16-bit integer samples, and a 68-byte extensible header is used otherwise.
 * Further cases cover sample conversion, size limits checked before writing, refused formats, and
 * failed writes that leave the earlier file and no temporary file behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

#include "io/io_test_support.h"
#include "io/wav_format.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"

namespace korvane {
namespace {

using test::read_bytes;
using test::TempDir;

// Reads a little-endian 32-bit field. The top byte is widened to uint32_t first, so shifting a
// byte of 0x80 or more left by 24 cannot overflow int.
uint32_t u32_at(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t u16_at(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Writes ch to out.wav in a fresh temporary folder and returns the file's bytes. The error text is
// streamed only on failure, which is the only case where it is present.
std::vector<uint8_t> write_and_read(const ChannelBuffers& ch, uint16_t bits, bool is_float, uint32_t rate = 44100) {
  TempDir dir;
  std::string path = dir.file("out.wav");
  auto err = write_wav(path, rate, ch, bits, is_float);
  EXPECT_FALSE(err) << *err;
  return read_bytes(path);
}

TEST(WriteWav, PlainHeaderGoldenBytes) {
  // Two mono 16-bit samples give 4 data bytes. The RIFF size is therefore 36 + 4 = 40, and the
  // byte rate is 48000 × 2 = 96000.
  std::vector<uint8_t> bytes = write_and_read({{1.0f, -1.0f}}, 16, false, 48000);
  const std::vector<uint8_t> expected = {
      'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',  //
      16, 0, 0, 0, 1, 0, 1, 0,                                                  // fmt size, PCM, mono
      0x80, 0xBB, 0, 0, 0x00, 0x77, 1, 0,                                       // 48000 Hz, 96000 B/s
      2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0,                              // align, bits, data size
      0xFF, 0x7F, 0x00, 0x80};                                                  // 32767, -32768
  EXPECT_EQ(bytes, expected);
}

TEST(WriteWav, ExtensibleHeaderGoldenBytes) {
  // One stereo 32-bit float frame gives 8 data bytes. That makes the RIFF size 60 + 8 = 68, the
  // byte rate 44100 × 8 = 352800, and the channel mask has its two lowest bits set.
  std::vector<uint8_t> bytes = write_and_read({{0.0f}, {0.0f}}, 32, true, 44100);
  const std::vector<uint8_t> expected = {
      'R', 'I', 'F', 'F', 68, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',  //
      40, 0, 0, 0, 0xFE, 0xFF, 2, 0,                                            // fmt size 40, EXTENSIBLE, stereo
      0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0,                                    // 44100 Hz, 352800 B/s
      8, 0, 32, 0, 22, 0, 32, 0,                                                // align, container, ext size, valid
      3, 0, 0, 0,                                                               // channel mask
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,  // float
      'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
}

// One expected header. header is the byte count before the samples, 44 or 68; mask and float_guid
// are checked only in the extensible form.
struct HeaderCase {
  std::size_t channels;
  uint16_t bits;
  bool is_float;
  std::size_t header;
  uint16_t block_align, container_bits, valid_bits;
  uint32_t mask;
  bool float_guid;
};

TEST(WriteWav, HeaderFormByChannelsAndBits) {
  // The rows show the rule: more than two channels or more than 16 bits selects the extensible
  // header. The mask sets one bit per channel, so 6 channels give 63, while 20 channels stop at 18
  // bits.
  const HeaderCase cases[] = {
      {1, 16, false, 44, 2, 16, 16, 0, false},  {2, 16, false, 44, 4, 16, 16, 0, false},
      {3, 16, false, 68, 6, 16, 16, 7, false},  {2, 24, false, 68, 6, 24, 24, 3, false},
      {1, 24, false, 68, 3, 24, 24, 1, false},  {2, 32, true, 68, 8, 32, 32, 3, true},
      {6, 24, false, 68, 18, 24, 24, 63, false}, {20, 16, false, 68, 40, 16, 16, (1u << 18) - 1, false},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    std::vector<uint8_t> b = write_and_read(ChannelBuffers(c.channels, std::vector<float>(5, 0.25f)), c.bits, c.is_float);
    // Each case has five frames, so for example 5 stereo 24-bit frames give 5 × 6 = 30 data bytes.
    uint32_t data = static_cast<uint32_t>(5 * c.block_align);
    ASSERT_EQ(b.size(), c.header + data);
    // The RIFF size counts every byte after its own 8-byte chunk head.
    EXPECT_EQ(u32_at(b, 4), data + c.header - 8);
    EXPECT_EQ(u16_at(b, 22), c.channels);
    EXPECT_EQ(u32_at(b, 28), 44100u * c.block_align);
    EXPECT_EQ(u16_at(b, 32), c.block_align);
    EXPECT_EQ(u16_at(b, 34), c.container_bits);
    EXPECT_EQ(u32_at(b, c.header - 4), data);
    if (c.header == 44) {
      EXPECT_EQ(u32_at(b, 16), 16u);
      EXPECT_EQ(u16_at(b, 20), 1);
    } else {
      EXPECT_EQ(u32_at(b, 16), 40u);
      EXPECT_EQ(u16_at(b, 20), 0xFFFE);
      EXPECT_EQ(u16_at(b, 36), 22);
      EXPECT_EQ(u16_at(b, 38), c.valid_bits);
      EXPECT_EQ(u32_at(b, 40), c.mask);
      // Only the first byte of the subformat tells float from integer. The other 15 are compared
      // with the integer subtype's, so both subtypes must share them.
      EXPECT_EQ(b[44], c.float_guid ? 3 : 1);
      EXPECT_EQ(0, std::memcmp(b.data() + 45, kWavSubtypePcm.data() + 1, 15));
    }
  }
}

// The expected values imply a scale of 32768 for 16 bits and 8388608 for 24, rounded to nearest.
// For example, 1/65534 × 32768 ≈ 0.50002 becomes 1, and at 24 bits ≈ 128.002 becomes 128. NaN
// gives 0, and input past ±1 clamps to the ends.
TEST(WriteWav, IntegerSampleConversion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x;
    int32_t v16, v24;
  } cases[] = {
      // −1.0 reaches the format's lowest value: the scale is the reader's,
      // and only the top saturates.
      {1.0f, 32767, 8388607},   {-1.0f, -32768, -8388608}, {0.5f, 16384, 4194304}, {-0.5f, -16384, -4194304},
      {1.5f, 32767, 8388607},   {-7.0f, -32768, -8388608}, {nan, 0, 0},             {0.0f, 0, 0},
      {1.0f / 65534, 1, 128},   {-1.0f / 65534, -1, -128},  {32767.0f / 32768, 32767, 8388352},
      {-32768.0f / 32768, -32768, -8388608}, {8388607.0f / 8388608, 32767, 8388607},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(wav_int_sample(c.x, wav_int_scale(16)), c.v16);
    EXPECT_EQ(wav_int_sample(c.x, wav_int_scale(24)), c.v24);
  }
}

TEST(WriteWav, TwentyFourBitMonoHasNoPadByte) {
  // Three 24-bit samples give 9 data bytes. The file ends right after them at 68 + 9 = 77, with no
  // byte padding the chunk to an even length.
  std::vector<uint8_t> b = write_and_read({{1.0f, 0.0f, -1.0f}}, 24, false);
  ASSERT_EQ(b.size(), 77u);
  EXPECT_EQ(u32_at(b, 4), 69u);
  EXPECT_EQ(u32_at(b, 64), 9u);
  const std::vector<uint8_t> data(b.begin() + 68, b.end());
  // 8388607 and −8388608, written as three little-endian bytes each.
  EXPECT_EQ(data, (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0, 0, 0, 0x00, 0x00, 0x80}));
}

// 32-bit float output takes the extensible header, so the samples start at byte 68. Finite values
// beyond ±1 are kept, infinities become ±1 and NaN becomes 0.
TEST(WriteWav, FloatSamplesPassUnchangedWhenFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {1.5f, -3.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), -0.25f};
  const float written[] = {1.5f, -3.0f, 1.0f, -1.0f, 0.0f, -0.25f};
  std::vector<uint8_t> b = write_and_read({std::vector<float>(std::begin(values), std::end(values))}, 32, true);
  ASSERT_EQ(b.size(), 68u + sizeof written);
  EXPECT_EQ(0, std::memcmp(b.data() + 68, written, sizeof written));
}

TEST(WriteWav, NoFramesGivesTheHeaderAlone) {
  // Empty channels still give a complete header with a data size of 0. The RIFF size is then 36 in
  // the plain form and 60 in the extensible one.
  std::vector<uint8_t> plain = write_and_read({{}, {}}, 16, false);
  ASSERT_EQ(plain.size(), 44u);
  EXPECT_EQ(u32_at(plain, 4), 36u);
  EXPECT_EQ(u32_at(plain, 40), 0u);
  std::vector<uint8_t> ext = write_and_read({{}}, 32, true);
  ASSERT_EQ(ext.size(), 68u);
  EXPECT_EQ(u32_at(ext, 4), 60u);
  EXPECT_EQ(u32_at(ext, 64), 0u);
}

TEST(WriteWav, FullScaleReadsBackBelowOne) {
  // The reader divides by 32768 while the writer saturates at 32767, so full scale does not
  // survive the round trip exactly.
  std::vector<uint8_t> b = write_and_read({{1.0f}}, 16, false);
  Result<WavAudio> back = read_wav_bytes(b);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->channels[0][0], 32767.0f / 32768.0f);
}

TEST(WriteWav, ShortChannelIsSilencePastItsEnd) {
  // The file holds as many frames as the longest channel. The shorter channel reads back as zeros
  // past its last sample.
  std::vector<uint8_t> b = write_and_read({{0.5f, 0.5f, 0.5f}, {0.5f}}, 16, false);
  Result<WavAudio> back = read_wav_bytes(b);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->channels[1], (std::vector<float>{0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(back->channels[0].size(), 3u);
}

TEST(WriteWav, RefusesWhatCannotBeAWavFile) {
  TempDir dir;
  const struct {
    const char* what;
    uint32_t rate;
    ChannelBuffers channels;
    uint16_t bits;
    bool is_float;
    const char* text;
  } cases[] = {
      {"no channels", 44100, {}, 16, false, "A WAV file needs at least one channel"},
      {"rate 0", 0, {{0.0f}}, 16, false, "A WAV file needs a sample rate above 0"},
      {"8-bit", 44100, {{0.0f}}, 8, false, "WAV files are written with 16 or 24-bit integer or 32-bit float samples, not 8-bit integer"},
      {"32-bit integer", 44100, {{0.0f}}, 32, false, "WAV files are written with 16 or 24-bit integer or 32-bit float samples, not 32-bit integer"},
      {"16-bit float", 44100, {{0.0f}}, 16, true, "WAV files are written with 16 or 24-bit integer or 32-bit float samples, not 16-bit float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto err = write_wav(dir.file("x.wav"), c.rate, c.channels, c.bits, c.is_float);
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, c.text);
    // A refused request creates no file at all, not even an empty one.
    EXPECT_TRUE(dir.list().empty());
  }
}

TEST(WavWriteProblem, DataPastFourGibIsRefused) {
  // RIFF size = data + 36 (plain) or + 60 (extensible) must fit 32 bits.
  const uint64_t plain_limit = (0xFFFFFFFFull - 36) / 4;  // stereo 16-bit frames
  // With 36 header bytes and 4 bytes per frame, the limit is (4294967295 − 36) / 4 = 1073741814
  // frames. That is 4294967256 data bytes, which still fit with the 36; one more frame makes the
  // RIFF size reach 2^32.
  EXPECT_FALSE(wav_write_problem({2, 44100, 16, false}, plain_limit));
  auto err = wav_write_problem({2, 44100, 16, false}, plain_limit + 1);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("too long for a WAV file"), std::string::npos) << *err;

  const uint64_t ext_limit = (0xFFFFFFFFull - 60) / 6;  // stereo 24-bit frames
  EXPECT_FALSE(wav_write_problem({2, 44100, 24, false}, ext_limit));
  EXPECT_TRUE(wav_write_problem({2, 44100, 24, false}, ext_limit + 1));
  // Sizes that would wrap around 64 bits are refused too.
  EXPECT_TRUE(wav_write_problem({6, 44100, 32, true}, std::numeric_limits<uint64_t>::max()));
}

TEST(WavWriteProblem, HeaderFieldsMustHoldTheFormat) {
  // Each field's width is checked on its own. 20000 channels fit in 16 bits, but 20000 × 4 bytes
  // of block align do not, while 16383 × 4 = 65532 still does.
  EXPECT_TRUE(wav_write_problem({70000, 44100, 16, false}, 1));          // channel count is 16 bits
  EXPECT_TRUE(wav_write_problem({20000, 44100, 32, true}, 1));           // block align is 16 bits
  EXPECT_TRUE(wav_write_problem({8, 0xFFFFFFFFu, 32, true}, 1));         // byte rate is 32 bits
  EXPECT_FALSE(wav_write_problem({16383, 1, 32, true}, 1));
}

TEST(WriteWav, ReplacesAnExistingFileWhole) {
  TempDir dir;
  std::string path = dir.file("take.wav");
  ASSERT_FALSE(write_wav(path, 44100, {std::vector<float>(1000, 0.1f)}, 16, false));
  ASSERT_FALSE(write_wav(path, 22050, {{0.5f}}, 16, false));
  // The second file holds a single 16-bit sample, 44 + 2 bytes. Nothing of the first file's 2000
  // data bytes may remain.
  EXPECT_EQ(read_bytes(path).size(), 46u);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"take.wav"});
}

// Lets writes past a size fail with EFBIG for the lifetime of the object.
class FileSizeLimit {
 public:
  // Ignores SIGXFSZ, so a write past the soft file-size limit fails with EFBIG instead of ending
  // the process. The old limit and handler are kept so they can be put back.
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit is lifted before the handler returns, so a write in between cannot end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  // The soft and hard file-size limits as they stood before the constructor.
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST(WriteWav, FailedWriteKeepsTheOldFileAndIsReported) {
  TempDir dir;
  std::string path = dir.file("song.wav");
  ASSERT_FALSE(write_wav(path, 44100, {{0.25f, 0.5f}}, 16, false));
  const std::vector<uint8_t> before = read_bytes(path);
  std::optional<std::string> err;
  {
    // 200000 samples of 2 bytes each need 400000 bytes, far past the 100000-byte limit. The limit
    // and the ignored signal both end with this block, before the checks below.
    FileSizeLimit limit(100000);
    err = write_wav(path, 44100, {std::vector<float>(200000, 0.5f)}, 16, false);
  }
  ASSERT_TRUE(err);
  // The reported text is the system's own message for the failing errno.
  EXPECT_EQ(*err, std::strerror(EFBIG));
  // The earlier file must keep its exact bytes, so the new content cannot have been written into
  // it in place.
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"song.wav"});  // no temporary file left behind
}

TEST(WriteWav, MissingFolderGivesTheSystemText) {
  TempDir dir;
  // The parent folders are not created, so opening the file fails with ENOENT.
  auto err = write_wav(dir.file("no/such/folder.wav"), 44100, {{0.0f}}, 16, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, std::strerror(ENOENT));
}

}  // namespace
}  // namespace korvane

/*
 * Tests the WAV decoder on RIFF images built byte by byte here, so each case can set the exact fmt
 * fields, chunk order and chunk lengths it needs. put16 and put32 write little-endian, chunk
 * frames a body under a tag and a length that may differ from the body, Fmt makes the fmt body,
 * extensible_extra adds the extension, and riff and wav wrap chunks into a file image. The
 * read_wav_bytes tests pin sample values per form, interleaving, empty data, chunk walking and the
 * exact text of every refusal. The read_wav_file tests write files with write_wav, read them back
 * from disk, and check truncated and missing files.
 */
#include <gtest/gtest.h>

// Cases name only the fmt fields that differ from a plain 16-bit mono file.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstring>
#include <string>

#include "io/io_test_support.h"
#include "io/wav_format.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF stores every number.
void put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
// Copies exactly the four characters of the tag, without the terminating null.
void put_tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// The length is written as given and never checked against the body, so a case can claim a chunk
// longer than the bytes that follow it.
Bytes chunk(const char* id, const Bytes& body, uint32_t len) {
  Bytes b;
  put_tag(b, id);
  put32(b, len);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// The honest form: the length is the body's own size.
Bytes chunk(const char* id, const Bytes& body) { return chunk(id, body, static_cast<uint32_t>(body.size())); }

// The 16 common bytes of a fmt chunk; byte rate and block align follow from
// the others unless given.
struct Fmt {
  // 1 is the PCM tag; cases set 3 for IEEE float and 0xFFFE for the extensible form.
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  // -1 means derive the value; signed, wider types keep that marker apart from every real uint16
  // or uint32 value.
  int block_align = -1;
  int64_t byte_rate = -1;
  Bytes extra;  // what follows the common part

  Bytes body() const {
    // Bytes per sample are rounded up and multiplied by the channels: 24 bits in stereo gives 2 *
    // 3 = 6, and 12 bits gives (12 + 7) / 8 = 2 bytes per channel.
    uint16_t align = block_align >= 0 ? uint16_t(block_align) : uint16_t(channels * ((bits + 7) / 8));
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    // The derived byte rate is align * rate in 32 bits, for example 2 * 8000 = 16000 for the plain
    // 16-bit mono case.
    put32(b, byte_rate >= 0 ? uint32_t(byte_rate) : uint32_t(align * rate));
    put16(b, align);
    put16(b, bits);
    // The fmt size becomes 16 plus the extra bytes: {0, 0} gives an 18-byte fmt with an extension
    // size of 0, and an extensible extension gives 40.
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
  }
};

// The 24 extension bytes: extension size, valid bits, channel mask, then the 16-byte sub-format
// GUID. ext_size lets a case write a size that disagrees with the 22 bytes really present.
Bytes extensible_extra(uint16_t valid_bits, const std::array<uint8_t, 16>& guid, uint16_t ext_size = 22) {
  Bytes b;
  put16(b, ext_size);
  put16(b, valid_bits);
  // Channel mask 3 is written even for mono files, and those cases still load, so the reader is
  // expected not to check the mask against the channel count.
  put32(b, 3);
  b.insert(b.end(), guid.begin(), guid.end());
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes b;
  put_tag(b, "RIFF");
  put32(b, 1234);  // a wrong RIFF size is ignored
  put_tag(b, "WAVE");
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Only fmt then data, with no pad byte, which is enough for the even data lengths most cases use.
Bytes wav(const Fmt& fmt, const Bytes& data) { return riff({chunk("fmt ", fmt.body()), chunk("data", data)}); }

TEST(ReadWavBytes, SampleValuesByForm) {
  const struct {
    const char* what;
    Fmt fmt;
    Bytes data;
    // Each expected value follows from the bytes: 8-bit 0 gives (0 - 128) / 128 = -1 and 255 gives
    // 127 / 128; 16-bit 0x8000 gives -1 and 0x4000 gives 0.5; 24-bit 0x400000 gives 0.5. The
    // divisors are powers of two, so exact equality holds.
    std::vector<float> expected;
  } cases[] = {
      {"8-bit", {.bits = 8}, {0, 128, 255}, {-1.0f, 0.0f, 0.9921875f}},
      {"16-bit", {.bits = 16}, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40}, {-1.0f, 32767.0f / 32768, 0.5f}},
      {"24-bit", {.bits = 24}, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF}, {-1.0f, -1.0f / 8388608}},
      {"24-bit in 4 bytes ignores the top byte",
       {.tag = 0xFFFE, .bits = 32, .extra = extensible_extra(24, kWavSubtypePcm)},
       {0x00, 0x00, 0x40, 0x7F},
       {0.5f}},
      {"32-bit integer", {.bits = 32}, {0x00, 0x00, 0x00, 0x80}, {-1.0f}},
      {"float", {.tag = 3, .bits = 32}, {0x00, 0x00, 0xC0, 0x3F}, {1.5f}},
      {"extensible float", {.tag = 0xFFFE, .bits = 32, .extra = extensible_extra(0, kWavSubtypeFloat)}, {0x00, 0x00, 0xC0, 0x3F}, {1.5f}},
      {"24-bit PCM with an 18-byte fmt", {.bits = 24, .extra = {0, 0}}, {0x00, 0x00, 0x40}, {0.5f}},
      {"24-bit PCM with a 40-byte fmt", {.bits = 24, .extra = Bytes(24, 0)}, {0x00, 0x00, 0x40}, {0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case keeps the default rate of 8000 and a single channel.
    Result<WavAudio> r = read_wav_bytes(wav(c.fmt, c.data));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->rate, 8000u);
    ASSERT_EQ(r->channels.size(), 1u);
    EXPECT_EQ(r->channels[0], c.expected);
  }
}

TEST(ReadWavBytes, SamplesAreDealtToChannelsInTurn) {
  // Six bytes over three 8-bit channels make two frames: 128, 0, 192 becomes 0, -1, 0.5 and 128,
  // 0, 64 becomes 0, -1, -0.5, one value to each channel in order.
  Result<WavAudio> r = read_wav_bytes(wav({.channels = 3, .bits = 8}, {128, 0, 192, 128, 0, 64}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->channels, (ChannelBuffers{{0.0f, 0.0f}, {-1.0f, -1.0f}, {0.5f, -0.5f}}));
}

TEST(ReadWavBytes, EmptyDataGivesEveryChannelEmpty) {
  // A zero-length data chunk still gives six channels, each with no samples.
  Result<WavAudio> r = read_wav_bytes(wav({.channels = 6}, {}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->channels, ChannelBuffers(6));
}

TEST(ReadWavBytes, RateZeroIsPassedOn) {
  // With the derived byte rate of 0 the fmt is consistent and rate 0 loads; the refusals below
  // show that rate 0 with a byte rate of 2 is refused.
  Result<WavAudio> r = read_wav_bytes(wav({.rate = 0}, {0, 0}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->rate, 0u);
}

TEST(ReadWavBytes, WalksChunksByTheirLengths) {
  Bytes data = {0x00, 0x40};
  // The four bytes of the junk chunk after data do not become samples: the only value is 0x4000,
  // read as 0.5.
  Bytes image = riff({chunk("LIST", {'a', 'b', 'c'}), {0},  // odd length, then its pad byte
                      chunk("fmt ", Fmt{.rate = 11025}.body()), chunk("fact", {1, 0, 0, 0}),
                      chunk("fmt ", Fmt{.rate = 22050}.body()),  // a later fmt replaces the first
                      chunk("data", data), chunk("junk", {1, 2, 3, 4})});
  Result<WavAudio> r = read_wav_bytes(image);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->rate, 22050u);
  EXPECT_EQ(r->channels, (ChannelBuffers{{0.5f}}));
}

TEST(ReadWavBytes, RefusalTexts) {
  // Every refusal is compared as the exact full text, so rewording a message breaks these cases.
  const std::string ill = "Ill-formed WAVE file: ";
  const std::string unsupported = "The wave format of the file is not supported.";
  const std::string short_read = "Failed to read enough bytes.";
  Bytes no_riff = wav({}, {0, 0});
  // Offset 0 holds the RIFF tag and offset 8 the WAVE tag.
  no_riff[0] = 'X';
  Bytes no_wave = wav({}, {0, 0});
  no_wave[8] = 'X';
  // This image is 12 + 24 + 8 + 4 = 48 bytes; cutting it to 30 ends it ten bytes into the 16-byte
  // fmt body, which starts at byte 20.
  const Bytes whole = wav({}, {0, 0, 0, 0});
  // The case that passes 32 bits takes 1,536,000 * 4096 = 6,291,456,000, which wraps to
  // 1,996,488,704 in 32 bits; it writes exactly that wrapped value as its byte rate, so only a
  // product computed without wrapping is refused. The last cases give a data length of 4000 over 2
  // bytes and a chunk length near 2^32; both must end as a short read.
  const struct {
    const char* what;
    Bytes image;
    std::string text;
  } cases[] = {
      {"no RIFF", no_riff, ill + "no RIFF tag found"},
      {"no WAVE", no_wave, ill + "no WAVE tag found"},
      {"data before fmt", riff({chunk("data", {0, 0}), chunk("fmt ", Fmt{}.body())}), ill + "missing fmt chunk"},
      {"fmt too short", riff({chunk("fmt ", Bytes(14, 0)), chunk("data", {})}), ill + "invalid fmt chunk size"},
      {"zero channels", wav({.channels = 0}, {}), ill + "file contains zero channels"},
      {"bits past container", wav({.bits = 24, .block_align = 2}, {}), ill + "sample bits exceeds size of sample"},
      {"container too wide for 16 bits", wav({.bits = 8, .block_align = 8192, .byte_rate = 8192 * 8000}, {}),
       ill + "sample bits exceeds size of sample"},
      {"byte rate", wav({.byte_rate = 3}, {}), ill + "inconsistent fmt chunk"},
      {"byte rate product past 32 bits", wav({.rate = 1'536'000, .block_align = 4096, .byte_rate = 1'996'488'704u}, {}),
       ill + "inconsistent fmt chunk"},
      // A rate no audio uses gives its own reason before the byte rate made
      // from it is checked.
      {"rate past the range", wav({.rate = 0x80000000u, .byte_rate = 0}, {}),
       "The sample rate of 2,147,483,648 Hz is outside 1 Hz to 1,536,000 Hz"},
      {"rate 0 with a byte rate", wav({.rate = 0, .byte_rate = 2}, {}),
       "The sample rate of 0 Hz is outside 1 Hz to 1,536,000 Hz"},
      {"12 bits", wav({.bits = 12}, {}), ill + "bits per sample is not a multiple of 8"},
      {"0 bits", wav({.bits = 0, .block_align = 2}, {}), ill + "bits per sample is 0"},
      {"32-bit PCM with extension", wav({.bits = 32, .extra = {0, 0}}, {}), ill + "bits per sample is not 8 or 16"},
      {"PCM fmt of 20 bytes", wav({.extra = {0, 0, 0, 0}}, {}), ill + "unexpected fmt chunk size"},
      {"float extension not 0", wav({.tag = 3, .bits = 32, .extra = {2, 0}}, {}), ill + "unexpected WAVEFORMATEX size"},
      {"float fmt of 20 bytes", wav({.tag = 3, .bits = 32, .extra = {0, 0, 0, 0}}, {}), ill + "unexpected fmt chunk size"},
      {"16-bit float", wav({.tag = 3, .bits = 16}, {}), ill + "bits per sample is not 32"},
      {"short extensible", wav({.tag = 0xFFFE, .extra = {22, 0}}, {}), ill + "unexpected fmt chunk size"},
      {"extensible size", wav({.tag = 0xFFFE, .extra = extensible_extra(16, kWavSubtypePcm, 20)}, {}),
       ill + "unexpected WAVEFORMATEXTENSIBLE size"},
      {"odd data length", wav({}, {0, 0, 0}), ill + "data chunk length is not a multiple of sample size"},
      {"partial frame", wav({.channels = 2}, {0, 0}), ill + "invalid data chunk length"},
      {"ADPCM tag", wav({.tag = 2, .bits = 8}, {0}), unsupported},
      {"other sub-format", wav({.tag = 0xFFFE, .extra = extensible_extra(16, {9})}, {0, 0}), unsupported},
      {"12 valid bits", wav({.tag = 0xFFFE, .extra = extensible_extra(12, kWavSubtypePcm)}, {0, 0}), unsupported},
      {"24-bit float", wav({.tag = 0xFFFE, .bits = 32, .extra = extensible_extra(24, kWavSubtypeFloat)}, {0, 0, 0, 0}), unsupported},
      {"40-bit samples", wav({.bits = 40}, {0, 0, 0, 0, 0}), "The sample has more bits than the destination type."},
      {"empty image", {}, short_read},
      {"cut in the fmt chunk", Bytes(whole.begin(), whole.begin() + 30), short_read},
      {"no data chunk", riff({chunk("fmt ", Fmt{}.body())}), short_read},
      {"data longer than the image", riff({chunk("fmt ", Fmt{}.body()), chunk("data", {0, 0}, 4000)}), short_read},
      {"chunk longer than the image", riff({chunk("fmt ", Fmt{}.body()), chunk("LIST", {}, 0xFFFFFFF0u)}), short_read},
  };
  // Every image here must be refused, whatever step of the parse rejects it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result<WavAudio> r = read_wav_bytes(c.image);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
  }
}

TEST(ReadWavFile, ReadsWhatWriteWavWrote) {
  test::TempDir dir;
  ChannelVectors audio(3, std::vector<float>(70000));  // more than one read block
  for (std::size_t i = 0; i < audio[0].size(); ++i) {
    // Values run over -1 to 1 in steps of 0.001, offset per channel, so channels swapped or
    // shifted on reading would not match.
    for (std::size_t c = 0; c < 3; ++c) audio[c][i] = static_cast<float>(int((i * 7 + c * 1001) % 2001) - 1000) / 1000.0f;
  }
  const struct {
    uint16_t bits;
    bool is_float;
    float tolerance;
  } forms[] = {{16, false, 1.0f / 32768}, {24, false, 1.0f / 8388608}, {32, true, 0.0f}};  // half a step each way
  for (const auto& f : forms) {
    SCOPED_TRACE(f.bits);
    std::string path = dir.file("x.wav");
    // The file-read result must report the bits, the float flag and the rate of 96000 that
    // write_wav was given.
    ASSERT_FALSE(write_wav(path, 96000, audio, f.bits, f.is_float));
    Result<WavFileAudio> r = read_wav_file(path);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->bits, f.bits);
    EXPECT_EQ(r->is_float, f.is_float);
    EXPECT_EQ(r->audio.rate, 96000u);
    // The file path and the in-memory path agree sample for sample.
    Result<WavAudio> bytes = read_wav_bytes(test::read_bytes(path));
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->channels, r->audio.channels);
    ASSERT_EQ(r->audio.channels.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(r->audio.channels[c].size(), audio[c].size());
      // Every 997th sample is checked, about 71 per channel, against the tolerance of its form.
      for (std::size_t i = 0; i < audio[c].size(); i += 997) EXPECT_NEAR(r->audio.channels[c][i], audio[c][i], f.tolerance);
    }
  }
}

TEST(ReadWavFile, TruncatedAndMissingFiles) {
  test::TempDir dir;
  std::string path = dir.file("cut.wav");
  // One mono channel of 1000 frames at 16 bits makes 2000 data bytes; dropping the last byte
  // leaves 1999, which must be refused as a short read.
  ASSERT_FALSE(write_wav(path, 44100, {std::vector<float>(1000, 0.5f)}, 16, false));
  Bytes bytes = test::read_bytes(path);
  bytes.resize(bytes.size() - 1);
  test::write_bytes(path, bytes);
  Result<WavFileAudio> cut = read_wav_file(path);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "Failed to read enough bytes.");
  Result<WavFileAudio> missing = read_wav_file(dir.file("nothing.wav"));
  ASSERT_FALSE(missing);
  // A missing file gives the system's text for ENOENT as the error.
  EXPECT_EQ(missing.error(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace korvane

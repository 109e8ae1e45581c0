#include "io/audio_loader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "io/audio_decoder.h"
#include "io/io_test_support.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"

namespace korvane {
namespace {

using test::Fixture;
using test::TempDir;

// A sine per channel, each channel its own pitch, from ffmpeg's generator.
std::vector<std::string> sine(int channels, double seconds) {
  std::string layout = channels == 8 ? "7.1" : channels == 6 ? "5.1" : channels == 2 ? "stereo" : "mono";
  std::string graph;
  for (int c = 0; c < channels; ++c) graph += "sin(2*PI*" + std::to_string(220 * (c + 1)) + "*t)*0.5|";
  graph.pop_back();
  return {"-f", "lavfi", "-i", "aevalsrc=" + graph + ":s=44100:c=" + layout + ":d=" + std::to_string(seconds)};
}

std::vector<std::string> args(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Every file the tests load, made by one ffmpeg run per test program.
class LoadAudioFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    test::make_fixtures(dir_->path(), fixtures());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string file(const std::string& name) { return dir_->file(name); }

  static std::vector<Fixture> fixtures() {
    return {
        // Decoded formats, one second each.
        {"six.flac", sine(6, 1), args({"-c:a", "flac"})},
        {"stereo.mp3", sine(2, 1), args({"-c:a", "libmp3lame", "-b:a", "96k"})},
        {"stereo.ogg", sine(2, 1), args({"-c:a", "libvorbis"})},
        {"pcm.mkv", sine(2, 1), args({"-c:a", "pcm_s16le"})},
        {"flac24.mka", sine(2, 1), args({"-c:a", "flac", "-sample_fmt", "s32"})},
        {"mono.webm", sine(1, 1), args({"-c:a", "libvorbis"})},
        {"ima.wav", sine(2, 1), args({"-c:a", "adpcm_ima_wav"})},
        {"ms.wav", sine(2, 1), args({"-c:a", "adpcm_ms"})},
        {"u8.mkv", sine(1, 1), args({"-c:a", "pcm_u8"})},
        {"f64.mkv", sine(2, 1), args({"-c:a", "pcm_f64le"})},
        {"eight.flac", sine(8, 0.5), args({"-c:a", "flac"})},
        {"eight_rf64.wav", sine(8, 0.5), args({"-c:a", "pcm_s24le", "-rf64", "always"})},
        // Parts joined into streams that change their format partway.
        {"part_stereo.mp3", sine(2, 2), args({"-c:a", "libmp3lame", "-b:a", "128k"})},
        {"part_mono.mp3", sine(1, 2), args({"-c:a", "libmp3lame", "-b:a", "128k"})},
        {"part_48k.mp3", sine(2, 2), args({"-c:a", "libmp3lame", "-b:a", "128k", "-ar", "48000"})},
        // Long enough that the decoder maps its room in ahead of itself.
        {"long_mono.mp3", sine(1, 30), args({"-c:a", "libmp3lame", "-b:a", "64k"})},
        // Damage, failures, empty streams.
        {"whole.mp3", sine(2, 4), args({"-c:a", "libmp3lame", "-b:a", "128k"})},
        {"whole.flac", sine(1, 2), args({"-c:a", "flac"})},
        // One-shots of 60 ms: a few frames only.
        {"hit.mp3", sine(1, 0.06), args({"-c:a", "libmp3lame", "-b:a", "128k"})},
        {"hit.ogg", sine(1, 0.06), args({"-c:a", "libvorbis"})},
        {"empty.flac", sine(1, 0), args({"-c:a", "flac"})},
        {"song.m4a", sine(1, 0.2), args({"-c:a", "aac"})},
        {"song.opus", sine(1, 0.2), args({"-c:a", "libopus"})},
        {"video.mkv", args({"-f", "lavfi", "-i", "testsrc=d=0.2"}), args({"-c:v", "ffv1"}), "v"},
        // WAV files, and WAV content under other names.
        {"six16.wav", sine(6, 0.25), args({"-c:a", "pcm_s16le"})},
        {"six24.WAV", sine(6, 0.25), args({"-c:a", "pcm_s24le", "-f", "wav"})},
        {"eight.Wave", sine(6, 0.25), args({"-c:a", "pcm_u8", "-f", "wav"})},
        {"float.wav", sine(6, 0.25), args({"-c:a", "pcm_f32le"})},
        {"six.wav.bak", sine(6, 0.25), args({"-c:a", "pcm_s16le", "-f", "wav"})},
        {".wav", sine(6, 0.25), args({"-c:a", "pcm_s16le", "-f", "wav"})},
    };
  }
  static TempDir* dir_;
};
TempDir* LoadAudioFile::dir_ = nullptr;

// What ffmpeg itself decodes from each file, channel by channel.
std::map<std::string, ChannelBuffers> reference_decode(const std::vector<std::pair<std::string, int>>& files) {
  TempDir out;
  std::vector<Fixture> jobs;
  for (const auto& [path, channels] : files) {
    jobs.push_back({path.substr(path.rfind('/') + 1) + ".f32", args({"-i", path.c_str()}), args({"-f", "f32le"})});
  }
  test::make_fixtures(out.path(), jobs);
  std::map<std::string, ChannelBuffers> decoded;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t> bytes = test::read_bytes(out.file(jobs[i].name));
    ChannelBuffers& ch = decoded[files[i].first];
    ch.resize(static_cast<std::size_t>(files[i].second));
    for (std::size_t k = 0; k < bytes.size() / 4; ++k) {
      float x;
      std::memcpy(&x, bytes.data() + 4 * k, 4);
      ch.write(k % ch.size()).push_back(x);
    }
  }
  return decoded;
}

TEST_F(LoadAudioFile, EveryContainerAndCodecDecodesLikeFfmpeg) {
  const std::vector<std::pair<std::string, int>> cases = {
      {file("six.flac"), 6}, {file("stereo.mp3"), 2}, {file("stereo.ogg"), 2}, {file("pcm.mkv"), 2},
      {file("flac24.mka"), 2}, {file("mono.webm"), 1}, {file("ima.wav"), 2}, {file("ms.wav"), 2},
      {file("u8.mkv"), 1}, {file("f64.mkv"), 2},
  };
  std::map<std::string, ChannelBuffers> reference = reference_decode(cases);
  for (const auto& [path, channels] : cases) {
    SCOPED_TRACE(path);
    Result<SampleDoc> doc = load_audio_file(path);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->rate, 44100u);
    EXPECT_EQ(doc->depth, SampleDepth::Float32);
    ASSERT_EQ(doc->channels.size(), std::min(channels, 2));  // at most two channels are kept
    ChannelBuffers expected = reference[path];
    expected.resize(doc->channels.size());
    EXPECT_GT(expected[0].size(), 40000u);
    EXPECT_TRUE(doc->channels == expected) << "samples differ from ffmpeg's own decoding";
  }
}

TEST_F(LoadAudioFile, DamagedStreamsKeepWhatDecodes) {
  std::vector<uint8_t> bytes = test::read_bytes(file("whole.mp3"));
  Result<SampleDoc> whole = load_audio_file(file("whole.mp3"));
  ASSERT_TRUE(whole) << whole.error();

  // Cut in the middle of a frame: the audio before the cut loads.
  std::string cut = file("cut.mp3");
  test::write_bytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2 + 77)));
  Result<SampleDoc> half = load_audio_file(cut);
  ASSERT_TRUE(half) << half.error();
  EXPECT_GT(half->length(), whole->length() * 4 / 10);
  EXPECT_LT(half->length(), whole->length() * 6 / 10);

  // Garbage in the middle: the damaged frames are left out, decoding goes on.
  std::vector<uint8_t> damaged = bytes;
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 1500; ++i) damaged[i] = static_cast<uint8_t>(i * 37);
  std::string hurt = file("hurt.mp3");
  test::write_bytes(hurt, damaged);
  Result<SampleDoc> mended = load_audio_file(hurt);
  ASSERT_TRUE(mended) << mended.error();
  EXPECT_GT(mended->length(), whole->length() * 9 / 10);
  EXPECT_LE(mended->length(), whole->length());

  // A FLAC file cut short loads up to the damage too.
  std::vector<uint8_t> fbytes = test::read_bytes(file("whole.flac"));
  std::string fcut = file("cut.flac");
  test::write_bytes(fcut, std::vector<uint8_t>(fbytes.begin(), fbytes.begin() + static_cast<long>(fbytes.size() / 2)));
  Result<SampleDoc> fhalf = load_audio_file(fcut);
  ASSERT_TRUE(fhalf) << fhalf.error();
  EXPECT_GT(fhalf->length(), 30000u);
  EXPECT_LT(fhalf->length(), 60000u);
}

// Sign changes of the channel over the second from 2.5 s on, inside the
// second part: twice a sine's pitch.
int crossings_in_second_part(const std::vector<float>& ch, uint32_t rate) {
  int n = 0;
  for (std::size_t i = rate * 5 / 2 + 1; i < rate * 7 / 2; ++i) n += (ch[i - 1] < 0) != (ch[i] < 0);
  return n;
}

// Two files joined: the second part's channels or rate differ from the
// first's. It opens whole at the first part's form and speed, and says so.
TEST_F(LoadAudioFile, StreamsThatChangeFormatPartwayOpenWhole) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    std::size_t channels;
  };
  for (const Case& c : {Case{"ch_change.mp3", "part_stereo.mp3", "part_mono.mp3", 2},
                        Case{"mono_first.mp3", "part_mono.mp3", "part_stereo.mp3", 1},
                        Case{"rate_change.mp3", "part_stereo.mp3", "part_48k.mp3", 2}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = test::read_bytes(file(c.first));
    std::vector<uint8_t> second = test::read_bytes(file(c.second));
    bytes.insert(bytes.end(), second.begin(), second.end());
    test::write_bytes(file(c.name), bytes);
    AudioFileRead read = read_audio_file(file(c.name));
    ASSERT_TRUE(read.doc) << read.doc.error();
    EXPECT_EQ(read.doc->rate, 44100u);
    ASSERT_EQ(read.doc->channels.size(), c.channels);
    EXPECT_GT(read.doc->length(), 44100u * 39 / 10);
    EXPECT_LT(read.doc->length(), 44100u * 42 / 10);
    for (const auto& ch : read.doc->channels) EXPECT_EQ(ch.size(), read.doc->length());
    // The second part's first channel, 220 Hz, stays 220 Hz; a mono part is
    // on both channels.
    if (c.channels == 2) {
      EXPECT_NEAR(crossings_in_second_part(read.doc->channels[0], 44100), 440, 4);
      const bool mono_part = std::string(c.second) == "part_mono.mp3";
      EXPECT_NEAR(crossings_in_second_part(read.doc->channels[1], 44100), mono_part ? 440 : 880, 4);
    }
    EXPECT_EQ(audio_read_note(file(c.name), read),
              std::string(c.name) + " changes its channels or rate partway: later parts are converted to " +
                  (c.channels == 1 ? "1 channel" : "2 channels") + " at 44100 Hz");
  }
}

// A long stream whose header promises less than it holds, or that changes
// its form after the promise: the room reserved from the header is left
// before the channels grow past it or anything else writes them, and every
// sample decodes (the sanitizers see any write into a moved buffer).
TEST_F(LoadAudioFile, LongStreamsThatOutgrowTheirHeaderOpenWhole) {
  struct Case {
    const char* name;
    const char* second;
    double seconds;
  };
  for (const Case& c : {Case{"twice_long.mp3", "long_mono.mp3", 60}, Case{"long_then_stereo.mp3", "part_stereo.mp3", 32}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = test::read_bytes(file("long_mono.mp3"));
    std::vector<uint8_t> second = test::read_bytes(file(c.second));
    bytes.insert(bytes.end(), second.begin(), second.end());
    test::write_bytes(file(c.name), bytes);
    AudioFileRead read = read_audio_file(file(c.name));
    ASSERT_TRUE(read.doc) << read.doc.error();
    ASSERT_EQ(read.doc->channels.size(), 1u);
    EXPECT_NEAR(static_cast<double>(read.doc->length()) / 44100, c.seconds, 0.2);
    // The tone goes on to the end: a second before it, 220 Hz.
    const std::vector<float>& ch = read.doc->channels[0];
    int crossings = 0;
    for (std::size_t i = ch.size() - 44100 * 3 / 2; i < ch.size() - 44100 / 2; ++i)
      crossings += (ch[i - 1] < 0) != (ch[i] < 0);
    if (std::string(c.second) == "long_mono.mp3") {
      EXPECT_NEAR(crossings, 440, 4);
    }
  }
}

// A compressed file cut short says how much is missing, as a short WAV
// does; whole files say nothing.
TEST_F(LoadAudioFile, CutCompressedFilesSayHowMuchIsMissing) {
  struct Case {
    const char* whole;
    const char* cut;
    double missing;
  };
  for (const Case& c : {Case{"whole.mp3", "half.mp3", 2.0}, Case{"whole.flac", "half.flac", 1.0}}) {
    SCOPED_TRACE(c.cut);
    AudioFileRead whole = read_audio_file(file(c.whole));
    ASSERT_TRUE(whole.doc) << whole.doc.error();
    EXPECT_EQ(audio_read_note(file(c.whole), whole), "");
    std::vector<uint8_t> bytes = test::read_bytes(file(c.whole));
    bytes.resize(bytes.size() / 2);
    test::write_bytes(file(c.cut), bytes);
    AudioFileRead cut = read_audio_file(file(c.cut));
    ASSERT_TRUE(cut.doc) << cut.doc.error();
    EXPECT_NEAR(cut.missing_seconds, c.missing, 0.15);
    EXPECT_EQ(audio_read_note(file(c.cut), cut),
              fmt::format("{} is shorter than its header says: {:.1f} s of audio are missing", c.cut,
                          cut.missing_seconds));
  }
}

TEST_F(LoadAudioFile, ChannelsBeyondTheKeptTwoAreCounted) {
  for (auto [name, channels] : {std::pair{"eight.flac", 8}, std::pair{"eight_rf64.wav", 8}, std::pair{"six.flac", 6}}) {
    SCOPED_TRACE(name);
    AudioFileRead read = read_audio_file(file(name));
    ASSERT_TRUE(read.doc) << read.doc.error();
    EXPECT_EQ(read.doc->channels.size(), 2u);
    EXPECT_EQ(audio_read_note(file(name), read), fmt::format("{} has {} channels: the first 2 are kept, {} dropped",
                                                             name, channels, channels - 2));
  }
}

TEST_F(LoadAudioFile, ShortOneShotsOpen) {
  for (const char* name : {"hit.mp3", "hit.ogg"}) {
    SCOPED_TRACE(name);
    Result<SampleDoc> doc = load_audio_file(file(name));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_GE(doc->length(), 44100u * 50 / 1000);
    EXPECT_LE(doc->length(), 44100u * 150 / 1000);
  }
}

TEST_F(LoadAudioFile, FailureTexts) {
  std::string notes = file("notes.mp3");
  test::write_bytes(notes, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  std::string empty_file = file("nothing.flac");
  test::write_bytes(empty_file, {});
  const std::string no_reader = "Unsupported file: unsupported feature: core (probe): no suitable format reader found";
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {notes, no_reader},
      {empty_file, no_reader},
      {file("song.m4a"), no_reader},  // a container Korvane does not read
      {file("song.opus"), "unsupported feature: core (codec): unsupported audio codec"},
      {file("video.mkv"), "No audio track"},
      {file("empty.flac"), "The file contains no audio"},
      {file("missing.wav"), std::strerror(ENOENT)},  // the system's text, not a WAV message
      {dir_->path(), "Not a regular file"},
      {"/dev/null", "Not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result<SampleDoc> doc = load_audio_file(c.path);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error(), c.text);
  }
}

TEST_F(LoadAudioFile, WavFilesKeepChannelsAndDepth) {
  const struct {
    const char* name;
    std::size_t channels;
    SampleDepth depth;
  } cases[] = {
      {"six16.wav", 6, SampleDepth::Int16},
      {"six24.WAV", 6, SampleDepth::Float32},
      {"eight.Wave", 6, SampleDepth::Int16},
      {"float.wav", 6, SampleDepth::Float32},
      // Not a WAV name: decoded, two channels kept.
      {"six.wav.bak", 2, SampleDepth::Float32},
      {".wav", 2, SampleDepth::Float32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SampleDoc> doc = load_audio_file(file(c.name));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->channels.size(), c.channels);
    EXPECT_EQ(doc->depth, c.depth);
    for (const auto& ch : doc->channels) EXPECT_EQ(ch.size(), 11025u);
  }
}

TEST_F(LoadAudioFile, EmptyWavDataIsAnEmptyDocument) {
  std::string path = file("silence.wav");
  ASSERT_FALSE(write_wav(path, 48000, ChannelBuffers(3), 24, false));
  Result<SampleDoc> doc = load_audio_file(path);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->channels, ChannelBuffers(3));
  EXPECT_EQ(doc->rate, 48000u);
}

TEST_F(LoadAudioFile, TitleFileNameAndRevision) {
  const struct {
    std::string name;
    std::string title, filename;
  } cases[] = {
      {"take.1.wav", "take.1", "take.1.wav"},
      {"loop", "loop", "loop"},
      {"name.", "name", "name."},
      {"bad\xff.wav", "Sample", ""},  // names that are not valid text
  };
  uint64_t last_revision = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name);
    ASSERT_FALSE(write_wav(path, 44100, {{0.25f, -0.25f}}, 16, false));
    Result<SampleDoc> doc = load_audio_file(path);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->title, c.title);
    EXPECT_EQ(doc->filename, c.filename);
    EXPECT_GT(doc->revision, last_revision);
    last_revision = doc->revision;
    EXPECT_EQ(doc->tempo, 120.0f);
    EXPECT_TRUE(doc->markers.empty());
  }
}

TEST_F(LoadAudioFile, WavWithRateZeroIsRefusedByTheRateReason) {
  // Rate 0 with byte rate 0 passes the header checks, but nothing can play it.
  std::vector<uint8_t> image = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 0, 0x40};
  const std::string reason = "The sample rate of 0 Hz is outside 1 Hz to 1,536,000 Hz";
  // Under another name the decoder reads it and its container reader finds
  // the stream malformed; the reason is still the rate.
  for (const char* name : {"rate0.wav", "rate0.bin"}) {
    SCOPED_TRACE(name);
    std::string path = file(name);
    test::write_bytes(path, image);
    AudioFileRead read = read_audio_file(path);
    ASSERT_FALSE(read.doc);
    EXPECT_EQ(read.doc.error(), reason);
    EXPECT_FALSE(read.not_audio);
  }
}

TEST_F(LoadAudioFile, DecoderAloneGivesAFreshDocument) {
  Result<DecodedAudio> decoded = decode_audio_file(file("whole.flac"));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->doc.title, "Recording 01");
  EXPECT_EQ(decoded->doc.revision, 0u);
  EXPECT_EQ(decoded->doc.length(), 88200u);
  EXPECT_EQ(decoded->missing_seconds, 0.0);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A plain WAV header for 8-bit mono data of `data_bytes` at `rate`, the byte
// rate agreeing, followed by `data_bytes` bytes of silence.
std::vector<uint8_t> u8_wav(uint32_t rate, uint32_t data_bytes) {
  auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  le32(v, 36 + data_bytes);
  for (char c : std::string("WAVEfmt ")) v.push_back(static_cast<uint8_t>(c));
  le32(v, 16);
  v.insert(v.end(), {1, 0, 1, 0});
  le32(v, rate);
  le32(v, rate);  // byte rate: one byte per frame
  v.insert(v.end(), {1, 0, 8, 0, 'd', 'a', 't', 'a'});
  le32(v, data_bytes);
  v.resize(v.size() + data_bytes, 0x80);
  return v;
}

TEST(SampleRates, OutsideOneHertzTo1536kAreRefusedByTheReaders) {
  TempDir dir;
  // 1,044 bytes claiming 4 GHz: the reader's own text, and no second try
  // through the decoder.
  const std::string ghz = dir.file("4ghz.wav");
  test::write_bytes(ghz, u8_wav(4'000'000'000u, 1000));
  ASSERT_EQ(std::filesystem::file_size(ghz), 1044u);
  const std::string text = "The sample rate of 4,000,000,000 Hz is outside 1 Hz to 1,536,000 Hz";
  EXPECT_EQ(read_wav_file(ghz).error(), text);
  EXPECT_EQ(read_wav_bytes(u8_wav(4'000'000'000u, 1000)).error(), text);
  EXPECT_EQ(load_audio_file(ghz).error(), text);
  EXPECT_EQ(read_wav_bytes(u8_wav(1'536'001, 10)).error(),
            "The sample rate of 1,536,001 Hz is outside 1 Hz to 1,536,000 Hz");
  for (uint32_t ok : {1u, 1'536'000u}) EXPECT_EQ(read_wav_bytes(u8_wav(ok, 10))->rate, ok);

  // A byte rate that disagrees (it cannot hold 4 GHz of 16-bit stereo, or
  // names a rate where there is none) still gives the rate's reason, by
  // either name.
  auto byte_rate = [](std::vector<uint8_t> v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[28 + i] = static_cast<uint8_t>(x >> (8 * i));
    return v;
  };
  const struct {
    std::vector<uint8_t> image;
    std::string reason;
  } disagreeing[] = {{byte_rate(u8_wav(4'000'000'000u, 1000), 16'000'000), text},
                     {byte_rate(u8_wav(0, 1000), 44100), "The sample rate of 0 Hz is outside 1 Hz to 1,536,000 Hz"}};
  for (const auto& c : disagreeing) {
    EXPECT_EQ(read_wav_bytes(c.image).error(), c.reason);
    for (const char* name : {"odd.wav", "odd.data"}) {
      test::write_bytes(dir.file(name), c.image);
      EXPECT_EQ(load_audio_file(dir.file(name)).error(), c.reason) << name;
    }
  }

  // The decoder meets a rate FFmpeg can hold but audio never uses.
  const std::string fast = dir.file("fast.wav.bak");
  test::write_bytes(fast, u8_wav(2'000'000, 4000));
  EXPECT_EQ(decode_audio_file(fast).error(), "The sample rate of 2,000,000 Hz is outside 1 Hz to 1,536,000 Hz");
}

// A WAV cut short (a copy that stopped, a recorder that died) opens with
// what is there, in its own sample form, and says how much is missing.
TEST(ShortWav, OpensWhatIsThereAndSaysHowMuchIsMissing) {
  TempDir dir;
  struct Case {
    uint16_t bits;
    bool is_float;
    SampleDepth depth;
  } cases[] = {{16, false, SampleDepth::Int16}, {24, false, SampleDepth::Float32}, {32, true, SampleDepth::Float32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string path = dir.file("cut.wav");
    ASSERT_FALSE(write_wav(path, 1000, {std::vector<float>(4000, 0.5f), std::vector<float>(4000, -0.5f)}, c.bits,
                           c.is_float));
    // Keep 1,000 whole frames and part of the next one.
    const uint64_t header = std::filesystem::file_size(path) - 4000u * 2 * (c.bits / 8);
    std::filesystem::resize_file(path, header + 1000u * 2 * (c.bits / 8) + 1);
    AudioFileRead read = read_audio_file(path);
    ASSERT_TRUE(read.doc) << read.doc.error();
    EXPECT_EQ(read.doc->depth, c.depth);
    ASSERT_EQ(read.doc->channels.size(), 2u);
    EXPECT_EQ(read.doc->channels[1].size(), 1000u);
    EXPECT_NEAR(read.doc->channels[1].back(), -0.5f, 1e-3);
    EXPECT_DOUBLE_EQ(read.missing_seconds, 3.0);
    EXPECT_EQ(audio_read_note(path, read), "cut.wav is shorter than its header says: 3.0 s of audio are missing");
  }
  // A whole file has nothing to say.
  ASSERT_FALSE(write_wav(dir.file("whole.wav"), 1000, {std::vector<float>(10, 0.5f)}, 16, false));
  AudioFileRead whole = read_audio_file(dir.file("whole.wav"));
  EXPECT_EQ(whole.missing_seconds, 0.0);
  EXPECT_EQ(audio_read_note(dir.file("whole.wav"), whole), "");
}

// Giving a read up stops it within a block: the reader asks before every
// block it reads or decodes, and once the open is no longer wanted each of
// its threads begins at most the block it had already been told to go on
// with; the read ends as given up, keeping nothing.
TEST_F(LoadAudioFile, GivingUpStopsTheReadWithinABlock) {
  const std::string wav = file("long.wav");
  ASSERT_FALSE(write_wav(wav, 44100, ChannelBuffers(2, std::vector<float>(44100 * 20, 0.25f)), 16, false));
  struct Case {
    std::string path;
    unsigned threads;  // 0: no pool
  } cases[] = {{wav, 0}, {wav, 8}, {file("long_mono.mp3"), 0}, {file("whole.flac"), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " on " + std::to_string(c.threads) + " threads");
    std::unique_ptr<ThreadPool> pool = c.threads ? std::make_unique<ThreadPool>(c.threads) : nullptr;
    test::GiveUpAt whole;
    ASSERT_TRUE(read_audio_file(c.path, pool.get(), false, whole.keep()).doc);
    ASSERT_GE(whole.begun(), 10) << "too few blocks to give up part way";
    // Given up a tenth of the way in.
    test::GiveUpAt cancel(whole.begun() / 10);
    AudioFileRead read = read_audio_file(c.path, pool.get(), false, cancel.keep());
    ASSERT_FALSE(read.doc);
    EXPECT_EQ(read.doc.error(), kReadGivenUp);
    EXPECT_EQ(audio_read_error_text(c.path, read), "Could not open " + c.path + ": " + std::string(kReadGivenUp));
    EXPECT_LE(cancel.begun_after(), static_cast<int>(std::max(1u, c.threads)) - 1);
  }
}

TEST(NotAudio, TextAndEmptyFilesGetTheProgramsOwnSentence) {
  TempDir dir;
  const std::string no_reader = std::string(kDecoderFoundNoFormat);
  struct Case {
    std::string name;
    std::string content;
  } cases[] = {{"notes.wav", "shopping list\n"}, {"notes.mp3", "shopping list\n"}, {"empty.wav", ""},
               {"empty.mp3", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    test::write_bytes(path, std::vector<uint8_t>(c.content.begin(), c.content.end()));
    AudioFileRead read = read_audio_file(path);
    ASSERT_FALSE(read.doc);
    EXPECT_TRUE(read.not_audio);
    const std::string message = audio_read_error_text(path, read);
    EXPECT_EQ(message, c.name + " is not an audio file Korvane can read: " + read.doc.error());
    if (!c.content.empty()) {
      EXPECT_EQ(read.doc.error(), no_reader);
    }
  }
  // A file that is not there is no such case: the system says why.
  const std::string gone = dir.file("gone.wav");
  AudioFileRead read = read_audio_file(gone);
  EXPECT_FALSE(read.not_audio);
  EXPECT_EQ(audio_read_error_text(gone, read), "Could not open " + gone + ": No such file or directory");
}

}  // namespace
}  // namespace korvane

// Every WAV form we write must be read the same way by other programs: sox
// and ffprobe report our rate, channel count, sample count and encoding.
// (sox warns that float files lack an extension after the EXTENSIBLE part; it
// reads them correctly all the same.)
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "io/io_test_support.h"
#include "io/wav_writer.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

// Drops trailing newlines and spaces but only leading spaces, so the padding around a sox key and
// its value goes while inner spaces stay.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The "Name : value" lines of `sox --i`.
std::map<std::string, std::string> sox_info(const std::string& path) {
  // A failing sox is recorded but not fatal: the map then comes back short, and each field check
  // below fails showing the empty value it got.
  test::ToolRun run = test::run_tool({"sox", "--i", path});
  EXPECT_EQ(run.status, 0) << "sox --i";
  std::map<std::string, std::string> fields;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, colon));
    // Splitting at the first colon keeps later colons in the value, such as a time in the Duration
    // line; colon + 2 skips the colon and the one space after it, and trimming removes the
    // padding, so a key padded to line up the colons still matches its plain name.
    fields[key] = trimmed(line.substr(colon + 2));
  }
  return fields;
}

std::map<std::string, std::string> ffprobe_stream(const std::string& path) {
  // Only the first audio stream, with just these four entries, printed as bare key=value lines
  // without section wrappers; -v error keeps warnings out of the output that is parsed.
  test::ToolRun run = test::run_tool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=codec_name,sample_rate,channels,duration_ts", "-of",
                                      "default=noprint_wrappers=1", path});
  EXPECT_EQ(run.status, 0) << "ffprobe";
  std::map<std::string, std::string> fields;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

TEST(WavClients, SoxAndFfprobeReadEveryFormWeWrite) {
  const struct {
    std::size_t channels;
    uint16_t bits;
    bool is_float;
    uint32_t rate;
    const char* sox_encoding;
    const char* codec;
  } forms[] = {
      {1, 16, false, 44100, "Signed Integer PCM", "pcm_s16le"},
      {2, 16, false, 48000, "Signed Integer PCM", "pcm_s16le"},
      {1, 24, false, 96000, "Signed Integer PCM", "pcm_s24le"},
      {2, 24, false, 44100, "Signed Integer PCM", "pcm_s24le"},
      {1, 32, true, 22050, "Floating Point PCM", "pcm_f32le"},
      {2, 32, true, 48000, "Floating Point PCM", "pcm_f32le"},
      {6, 16, false, 48000, "Signed Integer PCM", "pcm_s16le"},
      {6, 24, false, 44100, "Signed Integer PCM", "pcm_s24le"},
      {6, 32, true, 88200, "Floating Point PCM", "pcm_f32le"},
  };
  test::TempDir dir;
  // Its 3003 data bytes need a RIFF pad byte after the chunk, which neither tool may count as part
  // of the samples.
  const std::size_t frames = 1001;  // odd, so 24-bit mono data has an odd length
  for (const auto& f : forms) {
    SCOPED_TRACE(testing::Message() << f.channels << " channels, " << f.bits << " bits");
    ChannelVectors audio(f.channels, std::vector<float>(frames));
    for (std::size_t c = 0; c < f.channels; ++c) {
      // A ramp from -0.5 to 0.49, inside the range of every integer form, so no value clips; every
      // channel gets the same ramp.
      for (std::size_t i = 0; i < frames; ++i) audio[c][i] = static_cast<float>(i % 100) / 100.0f - 0.5f;
    }
    std::string path = dir.file("form.wav");
    // A false result from write_wav is success here; the same file is rewritten for each form.
    ASSERT_FALSE(write_wav(path, f.rate, audio, f.bits, f.is_float));

    auto sox = sox_info(path);
    EXPECT_EQ(sox["Sample Rate"], std::to_string(f.rate));
    EXPECT_EQ(sox["Channels"], std::to_string(f.channels));
    // sox gives the sample count only inside its Duration line, so just that part is matched.
    EXPECT_NE(sox["Duration"].find("= " + std::to_string(frames) + " samples"), std::string::npos) << sox["Duration"];
    EXPECT_EQ(sox["Sample Encoding"], std::to_string(f.bits) + "-bit " + f.sox_encoding);

    auto probe = ffprobe_stream(path);
    EXPECT_EQ(probe["codec_name"], f.codec);
    EXPECT_EQ(probe["sample_rate"], std::to_string(f.rate));
    EXPECT_EQ(probe["channels"], std::to_string(f.channels));
    // The test expects duration_ts, the stream length in ffprobe's time base, to equal the frame
    // count.
    EXPECT_EQ(probe["duration_ts"], std::to_string(frames));
  }
}

}  // namespace
}  // namespace korvane

/*
 * Checks how the path helpers split a path into file name, stem and extension over a table of edge
 * cases, and that the WAV extension check ignores ASCII case.
 */
#include "io/path_names.h"

#include <gtest/gtest.h>

#include "io/audio_loader.h"

namespace korvane {
namespace {

TEST(PathNames, FileNameStemAndExtension) {
  using O = std::optional<std::string>;
  // Each row gives the expected result of each helper; nullopt means the helper returns no value
  // for that path.
  const struct {
    const char* path;
    O name, stem, ext;
  } cases[] = {
      {"/audio/take.1.wav", "take.1.wav", "take.1", "wav"},
      {"/audio/loop", "loop", "loop", std::nullopt},
      {"/audio/.wav", ".wav", ".wav", std::nullopt},
      {"/audio/.wav.bak", ".wav.bak", ".wav", "bak"},
      {"/audio/name.", "name.", "name", ""},
      {"drum.Wave", "drum.Wave", "drum", "Wave"},
      {"/audio/dir/", "dir", "dir", std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"/audio/..", std::nullopt, std::nullopt, std::nullopt},
      {"/a.b/c", "c", "c", std::nullopt},
      {"/x/bad\xff.wav", "bad\xff.wav", std::nullopt, "wav"},
      {"/x/song.w\xff", "song.w\xff", "song", std::nullopt},
  };
  // SCOPED_TRACE tags every failure with the path of the row it came from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_file_name(c.path), c.name);
    EXPECT_EQ(path_stem(c.path), c.stem);
    EXPECT_EQ(path_extension(c.path), c.ext);
  }
}

// As the cases show, a name that is only a dotted extension, a later extension and a longer suffix
// all fail the check, while "Wave" passes like "wav".
TEST(PathNames, WavExtensionIgnoresAsciiCase) {
  EXPECT_TRUE(has_wav_extension("/x/Drum.WAV"));
  EXPECT_TRUE(has_wav_extension("drum.Wave"));
  EXPECT_FALSE(has_wav_extension("drum.wav.bak"));
  EXPECT_FALSE(has_wav_extension("/x/.wav"));
  EXPECT_FALSE(has_wav_extension("/x/wav"));
  EXPECT_FALSE(has_wav_extension("/x/a.wavs"));
}

}  // namespace
}  // namespace korvane

#pragma once
// Files of the older single-file project form, made for the tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "io/wav_writer.h"
#include "project/legacy_project.h"
#include "project/stored_records.h"
#include "project_test_support.h"
#include "support/channel_vectors.h"

namespace korvane::test {

// A mono 16-bit WAV image of `frames` frames.
inline std::vector<uint8_t> wav_image(uint32_t rate, uint64_t frames) {
  TempDir dir;
  ChannelVectors ch(1, std::vector<float>(frames, 0.25f));
  EXPECT_FALSE(write_wav(dir.file("a.wav"), rate, ch, 16, false));
  return test::read_bytes(dir.file("a.wav"));
}

// A whole header: a 16-bit document "Old" at 22050 Hz with default settings.
inline OrderedJson header_json() {
  OrderedJson h = OrderedJson::object();
  h["version"] = 1;
  h["title"] = "Old";
  h["comments"] = "c";
  h["filename"] = "old.wav";
  h["rate"] = 22050;
  h["depth"] = "Int16";
  h["tempo"] = 100.0;
  h["beats"] = 8.0;
  h["tempo_synced"] = true;
  h["downbeat"] = 12;
  h["frozen"] = false;
  h["markers"] = OrderedJson::array();
  h["settings"] = settings_json(Settings{});
  return h;
}

// The magic, the header's length (`length` in place of the true one), the
// header and the image.
inline std::vector<uint8_t> legacy_file(const std::string& header, const std::vector<uint8_t>& wav,
                                        std::optional<uint64_t> length = std::nullopt) {
  std::vector<uint8_t> out(kLegacyMagic.begin(), kLegacyMagic.end());
  uint64_t n = length.value_or(header.size());
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), wav.begin(), wav.end());
  return out;
}

}  // namespace korvane::test

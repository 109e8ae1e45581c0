#pragma once
// Documents, settings folders and JSON checks shared by the file tests.
#include <cstdlib>
#include <memory>
#include <string>

#include "doc/sample_doc.h"
#include "io/io_test_support.h"

namespace korvane::test {

// A document of `frames` frames on two channels with a ramp of samples that
// survive 16-bit and float files alike, one region and one loop.
inline DocPtr make_test_doc(uint64_t frames, uint32_t rate, const std::string& title,
                            SampleDepth depth = SampleDepth::Float32) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = rate;
  doc->title = title;
  doc->depth = depth;
  doc->tempo = 93.5f;
  for (auto& ch : doc->channels.write_all()) {
    ch.resize(frames);
    for (uint64_t i = 0; i < frames; ++i) ch[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 128.0f;
  }
  Marker region;
  region.pos = frames / 4;
  region.end = frames / 2;
  region.name = "Region \"1\"";
  doc->markers.push_back(region);
  Marker tempo;
  tempo.pos = 10;
  tempo.bpm = 140.25f;
  tempo.beats_per_bar = 3;
  doc->markers.push_back(tempo);
  doc->loops.push_back({0, frames});
  doc->downbeat = 5;
  return doc;
}

// Points $XDG_CONFIG_HOME at a temporary folder while it lives, so that the
// recent files of a test never reach the user's own.
class ConfigHome {
 public:
  ConfigHome() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  ~ConfigHome() {
    if (had_)
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::string recent_txt() const { return dir_.path() + "/korvane/recent.txt"; }

 private:
  TempDir dir_;
  std::string old_;
  bool had_ = false;
};

inline std::string read_text(const std::string& path) {
  auto bytes = read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Status 0 when python's own JSON parser accepts the file; -1 when python
// cannot be started.
inline ToolRun python_json_check(const std::string& path) { return run_tool({"python3", "-m", "json.tool", path}); }

}  // namespace korvane::test

// Any byte string given to the WAV image reader either fails with a text or
// gives channels of one length; it never crashes, leaks or reads out of
// bounds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "io/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::Result<korvane::WavAudio> r = korvane::read_wav_bytes(std::span<const uint8_t>(data, size));
  if (r) {
    const auto& ch = r->channels;
    if (ch.empty()) std::abort();
    for (const auto& c : ch) {
      if (c.size() != ch[0].size()) std::abort();
    }
  } else if (r.error().empty()) {
    std::abort();
  }
  return 0;
}

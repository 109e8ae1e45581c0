#pragma once
// One hour of stereo 16-bit WAV at 44.1 kHz in a folder of its own under
// /tmp, for benchmarks that open an hour as the window does.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::bench {

inline constexpr uint32_t kHourFileRate = 44100;
inline constexpr std::size_t kHourFileFrames = std::size_t{kHourFileRate} * 3600;

// One hour of stereo 16-bit, written once in pieces and read once into the
// page cache. This process stays small: a child started with posix_spawn
// inherits its peak resident size, which would hide the child's own.
struct HourFile {
  std::filesystem::path dir;
  std::string path;
  HourFile() {
    char tmpl[] = "/tmp/korvane-bench-hour-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    path = (dir / "hour.wav").string();
    const uint32_t data_bytes = static_cast<uint32_t>(kHourFileFrames * 4);
    std::vector<uint8_t> header;
    auto put = [&](uint32_t v, int bytes) {
      for (int k = 0; k < bytes; ++k) header.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto tag = [&](const char* t) { header.insert(header.end(), t, t + 4); };
    // The plain header: PCM, 2 channels, 4 bytes a frame, 16 bits.
    tag("RIFF");
    put(36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(kHourFileRate, 4);
    put(kHourFileRate * 4, 4);
    put(4, 2);
    put(16, 2);
    tag("data");
    put(data_bytes, 4);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<int16_t> second(std::size_t{kHourFileRate} * 2);
    for (uint32_t i = 0; i < kHourFileRate; ++i) {
      float t = static_cast<float>(i) / kHourFileRate;
      second[2 * i] = static_cast<int16_t>(16000.0f * std::sin(6.2831853f * 220.0f * t));
      second[2 * i + 1] = static_cast<int16_t>(16000.0f * std::sin(6.2831853f * 331.0f * t));
    }
    for (int s = 0; s < 3600; ++s) std::fwrite(second.data(), sizeof(int16_t), second.size(), f);
    std::fclose(f);
    std::vector<char> buf(1 << 20);
    int fd = ::open(path.c_str(), O_RDONLY);
    while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  ~HourFile() {
    std::error_code ec;
    if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace korvane::bench

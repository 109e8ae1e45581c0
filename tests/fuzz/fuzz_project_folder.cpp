// The project reader with its take files: a project of up to four takes
// whose files are WAV images made of the input, or one of the things a
// crafted folder can hold in their place (a link to /dev/zero, a FIFO, a
// folder, a missing file, a path leading out). The input's first bytes
// choose the takes; the rest is cut into the take files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "project/json_writer.h"
#include "project/project_file.h"
#include "project/stored_records.h"

namespace {

namespace fs = std::filesystem;

const char* const kFixed[] = {"Audio Files/zero.wav", "Audio Files/fifo.wav", "Audio Files/folder.wav",
                              "Audio Files/missing.wav", "../outside.wav", "Audio Files/linked/t.wav"};

// One folder for the whole run, with the crafted entries made once.
const fs::path& folder() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/korvane-fuzz-folder-XXXXXX";
    fs::path d = ::mkdtemp(tmpl);
    fs::create_directories(d / "Audio Files" / "folder.wav");
    fs::create_symlink("/dev/zero", d / "Audio Files" / "zero.wav");
    ::mkfifo((d / "Audio Files" / "fifo.wav").c_str(), 0600);
    fs::create_directories(d / "elsewhere");
    std::ofstream(d / "elsewhere" / "t.wav") << "RIFF";
    fs::create_directory_symlink(d / "elsewhere", d / "Audio Files" / "linked");
    return d;
  }();
  return dir;
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const fs::path& dir = folder();
  const std::size_t takes = 1 + data[0] % 4;
  if (size < 1 + takes) return 0;
  std::span<const uint8_t> rest(data + 1 + takes, size - 1 - takes);
  const std::size_t piece = rest.size() / takes;

  korvane::ProjectV2 record;
  record.format = "korvane-project";
  record.version = 2;
  record.current = 1;
  record.take_count = static_cast<uint32_t>(takes);
  for (std::size_t i = 0; i < takes; ++i) {
    korvane::TakeEntry entry;
    entry.no = static_cast<uint32_t>(i + 1);
    const uint8_t choice = data[1 + i];
    if (choice % 8 < std::size(kFixed)) {
      entry.file = kFixed[choice % 8];
    } else {
      entry.file = "Audio Files/Take " + std::to_string(i + 1) + ".wav";
      write_file(dir / *entry.file, rest.subspan(i * piece, piece));
    }
    record.takes.push_back(std::move(entry));
  }
  const std::string text = korvane::json_pretty_text(korvane::project_json(record));
  const std::string path = (dir / "p.korv").string();
  auto loaded = korvane::load_project(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  (void)loaded;
  return 0;
}

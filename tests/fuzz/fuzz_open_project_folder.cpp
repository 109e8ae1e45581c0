// The window's own project open on a crafted folder: the project text, the
// journal of a stopped save and a take file come from the input, and the
// folder also holds what a hostile or damaged folder can: leftovers of
// stopped saves that are links out of the folder, folders or FIFOs, a journal
// naming links, "..", absolute paths and folders. Whatever the input, the
// open must neither crash nor touch anything outside the folder: a file
// outside, reachable through every such link, must come out unchanged.
//
// Input: a flags byte, then up to three pieces separated by a zero byte:
// the project text, the journal text and the bytes of "Audio Files/Take 1.wav".
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "app/app_state.h"
#include "app/clock.h"
#include "app/commands/open_file.h"
#include "project/json_writer.h"
#include "project/project_file.h"
#include "project/stored_records.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOutsideText = "outside: must survive";

// The run's base folder: a file outside every project folder, and a folder
// outside that links lead into.
const fs::path& base() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/korvane-fuzz-open-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    fs::path d = made;
    std::ofstream(d / "outside.wav") << kOutsideText;
    fs::create_directories(d / "elsewhere");
    std::ofstream(d / "elsewhere" / "Take 1.wav") << kOutsideText;
    return d;
  }();
  return dir;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A project text naming takes among the crafted entries, for inputs whose
// own text is no project (most of them): the open then goes on to the takes.
std::string generated_project_text(uint8_t flags) {
  static const char* const kTakes[] = {"Audio Files/Take 1.wav",       "Audio Files/Take 2.wav",
                                       "Audio Files/Take 3.wav",       "../outside.wav",
                                       "Audio Files/linked/Take 1.wav", "Audio Files/folder.wav"};
  korvane::ProjectV2 record;
  record.format = "korvane-project";
  record.version = 2;
  record.current = 1;
  const uint32_t takes = 1 + (flags >> 5);
  record.take_count = takes;
  for (uint32_t i = 0; i < takes; ++i) {
    korvane::TakeEntry entry;
    entry.no = i + 1;
    entry.file = kTakes[(i + flags) % std::size(kTakes)];
    record.takes.push_back(std::move(entry));
  }
  return korvane::json_pretty_text(korvane::project_json(record));
}

// Journal lines naming what a save never writes: links out, "..", absolute
// paths, folders, the project itself.
std::string crafted_journal(const fs::path& outside) {
  return "\t../outside.wav\n"
         "1\t" +
         outside.string() +
         "\n"
         "\tAudio Files/Take 2.wav\n"
         "2\tAudio Files/Take 3.wav\n"
         "\tAudio Files/linked/Take 1.wav\n"
         "\tAudio Files/folder.wav\n"
         "\t\n";
}

// One project folder with every crafted entry, fresh for each input.
fs::path make_folder(uint8_t flags) {
  static unsigned serial = 0;
  const fs::path d = base() / ("p" + std::to_string(serial++));
  const fs::path audio = d / "Audio Files";
  const fs::path outside = base() / "outside.wav";
  fs::create_directories(audio / "folder.wav");
  // Where a stopped save's temporary files would be: links out, a folder,
  // a FIFO.
  fs::create_symlink(outside, audio / "Take 2.wav.korvane.tmp");
  fs::create_directories(audio / "Take 3.wav.korvane.tmp");
  ::mkfifo((audio / "Take 1.wav.korvane.tmp").c_str(), 0600);
  fs::create_symlink(outside, d / "p.korvane.tmp");
  fs::create_symlink(outside, d / "p.korvane.journal.tmp-1");
  // Takes that lead out of the folder.
  fs::create_symlink(outside, audio / "Take 2.wav");
  fs::create_symlink("../../outside.wav", audio / "Take 3.wav");
  fs::create_directory_symlink(base() / "elsewhere", audio / "linked");
  if (flags & 1) {
    // The audio folder itself a link (audio kept on another disk).
    fs::rename(audio, d / "real audio");
    fs::create_directory_symlink(d / "real audio", audio);
  }
  return d;
}

bool outside_untouched() {
  std::error_code ec;
  return read_text(base() / "outside.wav") == kOutsideText &&
         read_text(base() / "elsewhere" / "Take 1.wav") == kOutsideText &&
         fs::is_regular_file(fs::symlink_status(base() / "outside.wav", ec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static korvane::AppState app{std::make_shared<korvane::ManualClock>()};
  const uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view pieces[3];
  size_t at = 0;
  for (int i = 0; i < 3 && at <= rest.size(); ++i) {
    const size_t cut = i == 2 ? rest.size() : std::min(rest.find('\0', at), rest.size());
    pieces[i] = rest.substr(at, cut - at);
    at = cut + 1;
  }

  const fs::path dir = make_folder(flags);
  const fs::path project = dir / "p.korv";
  write_file(project, (flags & 2) ? std::string(pieces[0]) : generated_project_text(flags));
  if (flags & 4) write_file(dir / "p.korvane.journal", pieces[1]);
  if (flags & 8) write_file(dir / "p.korvane.journal", crafted_journal(base() / "outside.wav"));
  if (flags & 16) write_file(dir / "Audio Files" / "Take 1.wav", pieces[2]);

  korvane::open_project(app, project.string());

  if (!outside_untouched()) {
    std::fprintf(stderr, "opening a project changed a file outside its folder\n");
    std::abort();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
